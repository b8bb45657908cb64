#include "catalog/catalog_source.h"

#include <algorithm>
#include <optional>
#include <set>

#include "catalog/name_patterns.h"
#include "catalog/type_info.h"
#include "connection/connection_keys.h"
#include "driver/log.h"
#include "statement/execute.h"

namespace plexor::catalog {
using namespace driver;
using connection::CatalogSourceKind;
using statement::OperationRequest;

namespace {

// Connection::catalogSourceFound.
constexpr uint8_t kFoundListing = 1;
constexpr uint8_t kFoundMetadata = 2;

// The source the connection reads; nullopt while auto has not found one yet.
std::optional<CatalogSourceKind> knownSource(const Connection& conn) {
    const CatalogSourceKind kind = connection::catalogSourceOf(conn.settings.catalogSource);
    if (kind != CatalogSourceKind::Auto) return kind;
    if (conn.catalogSourceFound == kFoundListing) return CatalogSourceKind::Listing;
    if (conn.catalogSourceFound == kFoundMetadata) return CatalogSourceKind::Metadata;
    return std::nullopt;
}

// The listing commands' runner while auto looks: the first command decides.
// Once the server refused it as an unknown statement, no further command is
// sent and the call is answered again from the metadata calls.
struct Probe {
    Statement& stmt;
    CatalogCommandRunner run = statementCommandRunner(stmt);
    bool refused = false;

