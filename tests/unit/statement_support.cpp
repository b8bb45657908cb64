#include "statement_support.h"

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include <gtest/gtest.h>
#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>

#include "TCLIService.h"
#include "driver/diag.h"
#include "statement/execute.h"
#include "statement/fetch_decode.h"

using plexor::driver::DiagList;
using plexor::driver::DiagRecord;
using plexor::driver::kARD;
using plexor::driver::kDiagPrefix;
using plexor::driver::kIRD;
using plexor::statement::attachResultSet;
using plexor::statement::setBlock;
using plexor::statement::resetStatement;

namespace {
thread_local bool tCountAllocations = false;
thread_local long tAllocations = 0;
thread_local size_t tLargestAllocation = 0;
thread_local const std::string* tWatchedText = nullptr;
thread_local bool tWatchedTextFreed = false;

// Looks at a block before it goes back to the allocator.
void noteFreed(void* memory) {
    if (tWatchedText == nullptr || memory == nullptr) return;
    const std::string& text = *tWatchedText;
    if (memmem(memory, malloc_usable_size(memory), text.data(), text.size()) != nullptr)
        tWatchedTextFreed = true;
}
}  // namespace

// Replaces the program's operator new, so that AllocationCount sees every
// allocation of C++ code on its thread. The array and nothrow forms are
// replaced too: libstdc++'s own call the plain one, but a sanitizer's runtime
// brings its own of each, whose memory would then reach the free() below
// (std::stable_sort's buffer comes from the nothrow form).
void* operator new(std::size_t size) {
    if (tCountAllocations) {
        ++tAllocations;
        if (size > tLargestAllocation) tLargestAllocation = size;
    }
    if (void* memory = std::malloc(size != 0 ? size : 1)) return memory;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return operator new(size, std::nothrow);
}

