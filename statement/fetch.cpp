#include "statement/fetch.h"

#include <thrift/Thrift.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <string>

#include "TCLIService.h"
#include "connection/connection_keys.h"
#include "connection/session.h"
#include "driver/connection_settings.h"
#include "driver/c_types.h"
#include "driver/log.h"
#include "statement/convert.h"
#include "statement/execute.h"
#include "statement/fetch_decode.h"
#include "statement/scroll.h"
#include "statement/server_call.h"

// Kept on purpose: "fetchRecords : rowNum" and the "TCLIServiceClient
// FetchResults failed" prefix are the texts of earlier releases, which
// support scripts search logs and diagnostics for.

namespace plexor::statement {
using namespace driver;

namespace {

// Appends every row of a block to target's rows, as the text SQL_C_CHAR gives.
void appendAsText(ResultSet& block, ResultSet& target) {
    char scratch[32];
    const ColumnRecord untyped;
    const size_t columns = block.blockColumns.size();
    for (int64_t row = 0; row < block.blockRowCount; ++row) {
        Row& out = target.rows.emplace_back();
        out.textCells.resize(columns);
        for (size_t c = 0; c < columns; ++c) {
            const Value value = blockValue(block.blockColumns[c], row);
            if (value.kind == ValueKind::Null) continue;
            out.textCells[c] = std::string(
                valueText(c < block.columns.size() ? block.columns[c] : untyped, value, scratch));
        }
    }
}

hive::TFetchResultsReq blockRequest(const ResultSet& source) {
    hive::TFetchResultsReq request;
    request.__set_operationHandle(source.operation);
    request.__set_orientation(hive::TFetchOrientation::FETCH_NEXT);
    request.__set_maxRows(source.nextBlockRows);
    request.__set_fetchType(0);
    return request;
}

// Asks for source's next block without waiting for it, and has the
// session's reader thread read and decode it (source.nextFrame), so that the
// server makes it and the socket carries it while the application reads this
// one. One block per connection is ever in flight. Without a reader thread
// the block is asked for when it is needed.
void askAhead(Statement& stmt, ResultSet& source) {
    // A block read already (with the schema, see askFirstBlocksWith) comes first.
    if (source.ahead != ResultSet::Ahead::None) return;
    Connection& conn = *stmt.conn;
    const std::unique_lock<RequestMutex> lock = takeRequestLock(conn);
    if (!hasLiveSession(conn) || conn.session->readingAhead() || !conn.session->readerReady()) return;
    connection::Session& session = *conn.session;
    try {
        session.client().send_FetchResults(blockRequest(source));
    } catch (...) {
        source.taken(std::current_exception());
        return;
    }
    session.readAhead(source);
    source.ahead = ResultSet::Ahead::InFlight;
}

// The block read together with the one just taken (see askFirstBlocksWith),
// if any, is the block read ahead now: decoded, taken as the next one.
void takeFollowingBlock(ResultSet& source) {
    if (source.followingFrame.empty()) return;
    source.nextFrame.swap(source.followingFrame);
    source.followingFrame.clear();
    source.taken(connection::failureOf([&] { source.arrived(); }));
}

// Source's next block into into's frame and block columns, and what its
// reply says into reply: the block asked for ahead (read and decoded by the
// reply reader, taken by the request lock already), or one asked for now.
// This is where a block changes hands: the frame and columns it replaces are
// read over by the next block asked for ahead.
void receiveBlock(connection::Session& session, ResultSet& source, ResultSet& into,
                  FetchReply& reply) {
    const ResultSet::Ahead ahead = source.ahead;
    source.ahead = ResultSet::Ahead::None;
    if (ahead == ResultSet::Ahead::Arrived) {
        into.frame.swap(source.nextFrame);
        into.blockColumns.swap(source.nextColumns);
        std::swap(reply, source.nextReply);
        takeFollowingBlock(source);
        return;
    }
    if (ahead == ResultSet::Ahead::Failed) {
        std::exception_ptr failure = std::move(source.aheadFailure);
        source.aheadFailure = nullptr;
        takeFollowingBlock(source);
        std::rethrow_exception(failure);
    }
    session.client().send_FetchResults(blockRequest(source));
    session.transport().receive(into.frame);
    decodeFetchReply(into.frame.data(), into.frame.size(), reply, into.blockColumns);
}

// Fetches source's next block and decodes the reply into into's frame and
// block columns (into holds no rows meanwhile; its columns keep their memory
// for a block of the same shape). True, or false with a diagnostic.
bool requestBlock(Statement& stmt, ResultSet& source, ResultSet& into, FetchReply& reply) {
    into.blockRowCount = 0;
    const SQLRETURN sent = callServer(
        stmt, "FetchResults", "TCLIServiceClient FetchResults failed, the error message is: ", reply,
        [&](hive::TCLIServiceClient&) { receiveBlock(*stmt.conn->session, source, into, reply); });
    if (sent == SQL_SUCCESS) return true;
    into.blockColumns.clear();
    return false;
}

// The next block of the statement's result into rs: its row count, 0 at the
// end, -1 when the fetch failed (with a diagnostic).
int nextBlock(Statement& stmt, ResultSet& rs) {
    if (rs.local || stmt.moreBlocks == 0) return 0;
    const int rows = fetchBlock(stmt, rs, false);
    if (rows < 0) {
        rs.currentRow = -1;  // its block went into the failed read
        return -1;
    }
    logPrint(LOG_DEBUG, "SQLFetch : fetched records : %d", rows);
    rs.nextRow = 0;
    rs.currentRow = -1;  // the rowset's first row, if any, was in the old block
    if (rs.serverAtEnd) {
        stmt.moreBlocks = 0;
        logPrint(LOG_DEBUG, "SQLFetch : fetched the last block...");
    }
    return rows;
}

// Works out, once per rowset, where each bound column's values go: the
// rowset's row k lands at data + k * stride and length + k * lengthStride.
void planBoundColumns(const Statement& stmt, ResultSet& rs) {
    rs.bound.clear();
    const SQLLEN offset = stmt.ard.bindOffsetPtr != nullptr ? *stmt.ard.bindOffsetPtr : 0;
    for (const DescriptorRecord* item = stmt.ard.items; item != nullptr; item = item->next) {
        BoundColumn& bound = rs.bound.emplace_back();
        bound.number = item->recNumber;
        if (item->recNumber < 1 || static_cast<size_t>(item->recNumber) > rs.columns.size()) continue;
        bound.column = &rs.columns[static_cast<size_t>(item->recNumber - 1)];
        bound.cType = resolveCType(item->conciseType, *bound.column);
        bound.bufferLength = item->length;
        bound.precision = item->precision;
        bound.scale = item->scale;
        bound.stride = bound.lengthStride = stmt.ard.bindType;
        if (stmt.ard.bindType == SQL_BIND_BY_COLUMN) {
            // Arrays of a fixed-size type are spaced by the type's size, whatever
            // buffer length the application passed (often 0).
            const SQLLEN fixed = fixedCTypeSize(bound.cType);
            bound.stride = fixed != 0 ? fixed : item->length;
            bound.lengthStride = sizeof(SQLLEN);
        }
        if (item->dataPtr != nullptr) bound.data = static_cast<char*>(item->dataPtr) + offset;
        if (item->octetLengthPtr != nullptr)
            bound.length = reinterpret_cast<char*>(item->octetLengthPtr) + offset;
    }
}

// One cell of a bound column into slot k of the rowset, through the
// conversions' full checks; what convertValue answers.
SQLRETURN convertCell(Statement& stmt, const ResultSet& rs, const BoundColumn& bound, int64_t row,
                      SQLULEN k) {
    const int rowNumber = static_cast<int>(k + 1);
    if (bound.column == nullptr) {
        postDiag(stmt.diag, SqlState::InvalidDescriptorIndex, -1, "Invalid descriptor index")
            .at(rowNumber, bound.number);
        return SQL_ERROR;
    }
    const auto step = static_cast<SQLLEN>(k);
    Target target;
    target.cType = bound.cType;
    target.bufferLength = bound.bufferLength;
    target.precision = bound.precision;
    target.scale = bound.scale;
    if (bound.data != nullptr) target.data = bound.data + step * bound.stride;
    if (bound.length != nullptr)
        target.lengthPtr = reinterpret_cast<SQLLEN*>(bound.length + step * bound.lengthStride);
    return convertValue(stmt, *bound.column, cellValue(rs, row, static_cast<size_t>(bound.number - 1)),
                        target, nullptr, rowNumber, bound.number);
}

// The fast path of a bound column of the current block (see convert.h).
FastPath fastPathOf(const ResultSet& rs, const BoundColumn& bound) {
    if (rs.local || bound.column == nullptr || bound.data == nullptr) return FastPath::None;
    const ValueKind kind = rs.blockColumns[static_cast<size_t>(bound.number - 1)].kind;
    return fastPathOf(*bound.column, kind, bound.cType);
}

// The value in row of a column the path takes; a text column's without the
// general reader's dispatch on the kind.
template <FastPath Path>
Value blockValueOf(const BlockColumn& values, int64_t row) {
    if constexpr (Path == FastPath::Text) {
        Value value;
        if (nullBit(values, row)) return value;
        value.kind = ValueKind::String;
        value.bytes = blockBytes(values, static_cast<size_t>(row));
        return value;
    }
    return blockValue(values, row);
}

// Converts n rows of one bound column, from block row first into rowset slots
// k0 on; marks in pending (one byte per row) the cells left to convertCell.
template <FastPath Path>
void convertColumn(const ResultSet& rs, const BoundColumn& bound, int64_t first, SQLULEN k0,
                   SQLULEN n, uint8_t* pending, size_t pendingStride) {
    const BlockColumn& values = rs.blockColumns[static_cast<size_t>(bound.number - 1)];
    for (SQLULEN i = 0; i < n; ++i) {
        const auto k = static_cast<SQLLEN>(k0 + i);
        auto* length = bound.length != nullptr
                           ? reinterpret_cast<SQLLEN*>(bound.length + k * bound.lengthStride)
                           : nullptr;
        const Value value = blockValueOf<Path>(values, first + static_cast<int64_t>(i));
        const bool stored = value.kind == ValueKind::Null
                                ? (length != nullptr && (*length = SQL_NULL_DATA, true))
                                : storeFast<Path>(*bound.column, value, bound.data + k * bound.stride,
                                                  bound.bufferLength, length);
        if (!stored) pending[i * pendingStride] = 1;
    }
}

void convertColumnOf(FastPath path, const ResultSet& rs, const BoundColumn& bound, int64_t first,
                     SQLULEN k0, SQLULEN n, uint8_t* pending, size_t stride) {
    switch (path) {
        case FastPath::Integer32:
            return convertColumn<FastPath::Integer32>(rs, bound, first, k0, n, pending, stride);
        case FastPath::Integer64:
            return convertColumn<FastPath::Integer64>(rs, bound, first, k0, n, pending, stride);
        case FastPath::Real64:
            return convertColumn<FastPath::Real64>(rs, bound, first, k0, n, pending, stride);
        case FastPath::Text: return convertColumn<FastPath::Text>(rs, bound, first, k0, n, pending, stride);
        case FastPath::IntegerText:
            return convertColumn<FastPath::IntegerText>(rs, bound, first, k0, n, pending, stride);
        case FastPath::NumberText:
            return convertColumn<FastPath::NumberText>(rs, bound, first, k0, n, pending, stride);
        case FastPath::Timestamp:
            return convertColumn<FastPath::Timestamp>(rs, bound, first, k0, n, pending, stride);
        case FastPath::None:
            for (SQLULEN i = 0; i < n; ++i) pending[i * stride] = 1;
            return;
    }
}

// Converts n rows of the current block, from row first, into rowset slots k0
// on, a bound column at a time; their statuses go to rs.rowStatus. Cells that
// need the full conversion follow in row order, so diagnostics stay in the
// order of rows and columns.
void convertBoundRows(Statement& stmt, ResultSet& rs, int64_t first, SQLULEN k0, SQLULEN n) {
    const size_t columns = rs.bound.size();
    rs.pendingCells.assign(static_cast<size_t>(n) * columns, 0);
    for (size_t j = 0; j < columns; ++j) {
        const BoundColumn& bound = rs.bound[j];
        convertColumnOf(fastPathOf(rs, bound), rs, bound, first, k0, n, rs.pendingCells.data() + j, columns);
    }
    for (SQLULEN i = 0; i < n; ++i) {
        SQLUSMALLINT status = SQL_ROW_SUCCESS;
        for (size_t j = 0; j < columns; ++j) {
            if (rs.pendingCells[static_cast<size_t>(i) * columns + j] == 0) continue;
            const SQLRETURN result =
                convertCell(stmt, rs, rs.bound[j], first + static_cast<int64_t>(i), k0 + i);
            if (result == SQL_SUCCESS_WITH_INFO && status == SQL_ROW_SUCCESS)
                status = SQL_ROW_SUCCESS_WITH_INFO;
            if (result != SQL_SUCCESS && result != SQL_SUCCESS_WITH_INFO) status = SQL_ROW_ERROR;
        }
        rs.rowStatus[static_cast<size_t>(k0 + i)] = status;
    }
}

// convertBoundRows, or with nothing bound, as where the application reads
// with SQLGetData, the rows' statuses alone: every row succeeds.
void convertRows(Statement& stmt, ResultSet& rs, int64_t first, SQLULEN k0, SQLULEN n) {
    if (rs.bound.empty()) std::fill_n(rs.rowStatus.begin() + static_cast<ptrdiff_t>(k0), n, SQL_ROW_SUCCESS);
    else convertBoundRows(stmt, rs, first, k0, n);
}

struct RowsetOutcome {
    SQLULEN rows = 0;          // rows delivered
    SQLULEN failed = 0;        // of which a column failed
    bool warned = false;       // a row is not plainly successful, or a block failed
    bool blockFailed = false;  // the rowset ended because a block could not be fetched
};

// Readies the delivery of a rowset: no current row until one is delivered.
void startRowset(Statement& stmt, ResultSet& rs, SQLULEN rowsetSize) {
    rs.currentRow = -1;
    stmt.rowsetStartNum = 0;
    rs.getDataColumn = 0;
    planBoundColumns(stmt, rs);
    rs.rowStatus.resize(static_cast<size_t>(rowsetSize));
}

// The statuses of the rows delivered into the status array, and what they add up to.
void finishRowset(const Statement& stmt, const ResultSet& rs, RowsetOutcome& outcome) {
    SQLUSMALLINT* status = stmt.ird.arrayStatusPtr;
    for (SQLULEN k = 0; k < outcome.rows; ++k) {
        const SQLUSMALLINT rowStatus = rs.rowStatus[static_cast<size_t>(k)];
        if (status != nullptr) status[k] = rowStatus;
        if (rowStatus == SQL_ROW_ERROR) ++outcome.failed;
        if (rowStatus != SQL_ROW_SUCCESS) outcome.warned = true;
    }
}

// Delivers the next rows, up to a rowset, into the bound columns and the
// status array, fetching blocks as the current one runs out. The rows of one
// block go out a column at a time.
RowsetOutcome deliverRowset(Statement& stmt, ResultSet& rs, SQLULEN rowsetSize) {
    startRowset(stmt, rs, rowsetSize);
    RowsetOutcome outcome;
    // SQL_ATTR_MAX_ROWS: the result ends after that many rows.
    const auto allowed = stmt.maxRows > 0
                             ? static_cast<SQLULEN>(std::max<int64_t>(0, stmt.maxRows - rs.rowsDelivered))
                             : rowsetSize;
    rowsetSize = std::min(rowsetSize, allowed);
    while (outcome.rows < rowsetSize) {
        if (rs.nextRow >= rowsHeld(rs)) {
            const int rows = nextBlock(stmt, rs);
            outcome.blockFailed = rows < 0;
            outcome.warned = outcome.warned || outcome.blockFailed;
            if (rows <= 0) break;
        }
        const int64_t first = rs.nextRow;
        const SQLULEN n = std::min(rowsetSize - outcome.rows, static_cast<SQLULEN>(rowsHeld(rs) - first));
        if (outcome.rows == 0) {
            rs.currentRow = first;
            stmt.rowsetStartNum = rs.rowsDelivered + 1;
        }
        convertRows(stmt, rs, first, outcome.rows, n);
        rs.nextRow += static_cast<int64_t>(n);
        rs.rowsDelivered += static_cast<int64_t>(n);
        outcome.rows += n;
    }
    finishRowset(stmt, rs, outcome);
    return outcome;
}

// A static result's rows as far as row n (1-based), reading blocks as
// needed: the rows it holds then, at most SQL_ATTR_MAX_ROWS. failed is set
// when a block could not be read or kept.
int64_t readStaticRows(Statement& stmt, ResultSet& rs, int64_t n, bool& failed) {
    const int64_t limit = stmt.maxRows > 0 ? stmt.maxRows : INT64_MAX;
    const int32_t limitMb =
        connection::numberSetting(stmt.conn->settings, connection::ConnectionKey::StaticCursorMaxMb);
    n = std::min(n, limit);
    while (!failed && rowsRead(rs) < n) {
        if (rs.keptTooLarge) {
            postDiag(stmt.diag, SqlState::MemoryAllocationError, -1, "static cursor would exceed %d MB",
                     limitMb);
            failed = true;
            break;
        }
        putBackBlock(rs);
        const int rows = nextBlock(stmt, rs);
        failed = rows < 0;
        if (rows <= 0) break;
        // Beyond STATICCURSORMAXMB the block is let go, and the cursor reads
        // no further rather than take the process's memory.
        if (blockFits(rs, int64_t{limitMb} * 1024 * 1024)) {
            keepBlock(rs);
        } else {
            dropReadBlock(rs);
            rs.keptTooLarge = true;
        }
    }
    return std::min(rowsRead(rs), limit);
}

// Makes row first (0-based, held) of a static result the current row, which
// SQLGetData reads and SQL_ATTR_ROW_NUMBER counts.
void makeCurrent(Statement& stmt, ResultSet& rs, int64_t first) {
    showBlockOf(rs, first);
    rs.currentRow = first - rs.blockFirstRow;
    stmt.rowsetStartNum = first + 1;
}

// Delivers count rows of a static result from row first (0-based, all held),
// a block at a time, and leaves the rowset's first row current.
void deliverHeldRows(Statement& stmt, ResultSet& rs, int64_t first, SQLULEN count) {
    for (SQLULEN k = 0; k < count;) {
        const int64_t row = first + static_cast<int64_t>(k);
        showBlockOf(rs, row);
        const int64_t inBlock = row - rs.blockFirstRow;
        const SQLULEN n = std::min(count - k, static_cast<SQLULEN>(rowsHeld(rs) - inBlock));
        convertRows(stmt, rs, inBlock, k, n);
        k += n;
    }
    if (count > 0) makeCurrent(stmt, rs, first);
}

// The rowset of a static result that the move (orientation, offset) asks
// for. A block that cannot be read leaves the cursor where it was, on the
// same current row.
RowsetOutcome scrollRowset(Statement& stmt, ResultSet& rs, SQLSMALLINT orientation, SQLLEN offset,
                           SQLULEN rowsetSize) {
    startRowset(stmt, rs, rowsetSize);
    RowsetOutcome outcome;
    const auto size = static_cast<int64_t>(std::min<SQLULEN>(rowsetSize, INT64_MAX));
    const RowsUpTo rowsUpTo = [&](int64_t n) { return readStaticRows(stmt, rs, n, outcome.blockFailed); };
    const ScrollMove move =
        scrollTo(orientation, offset, rs.position, size, rs.positionRowsetSize, rowsUpTo);
    const bool onRowset = move.to.where == CursorPosition::Where::OnRowset;
    const int64_t first = move.to.firstRow - 1;
    const int64_t held = onRowset ? rowsUpTo(first > INT64_MAX - size ? INT64_MAX : first + size) : 0;
    if (outcome.blockFailed) {
        if (rs.position.where == CursorPosition::Where::OnRowset)
            makeCurrent(stmt, rs, rs.position.firstRow - 1);
        return outcome;
    }
    rs.position = move.to;
    rs.positionRowsetSize = size;
    if (!onRowset) return outcome;
    if (move.clippedAtStart) {
        postDiag(stmt.diag, SqlState::RowsetBeforeStart, -1,
                 "Attempt to fetch before the result set returned the first rowset");
    }
    outcome.rows = static_cast<SQLULEN>(std::min(size, held - first));
    deliverHeldRows(stmt, rs, first, outcome.rows);
    finishRowset(stmt, rs, outcome);
    outcome.warned = outcome.warned || move.clippedAtStart;
    return outcome;
}

bool isScrollMove(SQLSMALLINT orientation) {
    switch (orientation) {
        case SQL_FETCH_NEXT:
        case SQL_FETCH_PRIOR:
        case SQL_FETCH_FIRST:
        case SQL_FETCH_LAST:
        case SQL_FETCH_ABSOLUTE:
        case SQL_FETCH_RELATIVE: return true;
        default: return false;
    }
}

// An asynchronous fetch of a forward-only result whose next block the reply
// reader is still reading (asked for ahead by the fetch before). A block not
// asked for ahead (the first, or one another request on the connection took
// in) is fetched as without asynchronous execution, and so are the blocks of
// a static cursor.
bool blockStillComing(Statement& stmt, const ResultSet& rs) {
    if (stmt.asyncEnable == SQL_ASYNC_ENABLE_OFF || rs.local || rs.scrollable || stmt.moreBlocks == 0 ||
        rs.nextRow < rowsHeld(rs))
        return false;
    Connection& conn = *stmt.conn;
    const std::unique_lock<RequestMutex> lock = takeRequestLock(conn);
    return rs.ahead == ResultSet::Ahead::InFlight && hasLiveSession(conn) &&
           !conn.session->replyAheadEndsWithin(std::chrono::milliseconds(0));
}

// Until a row is delivered, the rowset has no rows.
void clearRowsetOutputs(SQLULEN* fetched, SQLUSMALLINT* status, SQLULEN rowsetSize) {
    if (fetched != nullptr) *fetched = 0;
    if (status == nullptr) return;
    for (SQLULEN k = 0; k < rowsetSize; ++k) status[k] = SQL_ROW_NOROW;
}

}  // namespace

std::vector<uint8_t>& ResultSet::replyFrame() { return nextFrame; }

// On the session's reader thread: the block is decoded where it lies, so that
// the request for the block after it goes out as soon as the application takes it.
void ResultSet::arrived() { decodeFetchReply(nextFrame.data(), nextFrame.size(), nextReply, nextColumns); }

void ResultSet::taken(std::exception_ptr failure) {
    ahead = failure ? Ahead::Failed : Ahead::Arrived;
    aheadFailure = std::move(failure);
}

int32_t nextBlockRows(int32_t asked, int64_t rows, size_t frameBytes) {
    if (asked <= 0) return kFirstBlockRows;
    if (rows <= 0) return asked;
    const double bytesPerRow = static_cast<double>(frameBytes) / static_cast<double>(rows);
    const double filling = static_cast<double>(kBlockTargetBytes) / std::max(bytesPerRow, 1.0);
    const double grown = std::min(filling, 4.0 * static_cast<double>(asked));
    return static_cast<int32_t>(std::clamp(grown, 1.0, static_cast<double>(kMaxBlockRows)));
}

int32_t firstBlockRows(const Connection& conn) {
    return conn.settings.rowsPerBlock > 0 ? conn.settings.rowsPerBlock : kFirstBlockRows;
}

// The replies of the two blocks askFirstBlocksWith asks for, kept whole.
void receiveFirstBlocks(connection::Session& session, ResultSet& rs) {
    session.transport().receive(rs.nextFrame);
    session.transport().receive(rs.followingFrame);
}

bool askFirstBlocksWith(Statement& stmt, ResultSet& rs, const std::function<void()>& sendSchema,
                        const std::function<void()>& readSchemaReply) {
    connection::Session& session = *stmt.conn->session;
    // The schema's request and the first block's wait for the second block's.
    if (!session.holdNextRequests(2)) return false;
    sendSchema();
    rs.nextBlockRows = firstBlockRows(*stmt.conn);
    // A server answers the FETCH_NEXT requests of one operation with
    // consecutive blocks, in order: the second is the block the first's
    // reader would ask for next, and mostly the empty one that ends the answer.
    session.client().send_FetchResults(blockRequest(rs));
    session.client().send_FetchResults(blockRequest(rs));
    try {
        readSchemaReply();
    } catch (...) {
        // The blocks' replies come all the same: unless the connection
        // failed, they are read past, so the next reply read is the next
        // request's.
        if (!session.transport().dead()) receiveFirstBlocks(session, rs);
        throw;
    }
    receiveFirstBlocks(session, rs);
    rs.taken(connection::failureOf([&] { rs.arrived(); }));
    return true;
}

bool blockAheadEndsWithin(Connection& conn, std::chrono::milliseconds wait) {
    return !conn.session || conn.session->replyAheadEndsWithin(wait);
}

int fetchBlock(Statement& stmt, ResultSet& target, bool keepRows) {
    ResultSet* source = stmt.ird.resultSet.get();
    // Every fetch after the connection died says so (08S01), not only the
    // first, and so does every fetch of a block in a child process (fork).
    if (source != nullptr && !source->local && stmt.conn != nullptr &&
        (stmt.conn->connectionLost || inheritedAcrossFork(*stmt.conn))) {
        postNoConnection(stmt);
        return -1;
    }
    if (source == nullptr || source->local || !source->operationOpen || stmt.conn == nullptr ||
        !hasLiveSession(*stmt.conn)) {
        postDiag(stmt.diag, SqlState::InvalidCursorState, -1, "No open server result");
        return -1;
    }
    if (source->serverAtEnd) return 0;
    ResultSet answer;  // only for a block whose rows are kept as text
    ResultSet& into = keepRows ? answer : target;
    if (keepRows) answer.columns = source->columns;
    FetchReply reply;
    if (source->nextBlockRows <= 0) source->nextBlockRows = firstBlockRows(*stmt.conn);
    if (!requestBlock(stmt, *source, into, reply)) return -1;
    std::string problem;
    if (!setBlock(into, problem)) {
        postDiag(stmt.diag, SqlState::GeneralError, -1, "Malformed block: %s", problem.c_str());
        return -1;
    }
    const int32_t fixedRows = stmt.conn->settings.rowsPerBlock;
    source->nextBlockRows = fixedRows > 0
                                ? fixedRows
                                : nextBlockRows(source->nextBlockRows, into.blockRowCount, into.frame.size());
    const auto rows = static_cast<int>(into.blockRowCount);
    logPrint(LOG_DEBUG, "fetchRecords : rowNum : %d", rows);
    // Servers that never set hasMoreRows send false throughout; only one that
    // has said true is believed when it says false.
    if (reply.hasMoreRows) source->serverSetsMoreRows = true;
    if (rows == 0 || (source->serverSetsMoreRows && !reply.hasMoreRows)) source->serverAtEnd = true;
    if (!keepRows && !source->serverAtEnd) askAhead(stmt, *source);
    if (keepRows) appendAsText(answer, target);
    return rows;
}

SQLRETURN fetchRowset(Statement& stmt) { return fetchAs(stmt, SQL_FETCH_NEXT, 0, SQL_API_SQLFETCH); }

SQLRETURN fetchScroll(Statement& stmt, SQLSMALLINT orientation, SQLLEN offset) {
    return fetchAs(stmt, orientation, offset, SQL_API_SQLFETCHSCROLL);
}

SQLRETURN fetchAs(Statement& stmt, SQLSMALLINT orientation, SQLLEN offset, int function) {
    const WaitingCall waiting(stmt);
    if (cancelledWhileAsync(stmt)) return SQL_ERROR;
    ResultSet* rs = stmt.ird.resultSet.get();
    if (rs == nullptr) {
        postDiag(stmt.diag, SqlState::FunctionSequenceError, -1, "no resultset");
        return SQL_ERROR;
    }
    // A forward-only cursor reads the server's result once, in order; no
    // cursor has bookmarks.
    if (!isScrollMove(orientation) || (!rs->scrollable && orientation != SQL_FETCH_NEXT)) {
        postDiag(stmt.diag, SqlState::FetchTypeOutOfRange, -1, "Fetch type out of range");
        return SQL_ERROR;
    }
    if (blockStillComing(stmt, *rs)) return stillExecuting(stmt, function);
    // Only a function that answered SQL_STILL_EXECUTING has one to clear: no
    // barrier on the fetch of every row.
    if (stmt.asyncFunction.load(std::memory_order_relaxed) != 0) stmt.asyncFunction = 0;
    const SQLULEN rowsetSize = stmt.ard.arraySize != 0 ? stmt.ard.arraySize : 1;
    SQLULEN* fetched = stmt.ird.rowsProcessedPtr;
    clearRowsetOutputs(fetched, stmt.ird.arrayStatusPtr, rowsetSize);
    const RowsetOutcome outcome = rs->scrollable ? scrollRowset(stmt, *rs, orientation, offset, rowsetSize)
                                                 : deliverRowset(stmt, *rs, rowsetSize);
    if (outcome.blockFailed && outcome.rows == 0) return SQL_ERROR;
    if (fetched != nullptr) *fetched = outcome.rows;
    if (outcome.rows == 0) {
        // Only here: a rowset that ran out part-way is a plain success, and a
        // warning posted with it would make it SQL_SUCCESS_WITH_INFO.
        postDiag(stmt.diag, SqlState::GeneralWarning, -1, "SQLFetch - no data");
        logPrint(LOG_INFO, "Last row of current query has been fetched");
        return SQL_NO_DATA;
    }
    if (outcome.failed == outcome.rows) return SQL_ERROR;
    return outcome.warned ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}

SQLRETURN extendedFetch(Statement& stmt, SQLSMALLINT orientation, SQLLEN offset, SQLULEN* rowCount,
                        SQLUSMALLINT* rowStatus) {
    // The statement's own buffers and rowset size are lent out for the call,
    // and come back whatever happens: SQLExtendedFetch's rowset is
    // SQL_ROWSET_SIZE rows (its status array holds as many), not the ARD's.
    struct Lent {
        Descriptor& ird;
        Descriptor& ard;
        SQLULEN* fetched;
        SQLUSMALLINT* status;
        uint32_t arraySize;
        ~Lent() {
            ird.rowsProcessedPtr = fetched;
            ird.arrayStatusPtr = status;
            ard.arraySize = arraySize;
        }
    } lent{stmt.ird, stmt.ard, stmt.ird.rowsProcessedPtr, stmt.ird.arrayStatusPtr, stmt.ard.arraySize};
    stmt.ird.rowsProcessedPtr = rowCount;
    stmt.ird.arrayStatusPtr = rowStatus;
    stmt.ard.arraySize = static_cast<uint32_t>(std::max(stmt.rowsetSize, 1));
    return fetchAs(stmt, orientation, offset, SQL_API_SQLEXTENDEDFETCH);
}

SQLRETURN getResultColumnCount(Statement& stmt, SQLSMALLINT* count) {
    logPrint(LOG_DEBUG, "SQLNumResultCols called");
    if (count != nullptr) *count = 0;
    if (!describeBeforeExecution(stmt)) {
        // A prepared statement that is no query has no columns.
        if (stmt.prepared == 1 && stmt.diag.records.empty()) return SQL_SUCCESS;
        if (stmt.diag.records.empty())
            postDiag(stmt.diag, SqlState::FunctionSequenceError, -1, "no resultset");
        return SQL_ERROR;
    }
    const auto columns = static_cast<SQLSMALLINT>(stmt.ird.resultSet->columns.size());
    if (count != nullptr) *count = columns;
    logPrint(LOG_DEBUG, "SQLNumResultCols called returned: %d", columns);
    return SQL_SUCCESS;
}

SQLRETURN getRowCount(Statement& stmt, SQLLEN* count) {
    logPrint(LOG_DEBUG, "SQLRowCount called");
    if (count != nullptr) *count = static_cast<SQLLEN>(stmt.rowCount);
    logPrint(LOG_DEBUG, "SQLRowCount returned: %lld", static_cast<long long>(stmt.rowCount));
    return SQL_SUCCESS;
}

}  // namespace plexor::statement
