#pragma once
// The static cursor: a result that keeps every block it has read, so that
// SQLFetchScroll can return to any row, and ODBC's rules for where each
// fetch orientation puts the rowset.
#include <sql.h>

#include <cstdint>
#include <functional>

#include "statement/result_set.h"

namespace plexor::statement {

// Rows the result holds so far: every row of a local result, every row of
// the blocks a static server result has read.
int64_t rowsRead(const ResultSet& rs);

// Makes the block that holds row (0-based, below rowsRead) the current
// one, so that cellValue reads it at row - rs.blockFirstRow.
void showBlockOf(ResultSet& rs, int64_t row);

// Before a static server result reads its next block: the current block goes
// back among the kept ones, so that the next is read into other memory.
void putBackBlock(ResultSet& rs);

// After a static server result has read a block with rows into frame and
// blockColumns: the block is kept as the last one, and is the current one.
// A kept block is held at about its size on the wire: while it is not the
// current one, its String and Binary columns keep only where their first
// value sits, and their index is made again when it is shown.
void keepBlock(ResultSet& rs);

// Whether the block just read into frame still fits, with the blocks kept,
// in limitBytes.
bool blockFits(const ResultSet& rs, int64_t limitBytes);

// Lets go of the block just read, which is not kept: the result holds no
// current block until one is shown.
void dropReadBlock(ResultSet& rs);

// Answers the rows a result holds once it has read on until it holds n rows
// or has no more; reading may fail, which its caller notes.
using RowsUpTo = std::function<int64_t(int64_t n)>;

// Where a fetch puts the rowset, and whether it went back further than the
// first row allows, starting the rowset at row 1 instead (01S06).
struct ScrollMove {
    CursorPosition to;
    bool clippedAtStart = false;
};

// ODBC's cursor positioning rules: the move of orientation (SQL_FETCH_NEXT,
// _PRIOR, _FIRST, _LAST, _ABSOLUTE or _RELATIVE) with offset from at, for a
// rowset of rowsetSize rows after one of previousRowsetSize. The result is
// read only as far as the move needs to know.
ScrollMove scrollTo(SQLSMALLINT orientation, int64_t offset, const CursorPosition& at,
                          int64_t rowsetSize, int64_t previousRowsetSize, const RowsUpTo& rowsUpTo);

}  // namespace plexor::statement
