#include "cli_service.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "ascii_text.h"
#include "metadata_calls.h"
#include "sqlite_statement.h"
#include "synthetic_result.h"

namespace testserver {

namespace {

const hive::TProtocolVersion::type kServerProtocol = hive::TProtocolVersion::HIVE_CLI_SERVICE_PROTOCOL_V10;

std::string stateName(hive::TOperationState::type state) {
    auto found = hive::_TOperationState_VALUES_TO_NAMES.find(state);
    return found == hive::_TOperationState_VALUES_TO_NAMES.end() ? std::to_string(state) : found->second;
}

hive::TStatus successStatus() {
    hive::TStatus status;
    status.statusCode = hive::TStatusCode::SUCCESS_STATUS;
    return status;
}

hive::TStatus errorStatus(const std::string& message, int errorCode, const std::string& sqlState) {
    hive::TStatus status;
    status.statusCode = hive::TStatusCode::ERROR_STATUS;
    status.__set_errorMessage(message);
    status.__set_errorCode(errorCode);
    status.__set_sqlState(sqlState);
    return status;
}

bool statusOk(const hive::TStatus& status) { return status.statusCode == hive::TStatusCode::SUCCESS_STATUS; }

hive::TStatus invalidHandle(const char* kind, const hive::THandleIdentifier& id) {
    return errorStatus(std::string("Invalid ") + kind + ": " + uuidOf(id), 0, "HY000");
}

template <typename Response>
void notServed(Response& resp, RequestRecorder& recorder, const char* name) {
    recorder.write(RecordLine(name, recorder.recording()));
    resp.status = errorStatus(std::string(name) + " is not served by vendrel-testserver", 0, "HYC00");
}

}  // namespace

// A record line written when the call ends, so that it can carry what the call created.
class CliService::Recorded : public RecordLine {
  public:
    Recorded(RequestRecorder& recorder, const char* operation)
        : RecordLine(operation, recorder.recording()), recorder_(recorder) {}
    ~Recorded() { recorder_.write(*this); }