void operator delete(void* memory) noexcept {
    noteFreed(memory);
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept { operator delete(memory); }
void operator delete[](void* memory) noexcept { operator delete(memory); }
void operator delete[](void* memory, std::size_t) noexcept { operator delete(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { operator delete(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { operator delete(memory); }

namespace stmt_test {

void LoopbackTransport::send(const uint8_t* message, uint32_t length) {
    ++writes;
    serve(message, length);
}

void LoopbackTransport::sendTogether(const std::vector<std::vector<uint8_t>>& first,
                                     const std::vector<uint8_t>& last) {
    ++writes;
    for (const std::vector<uint8_t>& message : first) serve(message.data(), uint32_t(message.size()));
    serve(last.data(), uint32_t(last.size()));
}

void LoopbackTransport::serve(const uint8_t* message, uint32_t length) {
    if (handler == nullptr) return;
    using apache::thrift::protocol::TBinaryProtocol;
    using apache::thrift::transport::TMemoryBuffer;
    auto request = std::make_shared<TMemoryBuffer>(const_cast<uint8_t*>(message), length);
    auto reply = std::make_shared<TMemoryBuffer>();
    hive::TCLIServiceProcessor processor(std::shared_ptr<hive::TCLIServiceIf>(handler, [](hive::TCLIServiceIf*) {}));
    processor.process(std::make_shared<TBinaryProtocol>(request), std::make_shared<TBinaryProtocol>(reply), nullptr);
    replies_.push_back(reply->getBufferAsString());
}

void LoopbackTransport::receive(std::vector<uint8_t>& frame) {
    frame.clear();
    if (replies_.empty()) return;
    frame.assign(replies_.front().begin(), replies_.front().end());
    replies_.pop_front();
}


AllocationCount::AllocationCount() {
    tAllocations = 0;
    tLargestAllocation = 0;
    tCountAllocations = true;
}

AllocationCount::~AllocationCount() { tCountAllocations = false; }

long AllocationCount::taken() const { return tAllocations; }

size_t AllocationCount::largest() const { return tLargestAllocation; }

FreedTextWatch::FreedTextWatch(std::string text) : text_(std::move(text)) {
    tWatchedTextFreed = false;
    tWatchedText = &text_;
}

FreedTextWatch::~FreedTextWatch() { tWatchedText = nullptr; }

bool FreedTextWatch::seen() const { return tWatchedTextFreed; }

std::string nullBits(const std::vector<bool>& nulls) {
    std::string bits((nulls.size() + 7) / 8, '\0');
    for (size_t i = 0; i < nulls.size(); ++i) {
        if (nulls[i]) bits[i / 8] = static_cast<char>(bits[i / 8] | (1 << (i % 8)));
    }
    while (!bits.empty() && bits.back() == '\0') bits.pop_back();
    return bits;
}

namespace {

template <typename Typed, typename Values>
hive::TColumn makeColumn(void (hive::TColumn::*set)(const Typed&), const Values& values,
                         const std::string& nulls) {
    Typed typed;
    typed.values.assign(values.begin(), values.end());
    typed.nulls = nulls;
    hive::TColumn column;
    (column.*set)(typed);
    return column;
}

}  // namespace

hive::TColumn boolColumn(const std::vector<bool>& v, const std::string& n) {
    return makeColumn(&hive::TColumn::__set_boolVal, v, n);
}
hive::TColumn byteColumn(const std::vector<int8_t>& v, const std::string& n) {
    return makeColumn(&hive::TColumn::__set_byteVal, v, n);
}
hive::TColumn i16Column(const std::vector<int16_t>& v, const std::string& n) {
    return makeColumn(&hive::TColumn::__set_i16Val, v, n);
}
hive::TColumn i32Column(const std::vector<int32_t>& v, const std::string& n) {
    return makeColumn(&hive::TColumn::__set_i32Val, v, n);
}
hive::TColumn i64Column(const std::vector<int64_t>& v, const std::string& n) {
    return makeColumn(&hive::TColumn::__set_i64Val, v, n);
}
hive::TColumn doubleColumn(const std::vector<double>& v, const std::string& n) {
    return makeColumn(&hive::TColumn::__set_doubleVal, v, n);
}
hive::TColumn stringColumn(const std::vector<std::string>& v, const std::string& n) {
    return makeColumn(&hive::TColumn::__set_stringVal, v, n);
}
hive::TColumn binaryColumn(const std::vector<std::string>& v, const std::string& n) {
    return makeColumn(&hive::TColumn::__set_binaryVal, v, n);
}

hive::TRowSet rowSet(std::vector<hive::TColumn> columns) {
    hive::TRowSet rows;
    rows.__set_columns(std::move(columns));
    return rows;
}

ColumnRecord columnOf(int sqlType, bool isSigned, const char* name) {
    ColumnRecord column;
    column.sqlType = sqlType;
    column.isSigned = isSigned ? 1 : 0;
    column.name = name;
    return column;
}

std::vector<uint8_t> replyFrame(const hive::TFetchResultsResp& response, const char* method) {
    auto buffer = std::make_shared<apache::thrift::transport::TMemoryBuffer>();
    apache::thrift::protocol::TBinaryProtocol out(buffer);
    hive::TCLIService_FetchResults_result result;
    result.success = response;
    result.__isset.success = true;
    out.writeMessageBegin(method, apache::thrift::protocol::T_REPLY, 0);
    result.write(&out);
    out.writeMessageEnd();
    const std::string bytes = buffer->getBufferAsString();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::vector<uint8_t> blockFrame(const hive::TRowSet& block) {
    hive::TFetchResultsResp response;
    response.__set_results(block);
    return replyFrame(response);
}

bool decodeBlock(ResultSet& rs, std::vector<uint8_t> frame, std::string& problem) {
    rs.frame = std::move(frame);
    plexor::statement::FetchReply reply;
    plexor::statement::decodeFetchReply(rs.frame.data(), rs.frame.size(), reply, rs.blockColumns);
    return setBlock(rs, problem);
}

std::unique_ptr<ResultSet> serverResult(std::vector<ColumnRecord> columns, hive::TRowSet block) {
    auto rs = std::make_unique<ResultSet>();
    rs->local = false;
    if (columns.empty()) columns.resize(block.columns.size());
    rs->columns = std::move(columns);
    std::string problem;
    EXPECT_TRUE(decodeBlock(*rs, blockFrame(block), problem)) << problem;
    return rs;
}

TestStmt::TestStmt() {
    stmt.ard.descType = kARD;
    stmt.ard.arraySize = 1;
    stmt.ird.descType = kIRD;
}

TestStmt::~TestStmt() {
    stmt.ard.items = nullptr;
    resetStatement(stmt);
    stmt.diag.records.clear();
}

void TestStmt::attach(std::unique_ptr<ResultSet> rs) { attachResultSet(stmt, std::move(rs)); }

void TestStmt::bind(DescriptorRecord& item, int column, SQLSMALLINT cType, void* data, SQLLEN length,
                    SQLLEN* indicator) {
    item.recNumber = static_cast<int16_t>(column);
    item.conciseType = cType;
    item.dataPtr = data;
    item.length = static_cast<int32_t>(length);
    item.octetLengthPtr = indicator;
    item.next = nullptr;
    DescriptorRecord** tail = &stmt.ard.items;
    while (*tail != nullptr) tail = &(*tail)->next;
    *tail = &item;
}

std::vector<Diag> diagnostics(const DiagList& list) {
    std::vector<Diag> out;
    const size_t prefix = std::strlen(kDiagPrefix);
    for (const DiagRecord& r : list.records) {
        std::string message = r.message;
        if (message.compare(0, prefix, kDiagPrefix) == 0) message.erase(0, prefix);
        out.push_back({r.sqlState, message, r.rowNumber, r.columnNumber});
    }
    return out;
}

}  // namespace stmt_test
