#pragma once
// Diagnostics: the SQLSTATEs the driver posts, one list of records per handle
// (oldest first), and the one call that posts a record.
#include <sql.h>
#include <sqlext.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plexor::driver {

constexpr const char* kDiagPrefix = "[Korvane Vendrel ODBC Driver]";
constexpr size_t kDiagMessageMax = 509;  // prefix included

// Every SQLSTATE the driver posts. Some failures still carry the warning
// class 01000; the table says what each state is, not how it is used.
enum class SqlState : uint8_t {
    GeneralWarning,               // 01000
    StringTruncated,              // 01004
    InvalidConnectionStringAttribute,  // 01S00
    OptionValueChanged,           // 01S02
    RowsetBeforeStart,            // 01S06
    FractionTruncated,            // 01S07
    UnknownOperationState,        // 04000
    WrongParameterCount,          // 07002
    PreparedNotCursor,            // 07005
    RestrictedDataType,           // 07006
    InvalidDescriptorIndex,       // 07009
    DefaultParameterUsed,         // 07S01
    UnableToConnect,              // 08001
    ConnectionNotOpen,            // 08003
    LinkFailure,                  // 08S01
    IndicatorRequired,            // 22002
    NumericOutOfRange,            // 22003
    InvalidDatetimeFormat,        // 22007
    DatetimeFieldOverflow,        // 22008
    InvalidCharacterValue,        // 22018
    UnterminatedString,           // 22024
    InvalidCursorState,           // 24000
    InvalidCursorName,            // 34000
    InvalidAuthorization,         // 28000
    SyntaxError,                  // 42000
    GeneralError,                 // HY000
    MemoryAllocationError,        // HY001
    InvalidBufferType,            // HY003
    InvalidSqlType,               // HY004
    OperationCanceled,            // HY008
    NullPointer,                  // HY009
    FunctionSequenceError,        // HY010
    ImplementationRowDescriptor,  // HY016
    AutomaticDescriptor,          // HY017
    InvalidTransactionCode,       // HY012
    InconsistentDescriptor,       // HY021
    InvalidAttributeValue,        // HY024
    InvalidLength,                // HY090
    InvalidDescriptorField,       // HY091
    InvalidAttribute,             // HY092
    InvalidParameterType,         // HY105
    FetchTypeOutOfRange,          // HY106
    InvalidInfoType,              // HY096
    NotImplemented,               // HYC00
    TimeoutExpired,               // HYT00
    ConnectionTimeout,            // HYT01
    FunctionNotSupported,         // IM001
    DialogFailed,                 // IM008
};

struct SqlStateRow {
    SqlState state;
    const char* code;  // the five characters applications read
    // A warning turns the SQL_SUCCESS of the call that posts it into
    // SQL_SUCCESS_WITH_INFO; other states leave the return code alone.
    bool warning;
};

const SqlStateRow& sqlStateRow(SqlState state);

struct DiagRecord {
    char sqlState[6] = {};
    bool warning = false;
    int32_t nativeError = 0;
    int32_t rowNumber = SQL_ROW_NUMBER_UNKNOWN;
    int32_t columnNumber = SQL_COLUMN_NUMBER_UNKNOWN;
    std::string message;  // prefix included, at most kDiagMessageMax bytes

    // Names the row and column the record is about (SQL_DIAG_ROW_NUMBER,
    // SQL_DIAG_COLUMN_NUMBER).
    DiagRecord& at(int32_t row, int32_t column) {
        rowNumber = row;
        columnNumber = column;
        return *this;
    }
};

struct DiagList {
    std::vector<DiagRecord> records;  // record number n is records[n - 1]
};

// Appends a record with the state's code and the prefixed, formatted message
// (cut to fit), and returns it.
DiagRecord& postDiag(DiagList& list, SqlState state, int nativeError, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// Shows a message box (logged as an alert) and posts a record with the same
// text, so that applications, which never see our boxes, learn it too.
DiagRecord& postAlert(DiagList& list, SqlState state, int nativeError, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// The code a call returns once it has posted what it posted: SQL_SUCCESS
// becomes SQL_SUCCESS_WITH_INFO when a record from recordsBefore on is a
// warning. Every export ends through this (see entry.h).
SQLRETURN returnCodeAfterPosts(SQLRETURN result, const DiagList& list, size_t recordsBefore);

// Posts an error the server reported: with the state the server sent when it
// is the state of an error (five digits or capitals, not of the success,
// warning or no-data classes), else with fallback.
DiagRecord& postServerError(DiagList& list, const std::string& sentState, SqlState fallback, int nativeError,
                            const std::string& message);

}  // namespace plexor::driver