    bool operator()(const std::string& command, const std::string& fetchFailureLog, AnswerRows& answer) {
        if (refused) return false;
        const bool decided = stmt.conn->catalogSourceFound != 0;
        const size_t recordsBefore = stmt.diag.records.size();
        const bool ran = run(command, fetchFailureLog, answer);
        if (decided) return ran;
        refused = !ran && std::any_of(stmt.diag.records.begin() + static_cast<std::ptrdiff_t>(recordsBefore),
                                      stmt.diag.records.end(), refusedAsUnknownStatement);
        stmt.conn->catalogSourceFound = refused ? kFoundMetadata : kFoundListing;
        logPrint(LOG_INFO, "CATALOGSOURCE=auto : the server %s; the catalog comes from %s",
                 refused ? "does not know the listing commands" : "answers the listing commands",
                 refused ? "the metadata calls" : "the listing commands");
        return ran;
    }
};

// Runs the call from the listing commands (listing) or the metadata calls
// (metadata), as the connection's source says; with auto still looking, from
// the listing commands, and again from the metadata calls when the probe
// found them refused (the refusal's records then go).
template <typename Listing, typename Metadata>
SQLRETURN fromSource(Statement& stmt, Listing&& listing, Metadata&& metadata) {
    const std::optional<CatalogSourceKind> known = knownSource(*stmt.conn);
    if (known == CatalogSourceKind::Metadata) return metadata();
    if (known == CatalogSourceKind::Listing) return listing(statementCommandRunner(stmt));
    const size_t recordsBefore = stmt.diag.records.size();
    Probe probe{stmt};
    const SQLRETURN listed = listing(CatalogCommandRunner(std::ref(probe)));
    if (!probe.refused) return listed;
    stmt.diag.records.resize(std::min(stmt.diag.records.size(), recordsBefore));
    return metadata();
}

// A catalog call from its source: listingCall with the listing commands, or
// answerCall with the rows metadataAnswer reads from the metadata calls.
template <typename Args, typename ListingCall, typename AnswerCall, typename MetadataAnswer>
SQLRETURN callFromSource(Statement& stmt, const Args& args, ListingCall listingCall, AnswerCall answerCall,
                         MetadataAnswer metadataAnswer) {
    return fromSource(
        stmt, [&](const CatalogCommandRunner& run) { return listingCall(stmt, args, run); },
        [&] {
            return answerCall(stmt, args, [&](CatalogTable& out) { return metadataAnswer(stmt, args, out); });
        });
}

// A name argument as the pattern a metadata call takes: null (every name) for
// an absent or empty argument and for identifiers (SQL_ATTR_METADATA_ID), which
// the driver's own filter then applies; the pattern itself otherwise (its
// escape character is JDBC's too).
std::optional<std::string> serverPattern(const NameArg& argument, bool metadataId) {
    if (!argument.present || argument.text.empty() || metadataId) return std::nullopt;
    return argument.text;
}

template <typename Request>
void setPatterns(Request& request, const std::optional<std::string>& schema,
                 const std::optional<std::string>& table) {
    if (schema) request.__set_schemaName(*schema);
    if (table) request.__set_tableName(*table);
}

// A metadata call's request: fill sets the call's own fields, call sends it.
template <typename Request, typename Response, typename Fill>
OperationRequest metadataRequest(const char* name,
                                 void (hive::TCLIServiceClient::*call)(Response&, const Request&),
                                 Fill fill) {
    return {name, [call, fill](hive::TCLIServiceClient& client, const hive::TSessionHandle& session,
                               hive::TStatus& status, hive::TOperationHandle& operation) {
                Request request;
                request.__set_sessionHandle(session);
                fill(request);
                Response response;
                (client.*call)(response, request);
                status = response.status;
                operation = response.operationHandle;
            }};
}

void appendCells(const AnswerRows& answer, size_t columns, CatalogTable& out) {
    for (const AnswerRow& row : answer) {
        CatalogRow& cells = out.rows.emplace_back(out.layout.count);
        for (size_t k = 0; k < columns && k < cells.size(); ++k) cells[k] = answerCell(row, k);
    }
}

// An enumeration's answer: the first cell of each row the call answers, in
// column of an SQLTables row (the others NULL).
bool enumerate(Statement& stmt, const OperationRequest& request, size_t column, CatalogTable& out) {
    AnswerRows answer;
    if (!runMetadataCall(stmt, request, answer)) return false;
    for (const AnswerRow& row : answer) {
        if (answerCell(row, 0).empty()) continue;
        CatalogRow& cells = out.rows.emplace_back(out.layout.count);
        cells[column] = column == 3 ? upperAscii(answerCell(row, 0)) : answerCell(row, 0);
    }
    return true;
}

bool metadataTables(Statement& stmt, const TablesArgs& args, CatalogTable& out) {
    switch (enumerationOf(args)) {
        case TablesEnumeration::Catalogs:
            return enumerate(stmt,
                             metadataRequest("GetCatalogs", &hive::TCLIServiceClient::GetCatalogs,
                                             [](hive::TGetCatalogsReq&) {}),
                             0, out);
        case TablesEnumeration::Schemas:
            return enumerate(stmt,
                             metadataRequest("GetSchemas", &hive::TCLIServiceClient::GetSchemas,
                                             [](hive::TGetSchemasReq&) {}),
                             1, out);
        case TablesEnumeration::TableTypes:
            return enumerate(stmt,
                             metadataRequest("GetTableTypes", &hive::TCLIServiceClient::GetTableTypes,
                                             [](hive::TGetTableTypesReq&) {}),
                             3, out);
        case TablesEnumeration::None: break;
    }
    AnswerRows answer;
    const auto schema = serverPattern(args.schema, args.metadataId);
    const auto table = serverPattern(args.table, args.metadataId);
    if (!runMetadataCall(
            stmt,
            metadataRequest("GetTables", &hive::TCLIServiceClient::GetTables,
                            [&](hive::TGetTablesReq& request) { setPatterns(request, schema, table); }),
            answer))
        return false;
    appendCells(answer, 5, out);
    keepMatchingTables(args, out);
    return true;
}

ColumnsOutcome metadataColumns(Statement& stmt, const ColumnsArgs& args, CatalogTable& out) {
    const auto schema = serverPattern(args.schema, args.metadataId);
    const auto table = serverPattern(args.table, args.metadataId);
    const auto column = serverPattern(args.column, args.metadataId);
    AnswerRows answer;
    if (!runMetadataCall(stmt,
                         metadataRequest("GetColumns", &hive::TCLIServiceClient::GetColumns,
                                         [&](hive::TGetColumnsReq& request) {
                                             setPatterns(request, schema, table);
                                             if (column) request.__set_columnName(*column);
                                         }),
                         answer))
        return ColumnsOutcome::Failed;
    const NameFilter catalogs = NameFilter::of(args.catalog, args.metadataId);
    const NameFilter schemas = NameFilter::of(args.schema, args.metadataId);
    const NameFilter tables = NameFilter::of(args.table, args.metadataId);
    const NameFilter columns = NameFilter::of(args.column, args.metadataId);
    for (const AnswerRow& row : answer) {
        if (!(catalogs.matches(answerCell(row, 0)) && schemas.matches(answerCell(row, 1)) &&
              tables.matches(answerCell(row, 2)) && columns.matches(answerCell(row, 3))))
            continue;
        // The same row a "desc" answer gives: name, the server's type text, comment.
        const AnswerRow described = {answerCell(row, 3), answerCell(row, 5), answerCell(row, 11)};
        const int ordinal = std::atoi(answerCell(row, 16).c_str());
        out.rows.push_back(columnRow(answerCell(row, 0), answerCell(row, 1), answerCell(row, 2), described,
                                     ordinal, args.columnLengths));
    }
    return ColumnsOutcome::Described;
}

// The keys function's answer: the metadata call's rows in layout.
SQLRETURN metadataKeys(Statement& stmt, const CatalogLayout& layout, const OperationRequest& request) {
    CatalogTable table(layout);
    AnswerRows answer;
    if (!runMetadataCall(stmt, request, answer)) return SQL_ERROR;
    appendCells(answer, layout.count, table);
    return attachCatalogTable(stmt, table);
}

std::optional<std::string> nameOf(const NameArg& argument) {
    if (!argument.present || argument.text.empty()) return std::nullopt;
    return argument.text;
}

// The TYPE_NAMEs of the server's GetTypeInfo answer, in upper case; those the
// type catalogue does not describe are logged.
std::set<std::string> offeredTypes(const AnswerRows& answer) {
    std::set<std::string> names;
    for (const AnswerRow& row : answer) {
        const std::string name = upperAscii(answerCell(row, 0));
        const ServerTypeInfo& type = serverTypeByDdlName(name);
        if (type.name == nullptr || !type.typeInfo.listed)
            logPrint(LOG_DEBUG, "SQLGetTypeInfo : the server's type %s is not listed", name.c_str());
        names.insert(type.name != nullptr ? type.name : name);
    }
    return names;
}

// The first listing command of an auto search, sent by a call that has no
// listing command of its own to decide with.
const char* const kProbeCommand = "show datasources";

// fromSource for a call that sends no listing command: with auto still
// looking, the first listing command decides the source (its failure, if
// not a refusal, is only logged), then the call answers as its source says.
template <typename Listing, typename Metadata>
SQLRETURN fromDecidedSource(Statement& stmt, Listing&& listing, Metadata&& metadata) {
    const bool looking = !knownSource(*stmt.conn);
    return fromSource(
        stmt,
        [&](const CatalogCommandRunner& run) {
            if (looking) {
                const size_t recordsBefore = stmt.diag.records.size();
                AnswerRows ignored;
                if (!run(kProbeCommand, "", ignored)) stmt.diag.records.resize(recordsBefore);
            }
            return listing();
        },
        metadata);
}

// SQLProcedures' row of a GetFunctions row (FUNCTION_CAT, FUNCTION_SCHEM,
// FUNCTION_NAME, REMARKS, FUNCTION_TYPE, SPECIFIC_NAME): every kind of
// function is a function to ODBC; the parameter counts are unknown (NULL).
CatalogRow procedureRow(const AnswerRow& function) {
    CatalogRow row(kProceduresLayout.count);  // NUM_INPUT_PARAMS .. NUM_RESULT_SETS stay NULL
    row[0] = answerCell(function, 0);
    row[1] = answerCell(function, 1);
    row[2] = answerCell(function, 2);
    row[6] = answerCell(function, 3);  // REMARKS
    row[7] = std::to_string(SQL_PT_FUNCTION);
    return row;
}

SQLRETURN metadataProcedures(Statement& stmt, const ProceduresArgs& args) {
    const std::string pattern = serverPattern(args.procedure, args.metadataId).value_or("%");
    AnswerRows answer;
    if (!runMetadataCall(
            stmt,
            metadataRequest("GetFunctions", &hive::TCLIServiceClient::GetFunctions,
                            [&](hive::TGetFunctionsReq& request) { request.__set_functionName(pattern); }),
            answer))
        return SQL_ERROR;
    const NameFilter catalogs = NameFilter::of(args.catalog, args.metadataId);
    const NameFilter schemas = NameFilter::of(args.schema, args.metadataId);
    const NameFilter names = NameFilter::of(args.procedure, args.metadataId);
    CatalogTable table(kProceduresLayout);
    for (const AnswerRow& row : answer) {
        if (catalogs.matches(answerCell(row, 0)) && schemas.matches(answerCell(row, 1)) &&
            names.matches(answerCell(row, 2)))
            table.rows.push_back(procedureRow(row));
    }
    sortRows(table, {0, 1, 2});  // PROCEDURE_CAT, PROCEDURE_SCHEM, PROCEDURE_NAME
    return attachCatalogTable(stmt, table);
}

// A keys function: the metadata call's rows, or no rows from the listing commands.
SQLRETURN keysFromSource(Statement& stmt, int function, const CatalogLayout& layout,
                         const OperationRequest& request) {
    return statement::runResumable(stmt, function, [&] {
        return fromDecidedSource(
            stmt, [&] { return attachEmptyAnswer(stmt, layout); },
            [&] { return metadataKeys(stmt, layout, request); });
    });
}

}  // namespace

bool refusedAsUnknownStatement(const DiagRecord& record) {
    if (std::string(record.sqlState) != "42000") return false;
    const std::string message = lowerAscii(record.message);
    for (const char* word : {"syntax", "parse", "cannot recognize"})
        if (message.find(word) != std::string::npos) return true;
    return false;
}

SQLRETURN tablesFromSource(Statement& stmt, const TablesArgs& args) {
    return statement::runResumable(stmt, SQL_API_SQLTABLES, [&] {
        return callFromSource(stmt, args, catalogTables, answerTablesCall, metadataTables);
    });
}

SQLRETURN columnsFromSource(Statement& stmt, const ColumnsArgs& args) {
    return statement::runResumable(stmt, SQL_API_SQLCOLUMNS, [&] {
        return callFromSource(stmt, args, catalogColumns, answerColumnsCall, metadataColumns);
    });
}

SQLRETURN primaryKeysFromSource(Statement& stmt, const KeysArgs& args) {
    const auto schema = nameOf(args.schema);
    const std::string table = args.table.text;
    return keysFromSource(stmt, SQL_API_SQLPRIMARYKEYS, kPrimaryKeysLayout,
                          metadataRequest("GetPrimaryKeys", &hive::TCLIServiceClient::GetPrimaryKeys,
                                          [&](hive::TGetPrimaryKeysReq& request) {
                                              if (schema) request.__set_schemaName(*schema);
                                              request.__set_tableName(table);
                                          }));
}

SQLRETURN foreignKeysFromSource(Statement& stmt, const KeysArgs& args) {
    const auto parent = nameOf(args.table);
    const auto parentSchema = nameOf(args.schema);
    const auto foreign = nameOf(args.foreignTable);
    const auto foreignSchema = nameOf(args.foreignSchema);
    return keysFromSource(stmt, SQL_API_SQLFOREIGNKEYS, kForeignKeysLayout,
                          metadataRequest("GetCrossReference", &hive::TCLIServiceClient::GetCrossReference,
                                          [&](hive::TGetCrossReferenceReq& request) {
                                              if (parent) request.__set_parentTableName(*parent);
                                              if (parentSchema) request.__set_parentSchemaName(*parentSchema);
                                              if (foreign) request.__set_foreignTableName(*foreign);
                                              if (foreignSchema)
                                                  request.__set_foreignSchemaName(*foreignSchema);
                                          }));
}

SQLRETURN typeInfoFromSource(Statement& stmt, SQLSMALLINT dataType) {
    if (knownSource(*stmt.conn) != CatalogSourceKind::Metadata) return getTypeInfo(stmt, dataType);
    return statement::runResumable(stmt, SQL_API_SQLGETTYPEINFO, [&] {
        return fromSource(
            stmt, [&](const CatalogCommandRunner&) { return getTypeInfo(stmt, dataType); },
            [&] {
                AnswerRows answer;
                const size_t recordsBefore = stmt.diag.records.size();
                if (runMetadataCall(stmt,
                                    metadataRequest("GetTypeInfo", &hive::TCLIServiceClient::GetTypeInfo,
                                                    [](hive::TGetTypeInfoReq&) {}),
                                    answer)) {
                    const std::set<std::string> offered = offeredTypes(answer);
                    return getTypeInfo(stmt, dataType, &offered);
                }
                for (size_t i = recordsBefore; i < stmt.diag.records.size(); ++i)
                    logPrint(LOG_INFO, "SQLGetTypeInfo : GetTypeInfo failed, the type catalogue answers : %s",
                             stmt.diag.records[i].message.c_str());
                stmt.diag.records.resize(recordsBefore);
                return getTypeInfo(stmt, dataType);
            });
    });
}

SQLRETURN proceduresFromSource(Statement& stmt, const ProceduresArgs& args) {
    logPrint(LOG_DEBUG, "SQLProcedures called, names: %s %s %s", logText(args.catalog), logText(args.schema),
             logText(args.procedure));
    return statement::runResumable(stmt, SQL_API_SQLPROCEDURES, [&] {
        return fromDecidedSource(
            stmt, [&] { return attachEmptyAnswer(stmt, kProceduresLayout); },
            [&] { return metadataProcedures(stmt, args); });
    });
}

}  // namespace plexor::catalog
