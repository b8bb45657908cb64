#pragma once
// Reading rows: blocks from the server, rowsets into the application.
#include <sql.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "driver/handles.h"
#include "statement/result_set.h"

namespace plexor::statement {

// Blocks by size: the first block is small, so the first row comes fast;
// later blocks ask for as many rows as fill about kBlockTargetBytes at the
// bytes per row of the block before, growing at most fourfold a block.
// 1 MB, as measured (bench/fetch_bench, 1M rows of the mix shape): blocks of
// 12 MB or 4 MB read no faster and hold two frames of that size (41.6 and
// 23.2 MB peak against 15.8), and 1 MB is as fast as 2 MB with less memory.
constexpr int32_t kFirstBlockRows = 64;
constexpr size_t kBlockTargetBytes = 1u * 1024 * 1024;
constexpr int32_t kMaxBlockRows = 1000000;

// The rows to ask for next, after asking for asked rows (0: nothing asked
// yet) and receiving rows in a frame of frameBytes.
int32_t nextBlockRows(int32_t asked, int64_t rows, size_t frameBytes);

// Fetches the next block of the statement's attached server result.
// keepRows false: the block becomes target's current block (SQLFetch).
// keepRows true: its rows are appended to target's rows as text cells, for a
// caller that reads a whole (small) answer, such as the catalog functions.
// Returns the number of rows in the block (0 at the end of the result), or -1
// with a diagnostic on the statement.
int fetchBlock(driver::Statement& stmt, ResultSet& target, bool keepRows);

// The rows the first FetchResults of a result on conn asks for.
int32_t firstBlockRows(const driver::Connection& conn);

// With the connection's request lock held, over a transport that sends
// requests together (Session::holdNextRequests): sends rs's
// GetResultSetMetadata request (sendSchema) and the FetchResults of rs's
// first two blocks in one write, reads the schema's reply with
// readSchemaReply and then the blocks', kept whole (rs.nextFrame, decoded
// there, and rs.followingFrame), for the first two fetchBlock calls to take
// as blocks read ahead; true. False, with nothing sent, where requests go
// alone.
bool askFirstBlocksWith(driver::Statement& stmt, ResultSet& rs, const std::function<void()>& sendSchema,
                        const std::function<void()>& readSchemaReply);

// With the connection's request lock held: whether the block asked for
// ahead, if one is in flight, has come in or does within wait.
bool blockAheadEndsWithin(driver::Connection& conn, std::chrono::milliseconds wait);

// SQLFetch's body: the next rowset into the bound columns.
SQLRETURN fetchRowset(driver::Statement& stmt);
// SQLFetchScroll's body: the rowset orientation and offset ask for; a
// forward-only cursor moves only to the next one (HY106 otherwise).
SQLRETURN fetchScroll(driver::Statement& stmt, SQLSMALLINT orientation, SQLLEN offset);
// The move for function (SQL_API_SQLFETCH, ...): with asynchronous execution
// on, a forward-only result answers SQL_STILL_EXECUTING while the block the
// rowset starts in is still being read ahead, and the rowset once it has come.
SQLRETURN fetchAs(driver::Statement& stmt, SQLSMALLINT orientation, SQLLEN offset, int function);
// SQLExtendedFetch's body (ODBC 2 applications; PHP's odbc extension): the
// same move, with the row count and the row statuses going to the buffers
// passed instead of those of SQL_ATTR_ROWS_FETCHED_PTR and SQL_ATTR_ROW_STATUS_PTR.
SQLRETURN extendedFetch(driver::Statement& stmt, SQLSMALLINT orientation, SQLLEN offset, SQLULEN* rowCount,
                        SQLUSMALLINT* rowStatus);
SQLRETURN getResultColumnCount(driver::Statement& stmt, SQLSMALLINT* count);
// The rows of the block at hand (0 right after execution).
SQLRETURN getRowCount(driver::Statement& stmt, SQLLEN* count);

}  // namespace plexor::statement
