#pragma once
// One ExecuteStatement operation: its state machine (INITIALIZED, RUNNING,
// then FINISHED, ERROR or CANCELED), the worker that runs it, its result and
// the faults its statement asked for.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "result_source.h"
#include "statement_text.h"

namespace testserver {

struct OperationStatus {
    hive::TOperationState::type state = hive::TOperationState::INITIALIZED_STATE;
    int errorCode = 0;
    std::string sqlState;
    std::string errorMessage;
    int64_t startedMs = 0;
    int64_t completedMs = 0;
    int64_t modifiedRows = -1;  // reported as numModifiedRows when not -1
};

class Operation {
  public:
    // Runs the statement; throws OperationError when it fails. Returns null
    // for a statement without a result set, which sets modifiedRows to the
    // rows it changed when it changes data (left -1 otherwise).
    using Work = std::function<std::unique_ptr<ResultSource>(const std::atomic<bool>& cancelled,
                                                             int64_t& modifiedRows)>;

    Operation(hive::THandleIdentifier id, bool hasResultSet, StatementPlan plan,
              hive::TProtocolVersion::type protocol);
    ~Operation();  // cancels a running statement and waits for its thread to let go of it
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

    const hive::THandleIdentifier& id() const { return id_; }
    bool hasResultSet() const { return hasResultSet_; }
    const StatementPlan& plan() const { return plan_; }
    // The protocol agreed by the session that started the operation.
    hive::TProtocolVersion::type protocol() const { return protocol_; }

    // Asynchronous: returns at once, a thread of the server's pool runs the statement.
    // Synchronous: returns when the operation has ended.
    void start(Work work, bool async);
    // A running operation becomes CANCELED; an ended one is left alone, and
    // false says so.
    bool cancel();
    // The current status; while the operation runs, waits up to waitMs for it to end.
    OperationStatus status(int waitMs);

    // The next block of a FINISHED operation: up to maxRows rows into columns.
    // Returns the number of rows; offset is the block's first row, atEnd
    // tells whether rows remain.
    size_t fetch(bool fromStart, size_t maxRows, std::vector<hive::TColumn>& columns, int64_t& offset,
                 bool& atEnd);
    // The result's columns; empty when there is no result.
    std::vector<ResultColumn> resultColumns();

    // Counts a call of operation and returns the fault that call must show, if any.
    std::optional<FaultRule> faultFor(const std::string& operation);

  private:
    void run(const Work& work);
    void end(hive::TOperationState::type state, int code, const std::string& sqlState,
             const std::string& message);

    const hive::THandleIdentifier id_;
    const bool hasResultSet_;
    const StatementPlan plan_;
    const hive::TProtocolVersion::type protocol_;
    std::mutex mutex_;
    std::condition_variable changed_;
    OperationStatus status_;
    std::atomic<bool> cancelled_{false};
    std::unique_ptr<ResultSource> result_;
    std::map<std::string, int> calls_;
    bool working_ = false;  // a pool thread runs the statement, or is about to
};

}  // namespace testserver
