#pragma once
// Environment and connection attributes. wide tells the wide entry point from
// the narrow one where their answers differ.
#include <sql.h>
#include <sqlext.h>

#include <cstdint>

#include "driver/answer.h"
#include "driver/handles.h"

namespace plexor::driver {

// What the driver answers for the current catalog and for every cursor name.
constexpr const char* kDefaultName = "default";

// Integer attributes arrive in the pointer argument itself.
inline int32_t low32(SQLPOINTER value) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(value)); }

// Pointer-wide attributes, held in 32 bits: the stored bits widen unsigned.
inline SQLRETURN answerULen(SQLPOINTER target, int32_t value) {
    return answerValue(target, static_cast<SQLULEN>(static_cast<uint32_t>(value)));
}

// The asynchronous attributes' own checks, for both handles:
// SQL_ATTR_ASYNC_ENABLE takes only on and off (HY024); event notification and
// connection-level asynchronous functions are refused (HYC00), since unixODBC
// has no SQLCompleteAsync to finish them. True when refused.
bool refusedAsyncAttr(DiagList& diag, SQLINTEGER attribute, SQLPOINTER value);

SQLRETURN setEnvAttr(Environment& env, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER stringLength);
SQLRETURN getEnvAttr(Environment& env, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER bufferLength,
                     SQLINTEGER* stringLength);

SQLRETURN setConnectAttr(Connection& conn, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER stringLength);
SQLRETURN getConnectAttr(Connection& conn, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER bufferLength,
                         SQLINTEGER* stringLength, bool wide);

}  // namespace plexor::driver
