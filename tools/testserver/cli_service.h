#pragma once
// The TCLIService operations, one handler per client connection. Sessions
// live in the server-wide registry; a connection's sessions close when it ends,
// as HiveServer2 closes them.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "TCLIService.h"
#include "catalog.h"
#include "listing.h"
#include "request_recorder.h"
#include "server_options.h"
#include "session_registry.h"

namespace testserver {

struct ServerContext {
    ServerContext(ServerOptions serverOptions, std::shared_ptr<const Catalog> serverCatalog)
        : options(std::move(serverOptions)), catalog(std::move(serverCatalog)), recorder(options.record) {}
    const ServerOptions options;
    const std::shared_ptr<const Catalog> catalog;
    SessionRegistry sessions;
    RequestRecorder recorder;
};

// What one connection knows beyond Thrift: a fault the reply now being
// written must show (read by the frame transport).
struct ConnectionState {
    std::optional<FaultAction> replyFault;
    std::string principal;  // who a GSSAPI login authenticated; empty for any other
};

class CliService : public hive::TCLIServiceIf {
  public:
    CliService(ServerContext& server, ConnectionState& connection);
    ~CliService() override;

    void OpenSession(hive::TOpenSessionResp& resp, const hive::TOpenSessionReq& req) override;
    void CloseSession(hive::TCloseSessionResp& resp, const hive::TCloseSessionReq& req) override;
    void ExecuteStatement(hive::TExecuteStatementResp& resp, const hive::TExecuteStatementReq& req) override;
    void GetOperationStatus(hive::TGetOperationStatusResp& resp,
                            const hive::TGetOperationStatusReq& req) override;
    void CancelOperation(hive::TCancelOperationResp& resp, const hive::TCancelOperationReq& req) override;
    void CloseOperation(hive::TCloseOperationResp& resp, const hive::TCloseOperationReq& req) override;
    void GetResultSetMetadata(hive::TGetResultSetMetadataResp& resp,
                              const hive::TGetResultSetMetadataReq& req) override;
    void FetchResults(hive::TFetchResultsResp& resp, const hive::TFetchResultsReq& req) override;

    // The metadata calls, answered from the SQLite schema (metadata_calls.h).
    void GetCatalogs(hive::TGetCatalogsResp& resp, const hive::TGetCatalogsReq& req) override;
    void GetSchemas(hive::TGetSchemasResp& resp, const hive::TGetSchemasReq& req) override;
    void GetTables(hive::TGetTablesResp& resp, const hive::TGetTablesReq& req) override;
    void GetTableTypes(hive::TGetTableTypesResp& resp, const hive::TGetTableTypesReq& req) override;
    void GetColumns(hive::TGetColumnsResp& resp, const hive::TGetColumnsReq& req) override;
    void GetPrimaryKeys(hive::TGetPrimaryKeysResp& resp, const hive::TGetPrimaryKeysReq& req) override;
    void GetCrossReference(hive::TGetCrossReferenceResp& resp, const hive::TGetCrossReferenceReq& req) override;

    // GetInfo answers the product name and version only. Not served: each answers an ERROR status.
    void GetInfo(hive::TGetInfoResp& resp, const hive::TGetInfoReq&) override;
    void GetTypeInfo(hive::TGetTypeInfoResp& resp, const hive::TGetTypeInfoReq&) override;
    void GetFunctions(hive::TGetFunctionsResp& resp, const hive::TGetFunctionsReq&) override;
    void GetDelegationToken(hive::TGetDelegationTokenResp& resp,
                            const hive::TGetDelegationTokenReq&) override;
    void CancelDelegationToken(hive::TCancelDelegationTokenResp& resp,
                               const hive::TCancelDelegationTokenReq&) override;
    void RenewDelegationToken(hive::TRenewDelegationTokenResp& resp,
                              const hive::TRenewDelegationTokenReq&) override;
    void GetQueryId(hive::TGetQueryIdResp& resp, const hive::TGetQueryIdReq&) override;
    void SetClientInfo(hive::TSetClientInfoResp& resp, const hive::TSetClientInfoReq&) override;
    void UploadData(hive::TUploadDataResp& resp, const hive::TUploadDataReq&) override;
    void DownloadData(hive::TDownloadDataResp& resp, const hive::TDownloadDataReq&) override;

  private:
    class Recorded;
    std::shared_ptr<Operation> findOperation(const hive::TOperationHandle& handle, const char* name,
                                             hive::TStatus& status, Recorded& line);
    bool applyFault(const std::optional<FaultRule>& rule, hive::TStatus& status);
    // The statement's work and whether it yields rows; false with status set when it cannot run.
    bool prepareWork(const std::shared_ptr<Session>& session, StatementPlan& plan,
                     Operation::Work& work, bool& hasResultSet, hive::TStatus& status);

    using MetadataAnswer = std::function<ResultTable(sqlite3* db)>;
    // Starts a metadata call's operation, finished with answer's rows, on the session.
    void startMetadataOperation(const hive::TSessionHandle& handle, const char* name,
                                hive::TOperationType::type kind, const MetadataAnswer& answer,
                                hive::TStatus& status, hive::TOperationHandle& operationHandle);
    // The same into a metadata call's reply.
    template <typename Response>
    void answerMetadata(Response& resp, const hive::TSessionHandle& handle, const char* name,
                        hive::TOperationType::type kind, const MetadataAnswer& answer);

    ServerContext& server_;
    ConnectionState& connection_;
    std::vector<hive::THandleIdentifier> openedSessions_;
};

}  // namespace testserver
