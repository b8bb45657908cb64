#include "statement/schema.h"

#include <thrift/Thrift.h>

#include <mutex>

#include "TCLIService.h"
#include "TCLIService_constants.h"
#include "connection/connection_keys.h"
#include "driver/log.h"
#include "statement/fetch.h"
#include "statement/server_call.h"

namespace plexor::statement {
using namespace driver;

namespace {

// The core's names for the protocol's type ids are the bindings' numbers.
static_assert(int(driver::kBooleanType) == int(hive::TTypeId::BOOLEAN_TYPE) &&
              int(driver::kStringType) == int(hive::TTypeId::STRING_TYPE) &&
              int(driver::kDecimalType) == int(hive::TTypeId::DECIMAL_TYPE) &&
              int(driver::kIntervalDayTimeType) == int(hive::TTypeId::INTERVAL_DAY_TIME_TYPE));

const hive::TPrimitiveTypeEntry* primitiveOf(const hive::TColumnDesc& desc) {
    const auto& types = desc.typeDesc.types;
    if (types.empty() || !types[0].__isset.primitiveEntry) return nullptr;
    return &types[0].primitiveEntry;
}

int32_t qualifier(const hive::TPrimitiveTypeEntry& primitive, const std::string& key) {
    const auto& qualifiers = primitive.typeQualifiers.qualifiers;
    const auto found = qualifiers.find(key);
    if (found == qualifiers.end() || !found->second.__isset.i32Value) return -1;
    return found->second.i32Value;
}

driver::TypeQualifiers qualifiersOf(const hive::TPrimitiveTypeEntry& primitive) {
    const auto& keys = hive::g_TCLIService_constants;
    driver::TypeQualifiers out;
    out.length = qualifier(primitive, keys.CHARACTER_MAXIMUM_LENGTH);
    out.precision = qualifier(primitive, keys.PRECISION);
    out.scale = qualifier(primitive, keys.SCALE);
    return out;
}

// Column numbers are SQLUSMALLINTs below 32768: a schema with more columns is
// refused, not wrapped.
constexpr size_t kMaxResultColumns = 32767;

// Whether the schema has more columns than can be read (posted on the statement).
bool tooManyColumns(Statement& stmt, const hive::TTableSchema& schema) {
    if (schema.columns.size() <= kMaxResultColumns) return false;
    postDiag(stmt.diag, SqlState::GeneralError, -1, "The result has %d columns; at most %d can be read",
             static_cast<int>(schema.columns.size()), static_cast<int>(kMaxResultColumns));
    return true;
}

// SQLDescribeCol gives a name's length as an SQLSMALLINT. Servers name an
// expression's column by its text, which can be megabytes long (a long
// literal): such a name is cut at a character's start, rather than refused or
// wrapped. Applications size their buffer as the length plus the terminator
// in an SQLSMALLINT too (pyodbc's overflowed at 32767 and raised a
// MemoryError with no text), so the cut leaves room for it.
constexpr size_t kMaxColumnNameBytes = 32766;

std::string boundedName(const std::string& name) {
    if (name.size() <= kMaxColumnNameBytes) return name;
    size_t end = kMaxColumnNameBytes;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
    return name.substr(0, end);
}

}  // namespace

void applyServerType(int typeId, const driver::TypeQualifiers& qualifiers,
                         const driver::DefaultLengths& lengths, ColumnRecord& column) {
    const driver::ServerTypeInfo& type = driver::serverTypeById(typeId);
    setDescription(column, driver::describeResult(type, qualifiers, lengths));
    column.serverType = typeId;
    // A type the driver does not know goes by the server's name for it.
    const auto& names = hive::g_TCLIService_constants.TYPE_NAMES;
    const auto name = names.find(static_cast<hive::TTypeId::type>(typeId));
    column.typeName = driver::typeName(type, name != names.end() ? name->second : std::string());
}

// Kept on purpose: the log and failure texts name retrieveSchema, as in
// earlier releases; users and support scripts grep existing logs for them.
bool retrieveSchema(Statement& stmt, ResultSet& rs) {
    logPrint(LOG_DEBUG, "retrieveSchema : start");
    hive::TGetResultSetMetadataReq request;
    request.__set_operationHandle(rs.operation);
    hive::TGetResultSetMetadataResp response;
    if (callServer(stmt, "GetResultSetMetadata", "retrieveSchema failed, the error message is: ", response,
                   [&](hive::TCLIServiceClient& client) {
                       const auto send = [&] { client.send_GetResultSetMetadata(request); };
                       const auto read = [&] { client.recv_GetResultSetMetadata(response); };
                       if (!rs.blocksWithSchema || !askFirstBlocksWith(stmt, rs, send, read))
                           client.GetResultSetMetadata(response, request);
                   }) != SQL_SUCCESS)
        return false;
    if (tooManyColumns(stmt, response.schema)) return false;
    const driver::DefaultLengths lengths = connection::columnLengths(stmt.conn->settings);
    for (const hive::TColumnDesc& desc : response.schema.columns) {
        ColumnRecord& column = rs.columns.emplace_back();
        column.name = boundedName(desc.columnName);
        // Any server column may hold NULL; the schema does not say otherwise.
        column.nullable = SQL_NULLABLE;
        const hive::TPrimitiveTypeEntry* primitive = primitiveOf(desc);
        if (primitive != nullptr) {
            applyServerType(primitive->type, qualifiersOf(*primitive), lengths, column);
        } else {
            applyServerType(-1, {}, lengths, column);
        }
    }
    return true;
}

}  // namespace plexor::statement
