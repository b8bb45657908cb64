#pragma once
// What the server makes of a statement's text before it runs it: the fault
// directives in its leading comment lines, the SQL without those lines, the
// server's literals and comments (docs/sql-dialect.md) written as SQLite's,
// and Hive-style qualified names mapped onto the tables SQLite knows.
#include <optional>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "TCLIService_types.h"

namespace testserver {

namespace hive = apache::hive::service::rpc::thrift;

// A directive that cannot be understood; ExecuteStatement answers an error status.
struct DirectiveError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum class FaultAction {
    ErrorStatus,    // the reply carries an ERROR status
    Exception,      // the reply is a TApplicationException
    Drop,           // the connection closes instead of replying
    NegativeFrame,  // the reply frame announces a negative length, then the connection closes
    HugeFrame,      // the reply frame announces 2^31-1 bytes, then the connection closes
    EmptyFrame,     // an empty frame goes out instead of the reply, then the connection closes
};

struct FaultRule {
    std::string operation;  // "FetchResults", "GetOperationStatus", ...
    int call = 0;           // 1-based call of that operation to hit; 0 hits every call
    FaultAction action = FaultAction::ErrorStatus;
    int errorCode = 1;
    std::string sqlState = "HY000";
    std::string message = "injected failure";
};

// How the operation ends when a directive decides it instead of the SQL.
struct ForcedEnd {
    hive::TOperationState::type state = hive::TOperationState::ERROR_STATE;
    int errorCode = 1;
    std::string sqlState = "HY000";
    std::string message = "injected failure";
};

struct StatementPlan {
    std::string sql;  // comment lines removed, surrounding blanks trimmed
    int sleepMs = 0;
    std::optional<ForcedEnd> forcedEnd;
    std::vector<FaultRule> faults;
    int fetchLimit = 0;  // 0: as many rows as the client asks for
    int fetchDelayMs = 0;  // each FetchResults answers this much later
    bool hasMoreRows = false;
};

// Reads the directives ("-- plexor:NAME ARGS" lines) and drops every leading
// comment line. Throws DirectiveError for a malformed directive.
StatementPlan planStatement(const std::string& text);

// Text that the server's dialect cannot read; the statement fails to compile.
struct DialectError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The statement in SQLite's terms: string literals (either quote, backslash
// escapes, adjacent ones joined) become single-quoted SQLite literals, DATE
// and TIMESTAMP literals become their text, block comments (which nest) become
// a blank. Throws DialectError for an unterminated literal, quoted name or
// comment, and for a literal holding a NUL character.
std::string sqliteDialect(const std::string& sql);

// The tables and schemas SQLite knows, in lower case.
struct KnownNames {
    std::set<std::string> tables;
    std::set<std::string> schemas;
};

// Qualified names such as `ds`.`sch`.`tab` or default.tab: leading parts that
// are neither a SQLite schema nor a table are dropped when a later part names
// a table, so the names reach SQLite as tab or main.tab. Names are compared
// case-insensitively. names is asked only once a qualified name is met: most
// statements have none, and asking SQLite costs two queries.
std::string mapQualifiedNames(const std::string& sql, const std::function<const KnownNames&()>& names);

}  // namespace testserver
