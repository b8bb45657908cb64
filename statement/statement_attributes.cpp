#include "statement/statement_attributes.h"

#include <cstdint>

#include "driver/answer.h"
#include "driver/attributes.h"
#include "driver/log.h"
#include "driver/text.h"
#include "statement/descriptors.h"

namespace plexor::statement {
using namespace driver;

namespace {

// Statement attributes kept in a descriptor header: which descriptor, which field.
struct DescAttr {
    SQLINTEGER attribute;
    int16_t descType;
    short field;
};

constexpr DescAttr kDescAttrs[] = {
    {SQL_ATTR_ROW_BIND_TYPE, kARD, SQL_DESC_BIND_TYPE},
    {SQL_ATTR_PARAM_BIND_OFFSET_PTR, kAPD, SQL_DESC_BIND_OFFSET_PTR},
    {SQL_ATTR_PARAM_BIND_TYPE, kAPD, SQL_DESC_BIND_TYPE},
    {SQL_ATTR_PARAM_OPERATION_PTR, kAPD, SQL_DESC_ARRAY_STATUS_PTR},
    {SQL_ATTR_PARAM_STATUS_PTR, kIPD, SQL_DESC_ARRAY_STATUS_PTR},
    {SQL_ATTR_PARAMS_PROCESSED_PTR, kIPD, SQL_DESC_ROWS_PROCESSED_PTR},
    {SQL_ATTR_PARAMSET_SIZE, kAPD, SQL_DESC_ARRAY_SIZE},
    {SQL_ATTR_ROW_BIND_OFFSET_PTR, kARD, SQL_DESC_BIND_OFFSET_PTR},
    {SQL_ATTR_ROW_OPERATION_PTR, kARD, SQL_DESC_ARRAY_STATUS_PTR},
    {SQL_ATTR_ROW_STATUS_PTR, kIRD, SQL_DESC_ARRAY_STATUS_PTR},
    {SQL_ATTR_ROWS_FETCHED_PTR, kIRD, SQL_DESC_ROWS_PROCESSED_PTR},
    {SQL_ATTR_ROW_ARRAY_SIZE, kARD, SQL_DESC_ARRAY_SIZE},
};

const DescAttr* descAttr(SQLINTEGER attribute) {
    for (const DescAttr& entry : kDescAttrs) {
        if (entry.attribute == attribute) return &entry;
    }
    return nullptr;
}

Descriptor& descOf(Statement& stmt, int16_t descType) {
    switch (descType) {
        case kARD: return stmt.ard;
        case kIRD: return stmt.ird;
        case kAPD: return stmt.apd;
        default: return stmt.ipd;
    }
}

void setDescAttr(Statement& stmt, const DescAttr& entry, SQLPOINTER value, SQLINTEGER length) {
    Descriptor& desc = descOf(stmt, entry.descType);
    switch (entry.descType) {
        case kARD: setARDHeaderField(&desc, entry.field, value, length); break;
        case kIRD: setIRDHeaderField(&desc, entry.field, value, length); break;
        case kAPD: setAPDHeaderField(&desc, entry.field, value, length); break;
        default: setIPDHeaderField(&desc, entry.field, value, length); break;
    }
}

SQLRETURN getDescAttr(Statement& stmt, const DescAttr& entry, SQLPOINTER value) {
    SQLULEN number = 0;
    readDescriptorHeader(descOf(stmt, entry.descType), entry.field, number);
    return answerValue(value, number);
}

int32_t* storedStmtField(Statement& stmt, SQLINTEGER attribute) {
    switch (attribute) {
        case SQL_ATTR_CURSOR_SENSITIVITY: return &stmt.cursorSensitivity;
        case SQL_ATTR_CURSOR_SCROLLABLE: return &stmt.cursorScrollable;
        case SQL_ATTR_QUERY_TIMEOUT: return &stmt.queryTimeout;
        case SQL_ATTR_NOSCAN: return &stmt.noScan;
        case SQL_ATTR_ASYNC_ENABLE: return &stmt.asyncEnable;
        case SQL_ATTR_CURSOR_TYPE: return &stmt.cursorType;
        case SQL_ATTR_CONCURRENCY: return &stmt.concurrency;
        case SQL_ATTR_KEYSET_SIZE: return &stmt.keysetSize;
        case SQL_ROWSET_SIZE: return &stmt.rowsetSize;
        case SQL_ATTR_RETRIEVE_DATA: return &stmt.retrieveData;
        case SQL_ATTR_ENABLE_AUTO_IPD: return &stmt.enableAutoIPD;
        case SQL_ATTR_METADATA_ID: return &stmt.metadataId;
        case SQL_ATTR_MAX_ROWS: return &stmt.maxRows;
        default: return nullptr;
    }
}

// Attributes refused with a message of their own, on both set and get.
const char* refusedStmtAttrText(SQLINTEGER attribute) {
    switch (attribute) {
        case SQL_ATTR_MAX_LENGTH: return "SQL_ATTR_MAX_LENGTH - option not implemented";
        case SQL_ATTR_SIMULATE_CURSOR: return "SQL_ATTR_SIMULATE_CURSOR - option not implemented";
        case SQL_ATTR_FETCH_BOOKMARK_PTR: return "SQL_ATTR_FETCH_BOOKMARK_PTR - option not implemented";
        default: return nullptr;
    }
}

const char* descriptorAttrText(SQLINTEGER attribute) {
    switch (attribute) {
        case SQL_ATTR_APP_ROW_DESC: return "SQL_ATTR_APP_ROW_DESC - Cannot set descriptor";
        case SQL_ATTR_APP_PARAM_DESC: return "SQL_ATTR_APP_PARAM_DESC - Cannot set descriptor";
        case SQL_ATTR_IMP_ROW_DESC: return "SQL_ATTR_IMP_ROW_DESC - Cannot set descriptor";
        case SQL_ATTR_IMP_PARAM_DESC: return "SQL_ATTR_IMP_PARAM_DESC - Cannot set descriptor";
        default: return nullptr;
    }
}

Descriptor* descriptorHandle(Statement& stmt, SQLINTEGER attribute) {
    switch (attribute) {
        case SQL_ATTR_APP_ROW_DESC: return &stmt.ard;
        case SQL_ATTR_APP_PARAM_DESC: return &stmt.apd;
        case SQL_ATTR_IMP_ROW_DESC: return &stmt.ird;
        case SQL_ATTR_IMP_PARAM_DESC: return &stmt.ipd;
        default: return nullptr;
    }
}

// Statement attributes 1226 to 1228, which some applications set through the
// wide entry point only.
bool isWideOnlyStmtAttr(SQLINTEGER attribute) { return attribute >= 1226 && attribute <= 1228; }

// function leads the text of the box and of the record, as "SQLSetStmtAttr:".
SQLRETURN unknownStmtAttr(Statement& stmt, const char* function, SQLINTEGER attribute) {
    postAlert(stmt.diag, SqlState::InvalidAttribute, -1, "%s Stmt attr - unknown %d", function,
              static_cast<int>(attribute));
    return SQL_ERROR;
}

// The cursor attributes stay consistent with each other, as ODBC asks: the
// static cursor is scrollable and insensitive, the forward-only one neither.
void useCursorType(Statement& stmt, int32_t type) {
    stmt.cursorType = type;
    const bool scrolls = type == SQL_CURSOR_STATIC;
    stmt.cursorScrollable = scrolls ? SQL_SCROLLABLE : SQL_NONSCROLLABLE;
    stmt.cursorSensitivity = scrolls ? SQL_INSENSITIVE : SQL_UNSPECIFIED;
}

bool isCursorAttr(SQLINTEGER attribute) {
    return attribute == SQL_ATTR_CURSOR_TYPE || attribute == SQL_ATTR_CURSOR_SCROLLABLE ||
           attribute == SQL_ATTR_CURSOR_SENSITIVITY || attribute == SQL_ATTR_CONCURRENCY;
}

// Sets a cursor attribute. A cursor the driver does not have is replaced by
// the nearest one it has (keyset-driven and dynamic by static, sensitive by
// insensitive, any concurrency by read-only): the call succeeds with 01S02
// and the attribute reads back what is used.
SQLRETURN setCursorAttr(Statement& stmt, SQLINTEGER attribute, int32_t value) {
    const char* replacement = nullptr;
    bool valid = true;
    switch (attribute) {
        case SQL_ATTR_CURSOR_TYPE:
            valid = value == SQL_CURSOR_FORWARD_ONLY || value == SQL_CURSOR_STATIC ||
                    value == SQL_CURSOR_KEYSET_DRIVEN || value == SQL_CURSOR_DYNAMIC;
            if (valid && value != SQL_CURSOR_FORWARD_ONLY && value != SQL_CURSOR_STATIC)
                replacement = "the cursor is static";
            if (valid) useCursorType(stmt, value == SQL_CURSOR_FORWARD_ONLY ? value : SQL_CURSOR_STATIC);
            break;
        case SQL_ATTR_CURSOR_SCROLLABLE:
            valid = value == SQL_NONSCROLLABLE || value == SQL_SCROLLABLE;
            if (valid)
                useCursorType(stmt, value == SQL_SCROLLABLE ? SQL_CURSOR_STATIC : SQL_CURSOR_FORWARD_ONLY);
            break;
        case SQL_ATTR_CURSOR_SENSITIVITY:
            valid = value == SQL_UNSPECIFIED || value == SQL_INSENSITIVE || value == SQL_SENSITIVE;
            if (value == SQL_INSENSITIVE) useCursorType(stmt, SQL_CURSOR_STATIC);
            if (value == SQL_UNSPECIFIED) stmt.cursorSensitivity = value;
            if (value == SQL_SENSITIVE) replacement = "no cursor is sensitive";
            break;
        default:
            if (value != SQL_CONCUR_READ_ONLY) replacement = "the cursor is read-only";
            break;
    }
    if (!valid) {
        postDiag(stmt.diag, SqlState::InvalidAttributeValue, -1,
                 "Invalid attribute value %d for attribute %d", static_cast<int>(value),
                 static_cast<int>(attribute));
        return SQL_ERROR;
    }
    if (replacement != nullptr)
        postDiag(stmt.diag, SqlState::OptionValueChanged, -1, "Option value changed: %s", replacement);
    return SQL_SUCCESS;
}

}  // namespace

SQLRETURN setStmtAttr(Statement& stmt, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER stringLength,
                      bool wide) {
    logPrint(LOG_DEBUG, "%s, Attr: %d, DataPtr: %p, DataSize: %d",
                 wide ? "SQLSetStmtAttrW" : "SQLSetStmtAttr", static_cast<int>(attribute), value,
                 static_cast<int>(stringLength));
    if (attribute == SQL_ATTR_QUERY_TIMEOUT && low32(value) == 0) return SQL_SUCCESS;
    if (refusedAsyncAttr(stmt.diag, attribute, value)) return SQL_ERROR;
    if (isCursorAttr(attribute)) return setCursorAttr(stmt, attribute, low32(value));
    if (int32_t* field = storedStmtField(stmt, attribute)) {
        *field = low32(value);
        return SQL_SUCCESS;
    }
    if (const DescAttr* entry = descAttr(attribute)) {
        setDescAttr(stmt, *entry, value, stringLength);
        return SQL_SUCCESS;
    }
    const char* refusal = refusedStmtAttrText(attribute);
    if (refusal == nullptr) refusal = descriptorAttrText(attribute);
    if (refusal != nullptr) {
        postAlert(stmt.diag, SqlState::NotImplemented, -1, "%s", refusal);
        return SQL_ERROR;
    }
    if (wide && isWideOnlyStmtAttr(attribute)) return SQL_SUCCESS;
    return unknownStmtAttr(stmt, wide ? "SQLSetStmtAttrW :" : "SQLSetStmtAttr:", attribute);
}

SQLRETURN getStmtAttr(Statement& stmt, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER bufferLength,
                      SQLINTEGER* stringLength) {
    logPrint(LOG_DEBUG, "SQLGetStmtAttr, Attr: %d, DataPtr: %p, DataSize: %d",
                 static_cast<int>(attribute), value, static_cast<int>(bufferLength));
    if (const int32_t* field = storedStmtField(stmt, attribute)) {
        // ODBC reads every integer statement attribute as an SQLULEN.
        return answerULen(value, *field);
    }
    if (const DescAttr* entry = descAttr(attribute)) return getDescAttr(stmt, *entry, value);
    if (Descriptor* desc = descriptorHandle(stmt, attribute))
        return answerValue(value, static_cast<SQLHDESC>(desc));
    if (attribute == SQL_ATTR_ROW_NUMBER)
        return answerValue(value, static_cast<SQLULEN>(stmt.rowsetStartNum));
    if (const char* refusal = refusedStmtAttrText(attribute)) {
        if (attribute == SQL_ATTR_MAX_LENGTH) answerValue(value, SQLULEN{0});
        postAlert(stmt.diag, SqlState::NotImplemented, -1, "%s", refusal);
        return SQL_ERROR;
    }
    return unknownStmtAttr(stmt, "SQLGetStmtAttr:", attribute);
}

SQLRETURN getCursorName(Statement& stmt, SQLPOINTER name, SQLSMALLINT bufferLength, SQLSMALLINT* nameLength,
                        bool wide) {
    logPrint(LOG_DEBUG, "SQLGetCursorName called");
    const std::string& given = stmt.cursorName;
    return copyAnswerTo(wide, &stmt.diag,
                        given.empty() ? std::string_view(kDefaultName) : std::string_view(given), name,
                        bufferLength, nameLength, AnswerRules::Described, Counted::InCharacters);
}

SQLRETURN setCursorName(Statement& stmt, std::string name) {
    logPrint(LOG_DEBUG, "SQLSetCursorName called");
    if (name.empty()) {
        postDiag(stmt.diag, SqlState::InvalidCursorName, -1, "Invalid cursor name");
        return SQL_ERROR;
    }
    stmt.cursorName = std::move(name);
    return SQL_SUCCESS;
}

}  // namespace plexor::statement
