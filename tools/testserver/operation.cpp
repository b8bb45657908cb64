#include "operation.h"

#include <chrono>
#include <deque>
#include <thread>

#include "sqlite_statement.h"

namespace testserver {

namespace {

int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

bool isTerminal(hive::TOperationState::type state) {
    return state != hive::TOperationState::INITIALIZED_STATE &&
           state != hive::TOperationState::RUNNING_STATE && state != hive::TOperationState::PENDING_STATE;
}

// Threads kept for the next asynchronous statement, as HiveServer2 keeps a
// pool: starting and joining a thread for each cost more than a single-row
// INSERT. Each statement still gets a thread at once, an idle one or, when
// none is idle, a new one, so no statement waits for another.
class Workers {
  public:
    void run(std::function<void()> task) {
        std::unique_lock<std::mutex> lock(mutex_);
        tasks_.push_back(std::move(task));
        const bool oneIdle = idle_ >= tasks_.size();
        lock.unlock();
        // Woken outside the lock, so the thread does not wait for it again.
        if (oneIdle) wake_.notify_one();
        else std::thread([this] { serve(); }).detach();
    }

  private:
    void serve() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            ++idle_;
            wake_.wait(lock, [this] { return !tasks_.empty(); });
            --idle_;
            std::function<void()> task = std::move(tasks_.front());
            tasks_.pop_front();
            lock.unlock();
            task();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    size_t idle_ = 0;
};

// Never destroyed: its threads wait on it until the process ends.
Workers& workers() {
    static Workers* const pool = new Workers;
    return *pool;
}

}  // namespace

Operation::Operation(hive::THandleIdentifier id, bool hasResultSet, StatementPlan plan,
                     hive::TProtocolVersion::type protocol)
    : id_(std::move(id)), hasResultSet_(hasResultSet), plan_(std::move(plan)), protocol_(protocol) {}

Operation::~Operation() {
    cancel();
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !working_; });
}

void Operation::start(Work work, bool async) {
    if (!async) {
        run(work);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        working_ = true;
    }
    workers().run([this, work = std::move(work)]() mutable {
        run(work);
        work = nullptr;  // the statement and its session go before the operation may
        std::lock_guard<std::mutex> lock(mutex_);
        working_ = false;
        changed_.notify_all();
    });
}

void Operation::run(const Work& work) {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (isTerminal(status_.state)) return;
        status_.state = hive::TOperationState::RUNNING_STATE;
        status_.startedMs = nowMs();
        changed_.notify_all();
        if (plan_.sleepMs > 0)
            changed_.wait_for(lock, std::chrono::milliseconds(plan_.sleepMs),
                              [this] { return cancelled_.load(); });
        if (cancelled_) return;
    }
    if (plan_.forcedEnd) {
        const ForcedEnd& forced = *plan_.forcedEnd;
        end(forced.state, forced.errorCode, forced.sqlState, forced.message);
        return;
    }
    try {
        int64_t modifiedRows = -1;
        std::unique_ptr<ResultSource> result = work(cancelled_, modifiedRows);
        std::lock_guard<std::mutex> lock(mutex_);
        result_ = std::move(result);
        status_.modifiedRows = modifiedRows;
    } catch (const OperationError& e) {
        end(hive::TOperationState::ERROR_STATE, e.errorCode, e.sqlState, e.what());
        return;
    } catch (const std::exception& e) {
        end(hive::TOperationState::ERROR_STATE, 1, "HY000", e.what());
        return;
    }
    end(hive::TOperationState::FINISHED_STATE, 0, "", "");
}

void Operation::end(hive::TOperationState::type state, int code, const std::string& sqlState,
                    const std::string& message) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (isTerminal(status_.state)) return;  // cancelled meanwhile
    status_.state = state;
    status_.completedMs = nowMs();
    if (state != hive::TOperationState::FINISHED_STATE) {
        status_.errorCode = code;
        status_.sqlState = sqlState;
        status_.errorMessage = message;
    }
    changed_.notify_all();
}

bool Operation::cancel() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (isTerminal(status_.state)) return false;
    cancelled_ = true;
    status_.state = hive::TOperationState::CANCELED_STATE;
    status_.completedMs = nowMs();
    changed_.notify_all();
    return true;
}

OperationStatus Operation::status(int waitMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (waitMs > 0)
        changed_.wait_for(lock, std::chrono::milliseconds(waitMs),
                          [this] { return isTerminal(status_.state); });
    return status_;
}

size_t Operation::fetch(bool fromStart, size_t maxRows, std::vector<hive::TColumn>& columns, int64_t& offset,
                        bool& atEnd) {
    std::lock_guard<std::mutex> lock(mutex_);
    columns.clear();
    offset = 0;
    atEnd = true;
    if (!result_) return 0;
    if (fromStart) result_->rewind();
    offset = result_->delivered();
    size_t count = result_->fetch(maxRows, columns);
    atEnd = result_->atEnd();
    return count;
}

std::vector<ResultColumn> Operation::resultColumns() {
    std::lock_guard<std::mutex> lock(mutex_);
    return result_ ? result_->columns() : std::vector<ResultColumn>{};
}

std::optional<FaultRule> Operation::faultFor(const std::string& operation) {
    std::lock_guard<std::mutex> lock(mutex_);
    int call = ++calls_[operation];
    for (const FaultRule& rule : plan_.faults)
        if (rule.operation == operation && (rule.call == 0 || rule.call == call)) return rule;
    return std::nullopt;
}

}  // namespace testserver