  private:
    RequestRecorder& recorder_;
};

CliService::CliService(ServerContext& server, ConnectionState& connection)
    : server_(server), connection_(connection) {}

CliService::~CliService() {
    for (const auto& id : openedSessions_) server_.sessions.closeSession(id);
}

void CliService::OpenSession(hive::TOpenSessionResp& resp, const hive::TOpenSessionReq& req) {
    Recorded line(server_.recorder, "OpenSession");
    line.add("user", req.username).add("clientProtocol", static_cast<int64_t>(req.client_protocol));
    line.add("configuration", req.configuration);
    if (!connection_.principal.empty()) line.add("principal", connection_.principal);
    if (server_.options.faultOpenSession == "exception")
        throw std::runtime_error("OpenSession refused (--fault-open-session exception)");
    if (server_.options.faultOpenSession == "error") {
        resp.status =
            errorStatus("Failed to open new session: refused (--fault-open-session error)", 0, "08004");
        return;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(server_.options.database.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        resp.status =
            errorStatus(std::string("Failed to open new session: ") + sqlite3_errmsg(db), 0, "08004");
        sqlite3_close_v2(db);
        return;
    }
    sqlite3_busy_timeout(db, 5000);
    // The database is a working copy: a commit need not wait for the disk, and
    // the write-ahead log spares each statement creating and deleting a rollback
    // journal, so a load of single-row INSERTs runs at the speed of the requests.
    sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
    const auto protocol = std::min(req.client_protocol, kServerProtocol);
    auto session = std::make_shared<Session>(newHandleIdentifier(), protocol, db);
    resp.status = successStatus();
    resp.serverProtocolVersion = protocol;
    resp.sessionHandle.sessionId = session->id();
    resp.__isset.sessionHandle = true;
    line.add("session", uuidOf(session->id()));
    openedSessions_.push_back(session->id());
    server_.sessions.addSession(std::move(session));
}

void CliService::CloseSession(hive::TCloseSessionResp& resp, const hive::TCloseSessionReq& req) {
    Recorded line(server_.recorder, "CloseSession");
    const auto& id = req.sessionHandle.sessionId;
    line.add("session", uuidOf(id));
    if (!server_.sessions.closeSession(id)) {
        resp.status = invalidHandle("SessionHandle", id);
        return;
    }
    openedSessions_.erase(std::remove(openedSessions_.begin(), openedSessions_.end(), id),
                          openedSessions_.end());
    resp.status = successStatus();
}

bool CliService::applyFault(const std::optional<FaultRule>& rule, hive::TStatus& status) {
    if (!rule) return false;
    switch (rule->action) {
        case FaultAction::ErrorStatus:
            status = errorStatus(rule->message, rule->errorCode, rule->sqlState);
            return true;
        case FaultAction::Exception:
            throw std::runtime_error(rule->message);  // Thrift answers it as a TApplicationException
        default:
            connection_.replyFault = rule->action;  // the reply is built, then the transport spoils it
            return false;
    }
}

bool CliService::prepareWork(const std::shared_ptr<Session>& session, StatementPlan& plan,
                             Operation::Work& work, bool& hasResultSet, hive::TStatus& status) {
    if (auto shape = syntheticShape(plan.sql)) {
        hasResultSet = true;
        work = [shape = *shape](const std::atomic<bool>&, int64_t&) {
            return std::make_unique<SyntheticResult>(shape);
        };
        return true;
    }
    std::lock_guard<std::mutex> lock(session->dbMutex());
    auto table = std::make_shared<ResultTable>();
    try {
        if (answerListingCommand(plan.sql, *server_.catalog, session->db(), server_.options.dialect, *table)) {
            hasResultSet = true;
            plan.sleepMs += server_.options.catalogDelayMs;
            work = [table](const std::atomic<bool>&, int64_t&) {
                return std::make_unique<TableResult>(std::move(*table));
            };
            return true;
        }
    } catch (const ListingError& e) {
        hasResultSet = true;
        std::string message = e.what();
        work = [message](const std::atomic<bool>&, int64_t&) -> std::unique_ptr<ResultSource> {
            throw OperationError(message, 1, "42000");
        };
        return true;
    }
    try {
        auto statement = std::make_shared<SqliteStatement>(session->db(), plan.sql);
        hasResultSet = statement->hasResultSet();
        work = [session, statement, hasResultSet](const std::atomic<bool>& cancelled,
                                                  int64_t& modifiedRows) -> std::unique_ptr<ResultSource> {
            std::lock_guard<std::mutex> running(session->dbMutex());
            if (hasResultSet) {
                // Shares the session's ownership: the mutex lives as long as the result.
                std::shared_ptr<std::mutex> dbMutex(session, &session->dbMutex());
                return std::make_unique<SqliteResult>(statement, std::move(dbMutex), cancelled);
            }
            modifiedRows = statement->run(cancelled);
            return nullptr;
        };
        return true;
    } catch (const OperationError& e) {
        status = errorStatus(e.what(), e.errorCode, e.sqlState);
        return false;
    }
}

void CliService::ExecuteStatement(hive::TExecuteStatementResp& resp, const hive::TExecuteStatementReq& req) {
    Recorded line(server_.recorder, "ExecuteStatement");
    const auto& sessionId = req.sessionHandle.sessionId;
    line.add("session", uuidOf(sessionId)).add("statement", req.statement).add("runAsync", req.runAsync);
    auto session = server_.sessions.session(sessionId);
    if (!session) {
        resp.status = invalidHandle("SessionHandle", sessionId);
        return;
    }
    StatementPlan plan;
    try {
        plan = planStatement(req.statement);
    } catch (const DirectiveError& e) {
        resp.status = errorStatus(e.what(), 1, "42000");
        return;
    }
    for (const FaultRule& rule : plan.faults)
        if (rule.operation == "ExecuteStatement" && rule.call <= 1 && applyFault(rule, resp.status)) return;

    Operation::Work work;
    bool hasResultSet = false;
    if (!prepareWork(session, plan, work, hasResultSet, resp.status)) return;
    auto operation =
        std::make_shared<Operation>(newHandleIdentifier(), hasResultSet, plan, session->protocol());
    operation->start(std::move(work), req.runAsync);
    if (!req.runAsync) {
        OperationStatus ended = operation->status(0);
        if (ended.state != hive::TOperationState::FINISHED_STATE) {
            resp.status = errorStatus(ended.errorMessage, ended.errorCode, ended.sqlState);
            return;
        }
    }
    server_.sessions.addOperation(sessionId, operation);
    line.add("operation", uuidOf(operation->id()));
    resp.status = successStatus();
    resp.operationHandle.operationId = operation->id();
    resp.operationHandle.operationType = hive::TOperationType::EXECUTE_STATEMENT;
    resp.operationHandle.hasResultSet = hasResultSet;
    resp.__isset.operationHandle = true;
}

std::shared_ptr<Operation> CliService::findOperation(const hive::TOperationHandle& handle, const char* name,
                                                     hive::TStatus& status, Recorded& line) {
    line.add("operation", uuidOf(handle.operationId));
    auto operation = server_.sessions.operation(handle.operationId);
    if (!operation) {
        status = invalidHandle("OperationHandle", handle.operationId);
        return nullptr;
    }
    if (applyFault(operation->faultFor(name), status)) return nullptr;
    status = successStatus();
    return operation;
}

void CliService::GetOperationStatus(hive::TGetOperationStatusResp& resp,
                                    const hive::TGetOperationStatusReq& req) {
    Recorded line(server_.recorder, "GetOperationStatus");
    auto operation = findOperation(req.operationHandle, "GetOperationStatus", resp.status, line);
    if (!operation) return;
    OperationStatus status = operation->status(server_.options.longPollMs);
    resp.__set_operationState(status.state);
    if (!status.errorMessage.empty() || status.state == hive::TOperationState::ERROR_STATE) {
        resp.__set_errorCode(status.errorCode);
        resp.__set_sqlState(status.sqlState);
        resp.__set_errorMessage(status.errorMessage);
    }
    resp.__set_operationStarted(status.startedMs);
    resp.__set_operationCompleted(status.completedMs);
    resp.__set_hasResultSet(operation->hasResultSet());
    if (status.modifiedRows >= 0) resp.__set_numModifiedRows(status.modifiedRows);
}

void CliService::CancelOperation(hive::TCancelOperationResp& resp, const hive::TCancelOperationReq& req) {
    Recorded line(server_.recorder, "CancelOperation");
    auto operation = findOperation(req.operationHandle, "CancelOperation", resp.status, line);
    // As HiveServer2: an operation that has ended cannot become CANCELED.
    if (operation && !operation->cancel())
        resp.status = errorStatus("Illegal Operation state transition to CANCELED: the operation has ended", 0,
                                  "HY000");
}

void CliService::CloseOperation(hive::TCloseOperationResp& resp, const hive::TCloseOperationReq& req) {
    Recorded line(server_.recorder, "CloseOperation");
    if (findOperation(req.operationHandle, "CloseOperation", resp.status, line))
        server_.sessions.closeOperation(req.operationHandle.operationId);
}

namespace {

// Rows and schema are only there once the operation has finished.
bool requireFinished(Operation& operation, hive::TStatus& status) {
    OperationStatus current = operation.status(0);
    if (current.state == hive::TOperationState::FINISHED_STATE) return true;
    std::string message = "Expected state FINISHED, but found " + stateName(current.state);
    if (!current.errorMessage.empty()) message += ": " + current.errorMessage;
    status = errorStatus(message, current.errorCode, current.sqlState.empty() ? "HY010" : current.sqlState);
    return false;
}

}  // namespace

void CliService::GetResultSetMetadata(hive::TGetResultSetMetadataResp& resp,
                                      const hive::TGetResultSetMetadataReq& req) {
    Recorded line(server_.recorder, "GetResultSetMetadata");
    auto operation = findOperation(req.operationHandle, "GetResultSetMetadata", resp.status, line);
    if (!operation || !requireFinished(*operation, resp.status)) return;
    hive::TTableSchema schema;
    const auto columns = operation->resultColumns();
    for (size_t i = 0; i < columns.size(); ++i)
        schema.columns.push_back(columnDescOf(columns[i], static_cast<int>(i) + 1));
    resp.__set_schema(schema);
}

void CliService::FetchResults(hive::TFetchResultsResp& resp, const hive::TFetchResultsReq& req) {
    Recorded line(server_.recorder, "FetchResults");
    line.add("orientation", static_cast<int64_t>(req.orientation)).add("maxRows", req.maxRows);
    line.add("fetchType", static_cast<int64_t>(req.fetchType));
    auto operation = findOperation(req.operationHandle, "FetchResults", resp.status, line);
    if (!operation) return;
    if (req.fetchType != 0) {  // the operation log: this server keeps none
        resp.__isset.results = true;
        resp.__set_hasMoreRows(false);
        return;
    }
    if (!requireFinished(*operation, resp.status)) return;
    if (req.orientation != hive::TFetchOrientation::FETCH_NEXT &&
        req.orientation != hive::TFetchOrientation::FETCH_FIRST) {
        resp.status =
            errorStatus("Unsupported fetch orientation " + std::to_string(req.orientation), 0, "HY106");
        return;
    }
    if (req.maxRows <= 0) {
        resp.status = errorStatus("maxRows must be positive, got " + std::to_string(req.maxRows), 0, "HY024");
        return;
    }
    const StatementPlan& plan = operation->plan();
    if (plan.fetchDelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(plan.fetchDelayMs));
    size_t maxRows = static_cast<size_t>(req.maxRows);
    if (plan.fetchLimit > 0) maxRows = std::min(maxRows, static_cast<size_t>(plan.fetchLimit));
    // Filled in place: the generated setters would copy whole blocks.
    hive::TRowSet& rows = resp.results;
    resp.__isset.results = true;
    std::vector<hive::TColumn> columns;
    bool atEnd = true;
    size_t count = 0;
    try {
        count = operation->fetch(req.orientation == hive::TFetchOrientation::FETCH_FIRST, maxRows, columns,
                                 rows.startRowOffset, atEnd);
    } catch (const OperationError& e) {  // a row further on failed to read
        resp.status = errorStatus(e.what(), e.errorCode, e.sqlState);
        return;
    }
    if (operation->protocol() >= hive::TProtocolVersion::HIVE_CLI_SERVICE_PROTOCOL_V6) {
        rows.columns = std::move(columns);
        rows.__isset.columns = true;
    } else {
        rows.rows = rowsOfColumns(columns, count);
    }
    // Hive always answers false; the end of a result is a block without rows.
    resp.__set_hasMoreRows(plan.hasMoreRows && !atEnd);
}

void CliService::startMetadataOperation(const hive::TSessionHandle& handle, const char* name,
                                        hive::TOperationType::type kind, const MetadataAnswer& answer,
                                        hive::TStatus& status, hive::TOperationHandle& operationHandle) {
    Recorded line(server_.recorder, name);
    line.add("session", uuidOf(handle.sessionId));
    auto session = server_.sessions.session(handle.sessionId);
    if (!session) {
        status = invalidHandle("SessionHandle", handle.sessionId);
        return;
    }
    auto table = std::make_shared<ResultTable>();
    try {
        std::lock_guard<std::mutex> lock(session->dbMutex());
        *table = answer(session->db());
    } catch (const ListingError& e) {
        status = errorStatus(e.what(), 1, "HY000");
        return;
    }
    StatementPlan plan;
    plan.sleepMs = server_.options.catalogDelayMs;
    auto operation = std::make_shared<Operation>(newHandleIdentifier(), true, plan, session->protocol());
    operation->start([table](const std::atomic<bool>&, int64_t&) { return std::make_unique<TableResult>(std::move(*table)); },
                     plan.sleepMs > 0);
    server_.sessions.addOperation(handle.sessionId, operation);
    line.add("operation", uuidOf(operation->id()));
    status = successStatus();
    operationHandle.operationId = operation->id();
    operationHandle.operationType = kind;
    operationHandle.hasResultSet = true;
}

template <typename Response>
void CliService::answerMetadata(Response& resp, const hive::TSessionHandle& handle, const char* name,
                                hive::TOperationType::type kind, const MetadataAnswer& answer) {
    startMetadataOperation(handle, name, kind, answer, resp.status, resp.operationHandle);
    resp.__isset.operationHandle = statusOk(resp.status);
}

namespace {

Pattern patternOf(const std::string& text, bool isset) { return isset ? Pattern(text) : Pattern(); }

}  // namespace

// The metadata calls: each a finished operation whose rows the client fetches.
void CliService::GetCatalogs(hive::TGetCatalogsResp& resp, const hive::TGetCatalogsReq& req) {
    answerMetadata(resp, req.sessionHandle, "GetCatalogs", hive::TOperationType::GET_CATALOGS,
                   [](sqlite3*) { return catalogsAnswer(); });
}

void CliService::GetSchemas(hive::TGetSchemasResp& resp, const hive::TGetSchemasReq& req) {
    const Pattern schema = patternOf(req.schemaName, req.__isset.schemaName);
    answerMetadata(resp, req.sessionHandle, "GetSchemas", hive::TOperationType::GET_SCHEMAS,
                   [&](sqlite3* db) { return schemasAnswer(db, schema); });
}

void CliService::GetTables(hive::TGetTablesResp& resp, const hive::TGetTablesReq& req) {
    const Pattern schema = patternOf(req.schemaName, req.__isset.schemaName);
    const Pattern table = patternOf(req.tableName, req.__isset.tableName);
    std::vector<std::string> types;
    if (req.__isset.tableTypes)
        for (const std::string& type : req.tableTypes) types.push_back(upperCase(type));
    answerMetadata(resp, req.sessionHandle, "GetTables", hive::TOperationType::GET_TABLES,
                   [&](sqlite3* db) { return tablesAnswer(db, schema, table, types); });
}

void CliService::GetTableTypes(hive::TGetTableTypesResp& resp, const hive::TGetTableTypesReq& req) {
    answerMetadata(resp, req.sessionHandle, "GetTableTypes", hive::TOperationType::GET_TABLE_TYPES,
                   [](sqlite3*) { return tableTypesAnswer(); });
}

void CliService::GetColumns(hive::TGetColumnsResp& resp, const hive::TGetColumnsReq& req) {
    const Pattern schema = patternOf(req.schemaName, req.__isset.schemaName);
    const Pattern table = patternOf(req.tableName, req.__isset.tableName);
    const Pattern column = patternOf(req.columnName, req.__isset.columnName);
    answerMetadata(resp, req.sessionHandle, "GetColumns", hive::TOperationType::GET_COLUMNS,
                   [&](sqlite3* db) { return columnsAnswer(db, schema, table, column); });
}

void CliService::GetPrimaryKeys(hive::TGetPrimaryKeysResp& resp, const hive::TGetPrimaryKeysReq& req) {
    const Pattern schema = patternOf(req.schemaName, req.__isset.schemaName);
    answerMetadata(resp, req.sessionHandle, "GetPrimaryKeys", hive::TOperationType::GET_FUNCTIONS,
                   [&](sqlite3* db) { return primaryKeysAnswer(db, schema, req.tableName); });
}

void CliService::GetCrossReference(hive::TGetCrossReferenceResp& resp,
                                   const hive::TGetCrossReferenceReq& req) {
    const Pattern parent = patternOf(req.parentTableName, req.__isset.parentTableName);
    const Pattern foreign = patternOf(req.foreignTableName, req.__isset.foreignTableName);
    answerMetadata(resp, req.sessionHandle, "GetCrossReference", hive::TOperationType::GET_FUNCTIONS,
                   [&](sqlite3* db) { return crossReferenceAnswer(db, parent, foreign); });
}

void CliService::GetTypeInfo(hive::TGetTypeInfoResp& resp, const hive::TGetTypeInfoReq& req) {
    answerMetadata(resp, req.sessionHandle, "GetTypeInfo", hive::TOperationType::GET_TYPE_INFO,
                   [](sqlite3*) { return typeInfoAnswer(); });
}

void CliService::GetFunctions(hive::TGetFunctionsResp& resp, const hive::TGetFunctionsReq& req) {
    const Pattern function = patternOf(req.functionName, true);
    answerMetadata(resp, req.sessionHandle, "GetFunctions", hive::TOperationType::GET_FUNCTIONS,
                   [&](sqlite3* db) { return functionsAnswer(db, function); });
}

// The operations this server does not serve answer an ERROR status.
#define PLEXOR_NOT_SERVED(Name)                                                   \
    void CliService::Name(hive::T##Name##Resp& resp, const hive::T##Name##Req&) { \
        notServed(resp, server_.recorder, #Name);                                 \
    }
PLEXOR_NOT_SERVED(GetDelegationToken)
PLEXOR_NOT_SERVED(CancelDelegationToken)
PLEXOR_NOT_SERVED(RenewDelegationToken)
PLEXOR_NOT_SERVED(SetClientInfo)
PLEXOR_NOT_SERVED(UploadData)
PLEXOR_NOT_SERVED(DownloadData)
#undef PLEXOR_NOT_SERVED

// The server's product name and version, as Hive answers them; other info types are not served.
void CliService::GetInfo(hive::TGetInfoResp& resp, const hive::TGetInfoReq& req) {
    const std::string& version = server_.options.dbmsVersion;
    if (version.empty() || (req.infoType != hive::TGetInfoType::CLI_DBMS_NAME &&
                            req.infoType != hive::TGetInfoType::CLI_DBMS_VER))
        return notServed(resp, server_.recorder, "GetInfo");
    Recorded line(server_.recorder, "GetInfo");
    line.add("infoType", static_cast<int64_t>(req.infoType));
    resp.status = successStatus();
    resp.infoValue.__set_stringValue(req.infoType == hive::TGetInfoType::CLI_DBMS_NAME ? "Korvane Vendrel"
                                                                                       : version);
}

void CliService::GetQueryId(hive::TGetQueryIdResp&, const hive::TGetQueryIdReq&) {
    server_.recorder.write(RecordLine("GetQueryId", server_.recorder.recording()));
    throw std::runtime_error("GetQueryId is not served by vendrel-testserver");  // its reply has no status
}

}  // namespace testserver
