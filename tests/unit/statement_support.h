#pragma once
// Hand-built server blocks and statements for the statement layer's unit tests.
#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TCLIService.h"
#include "connection/transport.h"
#include "driver/handles.h"
#include "statement/result_set.h"

using plexor::driver::DiagList;
using plexor::driver::DescriptorRecord;
using plexor::driver::Statement;
using plexor::statement::ColumnRecord;
using plexor::statement::ResultSet;

namespace stmt_test {

// The wire between the driver and a handler in the test: each request the
// driver sends is served by the handler at once, and its reply waits to be
// received. Without a handler nothing is answered.
class LoopbackTransport : public plexor::connection::Transport {
  public:
    hive::TCLIServiceIf* handler = nullptr;
    // Whether requests may share a write, as over a socket: each is then
    // served in turn, its reply after the one before.
    bool oneStream = false;
    // The writes the driver made: a request alone or several together.
    int writes = 0;

    void open(const plexor::connection::ConnectDeadline&) override {}
    void startRequests(int32_t) override {}
    void send(const uint8_t* message, uint32_t length) override;
    bool sendsTogether() const override { return oneStream; }
    void sendTogether(const std::vector<std::vector<uint8_t>>& first, const std::vector<uint8_t>& last) override;
    // The oldest reply waiting.
    void receive(std::vector<uint8_t>& frame) override;
    bool replyWaiting(std::chrono::milliseconds) override { return !replies_.empty(); }
    void interrupt() override {}
    void close() override { markDead(); }

  private:
    void serve(const uint8_t* message, uint32_t length);

    std::deque<std::string> replies_;
};


// NULL bitmap bytes, least significant bit first, for the rows marked true;
// trailing zero bytes are left off as Spark leaves them off.
std::string nullBits(const std::vector<bool>& nulls);

hive::TColumn boolColumn(const std::vector<bool>& values, const std::string& nulls = "");
hive::TColumn byteColumn(const std::vector<int8_t>& values, const std::string& nulls = "");
hive::TColumn i16Column(const std::vector<int16_t>& values, const std::string& nulls = "");
hive::TColumn i32Column(const std::vector<int32_t>& values, const std::string& nulls = "");
hive::TColumn i64Column(const std::vector<int64_t>& values, const std::string& nulls = "");
hive::TColumn doubleColumn(const std::vector<double>& values, const std::string& nulls = "");
hive::TColumn stringColumn(const std::vector<std::string>& values, const std::string& nulls = "");
hive::TColumn binaryColumn(const std::vector<std::string>& values, const std::string& nulls = "");

hive::TRowSet rowSet(std::vector<hive::TColumn> columns);

ColumnRecord columnOf(int sqlType, bool isSigned = false, const char* name = "c");

// The wire bytes of a FetchResults reply (to the call named method), and of
// one that holds block.
std::vector<uint8_t> replyFrame(const hive::TFetchResultsResp& response, const char* method = "FetchResults");
std::vector<uint8_t> blockFrame(const hive::TRowSet& block);

// Decodes frame as rs's next block and checks it against rs's columns, as a
// fetch does: setBlock's answer (false: problem says what disagrees). Throws
// what the decoder throws.
bool decodeBlock(ResultSet& rs, std::vector<uint8_t> frame, std::string& problem);

// A server result with one block and no more to come (nothing reaches a
// server). Without columns, the block's columns are described as none in particular.
std::unique_ptr<ResultSet> serverResult(std::vector<ColumnRecord> columns, hive::TRowSet block);

// A statement without a connection; frees its result and forgets its
// bindings (which the test owns) when it ends.
struct TestStmt {
    Statement stmt;
    TestStmt();
    ~TestStmt();
    void attach(std::unique_ptr<ResultSet> rs);
    // Binds column to the caller's item (kept by the caller).
    void bind(DescriptorRecord& item, int column, SQLSMALLINT cType, void* data, SQLLEN length,
              SQLLEN* indicator);
};

// Counts the allocations (operator new) made on this thread while it
// lives; the test program is shared, so nothing else is counted.
class AllocationCount {
  public:
    AllocationCount();
    ~AllocationCount();
    AllocationCount(const AllocationCount&) = delete;
    AllocationCount& operator=(const AllocationCount&) = delete;
    long taken() const;
    size_t largest() const;  // bytes of the largest allocation
};

// Notes whether a block C++ code frees on this thread while it lives still
// holds text (a secret left behind in freed memory); the text itself lives
// in the watch, whose own memory is never looked at.
class FreedTextWatch {
  public:
    explicit FreedTextWatch(std::string text);
    ~FreedTextWatch();
    FreedTextWatch(const FreedTextWatch&) = delete;
    FreedTextWatch& operator=(const FreedTextWatch&) = delete;
    bool seen() const;

  private:
    std::string text_;
};

struct Diag {
    std::string sqlState;
    std::string message;  // without the driver prefix
    int row = 0;
    int column = 0;
};
std::vector<Diag> diagnostics(const DiagList& list);

}  // namespace stmt_test
