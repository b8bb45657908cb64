#include "driver/diag.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <string_view>

#include "driver/log.h"

namespace plexor::driver {

namespace {

// In the order of SqlState.
constexpr SqlStateRow kSqlStates[] = {
    {SqlState::GeneralWarning, "01000", true},
    {SqlState::StringTruncated, "01004", true},
    {SqlState::InvalidConnectionStringAttribute, "01S00", true},
    {SqlState::OptionValueChanged, "01S02", true},
    {SqlState::RowsetBeforeStart, "01S06", true},
    {SqlState::FractionTruncated, "01S07", true},
    {SqlState::UnknownOperationState, "04000", false},
    {SqlState::WrongParameterCount, "07002", false},
    {SqlState::PreparedNotCursor, "07005", false},
    {SqlState::RestrictedDataType, "07006", false},
    {SqlState::InvalidDescriptorIndex, "07009", false},
    {SqlState::DefaultParameterUsed, "07S01", false},
    {SqlState::UnableToConnect, "08001", false},
    {SqlState::ConnectionNotOpen, "08003", false},
    {SqlState::LinkFailure, "08S01", false},
    {SqlState::IndicatorRequired, "22002", false},
    {SqlState::NumericOutOfRange, "22003", false},
    {SqlState::InvalidDatetimeFormat, "22007", false},
    {SqlState::DatetimeFieldOverflow, "22008", false},
    {SqlState::InvalidCharacterValue, "22018", false},
    {SqlState::UnterminatedString, "22024", false},
    {SqlState::InvalidCursorState, "24000", false},
    {SqlState::InvalidCursorName, "34000", false},
    {SqlState::InvalidAuthorization, "28000", false},
    {SqlState::SyntaxError, "42000", false},
    {SqlState::GeneralError, "HY000", false},
    {SqlState::MemoryAllocationError, "HY001", false},
    {SqlState::InvalidBufferType, "HY003", false},
    {SqlState::InvalidSqlType, "HY004", false},
    {SqlState::OperationCanceled, "HY008", false},
    {SqlState::NullPointer, "HY009", false},
    {SqlState::FunctionSequenceError, "HY010", false},
    {SqlState::ImplementationRowDescriptor, "HY016", false},
    {SqlState::AutomaticDescriptor, "HY017", false},
    {SqlState::InvalidTransactionCode, "HY012", false},
    {SqlState::InconsistentDescriptor, "HY021", false},
    {SqlState::InvalidAttributeValue, "HY024", false},
    {SqlState::InvalidLength, "HY090", false},
    {SqlState::InvalidDescriptorField, "HY091", false},
    {SqlState::InvalidAttribute, "HY092", false},
    {SqlState::InvalidParameterType, "HY105", false},
    {SqlState::FetchTypeOutOfRange, "HY106", false},
    {SqlState::InvalidInfoType, "HY096", false},
    {SqlState::NotImplemented, "HYC00", false},
    {SqlState::TimeoutExpired, "HYT00", false},
    {SqlState::ConnectionTimeout, "HYT01", false},
    {SqlState::FunctionNotSupported, "IM001", false},
    {SqlState::DialogFailed, "IM008", false},
};

constexpr bool rowsFollowTheEnum() {
    size_t index = 0;
    for (const SqlStateRow& row : kSqlStates) {
        if (static_cast<size_t>(row.state) != index++) return false;
    }
    return true;
}
static_assert(rowsFollowTheEnum(), "kSqlStates lists the states in the order of SqlState");

std::string formatMessage(const char* format, va_list args) {
    std::string message = kDiagPrefix;
    const size_t prefixLength = message.size();
    if (format == nullptr) return message + "(unknown)";
    char text[kDiagMessageMax + 1];
    if (vsnprintf(text, kDiagMessageMax - prefixLength + 1, format, args) < 0) text[0] = '\0';
    return message + text;
}

}  // namespace

const SqlStateRow& sqlStateRow(SqlState state) { return kSqlStates[static_cast<size_t>(state)]; }

DiagRecord& postDiag(DiagList& list, SqlState state, int nativeError, const char* format, ...) {
    const SqlStateRow& row = sqlStateRow(state);
    DiagRecord& record = list.records.emplace_back();
    snprintf(record.sqlState, sizeof record.sqlState, "%s", row.code);
    record.warning = row.warning;
    record.nativeError = nativeError;
    va_list args;
    va_start(args, format);
    record.message = formatMessage(format, args);
    va_end(args);
    // Kept on purpose: the line names the routine that wrote it in earlier
    // releases; users and support scripts grep existing logs for it.
    logPrint(LOG_DEBUG, "_SQLPutDiagRow - DiagMsg: %s", record.message.c_str());
    return record;
}

namespace {

bool isErrorSqlState(const std::string& code) {
    if (code.size() != 5) return false;
    for (char c : code)
        if (!(std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'Z'))) return false;
    const std::string_view stateClass(code.data(), 2);
    return stateClass != "00" && stateClass != "01" && stateClass != "02";
}

}  // namespace

DiagRecord& postServerError(DiagList& list, const std::string& sentState, SqlState fallback, int nativeError,
                            const std::string& message) {
    DiagRecord& record = postDiag(list, fallback, nativeError, "%s", message.c_str());
    if (isErrorSqlState(sentState))
        snprintf(record.sqlState, sizeof record.sqlState, "%s", sentState.c_str());
    return record;
}

DiagRecord& postAlert(DiagList& list, SqlState state, int nativeError, const char* format, ...) {
    char text[kDiagMessageMax + 1] = {};
    va_list args;
    va_start(args, format);
    if (vsnprintf(text, sizeof text, format, args) < 0) text[0] = '\0';
    va_end(args);
    logAlert("%s", text);
    return postDiag(list, state, nativeError, "%s", text);
}

SQLRETURN returnCodeAfterPosts(SQLRETURN result, const DiagList& list, size_t recordsBefore) {
    if (result != SQL_SUCCESS) return result;
    for (size_t i = recordsBefore; i < list.records.size(); ++i) {
        if (list.records[i].warning) return SQL_SUCCESS_WITH_INFO;
    }
    return result;
}

}  // namespace plexor::driver
