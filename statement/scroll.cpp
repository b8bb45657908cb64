#include "statement/scroll.h"

#include <sqlext.h>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace plexor::statement {

namespace {

constexpr int64_t kEveryRow = std::numeric_limits<int64_t>::max();

bool holdsStrings(const BlockColumn& column) {
    return column.kind == ValueKind::String || column.kind == ValueKind::Binary;
}

// The string indexes of a block going back among the kept ones, into
// spares, where the next block shown finds their memory.
void setIndexesAside(std::vector<BlockColumn>& columns, std::vector<std::vector<uint32_t>>& spares) {
    if (spares.size() < columns.size()) spares.resize(columns.size());
    for (size_t c = 0; c < columns.size(); ++c) {
        BlockColumn& column = columns[c];
        if (!holdsStrings(column)) continue;
        column.firstString = column.strings.empty() ? 0 : column.strings[0];
        spares[c] = std::move(column.strings);
        column.strings = {};
    }
}

// The string indexes of a kept block being shown, made again by one walk over
// the lengths its frame holds (checked when it was decoded), in spare memory.
void remakeIndexes(std::vector<BlockColumn>& columns, std::vector<std::vector<uint32_t>>& spares) {
    if (spares.size() < columns.size()) spares.resize(columns.size());
    for (size_t c = 0; c < columns.size(); ++c) {
        BlockColumn& column = columns[c];
        if (!holdsStrings(column) || column.count == 0) continue;
        std::vector<uint32_t>& index = spares[c];
        index.resize(column.count);
        uint32_t at = column.firstString;
        for (uint32_t i = 0; i < column.count; ++i) {
            index[i] = at;
            at += 4 + wireInteger<uint32_t>(column.frame + at);
        }
        column.strings = std::move(index);
        index = {};
    }
}

// The current block back to its kept place, or a kept block lent out as the
// current one (what it lent holds the place meanwhile).
void swapShown(ResultSet& rs) {
    KeptBlock& kept = rs.keptBlocks[rs.shownBlock];
    rs.frame.swap(kept.frame);
    rs.blockColumns.swap(kept.columns);
}

// The current block back among the kept ones, without its string indexes.
void putBack(ResultSet& rs) {
    setIndexesAside(rs.blockColumns, rs.spareStringIndexes);
    swapShown(rs);
}

// What a block holds once kept: its frame and its column records.
int64_t heldBytes(const std::vector<uint8_t>& frame, const std::vector<BlockColumn>& columns) {
    return static_cast<int64_t>(frame.size() + columns.size() * sizeof(BlockColumn) + sizeof(KeptBlock));
}

// a + b, or kEveryRow beyond it (a row number past any result's end).
int64_t plus(int64_t a, int64_t b) {
    int64_t sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? kEveryRow : sum;
}

using Where = CursorPosition::Where;

// The moves of one fetch: each answers where the rowset goes.
struct Mover {
    int64_t rowsetSize;
    const RowsUpTo& rowsUpTo;

    // The rowset that starts at row first (1-based), or past the end when
    // the result has no such row.
    ScrollMove onRow(int64_t first) const {
        if (first >= 1 && rowsUpTo(first) >= first) return {{Where::OnRowset, first}};
        return {{Where::AfterEnd, 0}};
    }
    static ScrollMove beforeStart() { return {{Where::BeforeStart, 0}}; }
    static ScrollMove afterEnd() { return {{Where::AfterEnd, 0}}; }
    // A move back past row 1 that stops at row 1.
    ScrollMove clipped() const {
        ScrollMove move = onRow(1);
        move.clippedAtStart = move.to.where == Where::OnRowset;
        return move;
    }
    int64_t lastRow() const { return rowsUpTo(kEveryRow); }

    ScrollMove absolute(int64_t offset) const {
        if (offset == 0) return beforeStart();
        if (offset > 0) return onRow(offset);
        // Negative: counted back from the last row.
        const int64_t last = lastRow();
        if (offset >= -last) return onRow(last + offset + 1);
        return offset < -rowsetSize ? beforeStart() : clipped();
    }

    ScrollMove prior(const CursorPosition& at) const {
        if (at.where == Where::BeforeStart) return beforeStart();
        if (at.where == Where::AfterEnd) {
            const int64_t last = lastRow();
            return last < rowsetSize ? clipped() : onRow(last - rowsetSize + 1);
        }
        if (at.firstRow == 1) return beforeStart();
        return at.firstRow <= rowsetSize ? clipped() : onRow(at.firstRow - rowsetSize);
    }

    ScrollMove relative(const CursorPosition& at, int64_t offset) const {
        if ((at.where == Where::BeforeStart && offset > 0) || (at.where == Where::AfterEnd && offset < 0))
            return absolute(offset);
        if (at.where == Where::BeforeStart) return beforeStart();
        if (at.where == Where::AfterEnd) return afterEnd();
        if (offset < 0 && at.firstRow + offset < 1)
            return at.firstRow == 1 || offset < -rowsetSize ? beforeStart() : clipped();
        return onRow(plus(at.firstRow, offset));
    }
};

}  // namespace

int64_t rowsRead(const ResultSet& rs) {
    if (rs.local) return static_cast<int64_t>(rs.rows.size());
    return rs.keptBlocks.empty() ? 0 : rs.keptBlocks.back().firstRow + rs.keptBlocks.back().rows;
}

void showBlockOf(ResultSet& rs, int64_t row) {
    if (rs.local) return;
    const bool shown = rs.shownBlock < rs.keptBlocks.size();
    if (shown && row >= rs.blockFirstRow && row < rs.blockFirstRow + rs.blockRowCount) return;
    if (shown) putBack(rs);
    // The last block whose first row is at or before row.
    const auto after =
        std::upper_bound(rs.keptBlocks.begin(), rs.keptBlocks.end(), row,
                         [](int64_t r, const KeptBlock& block) { return r < block.firstRow; });
    rs.shownBlock = static_cast<size_t>(after - rs.keptBlocks.begin()) - 1;
    swapShown(rs);
    remakeIndexes(rs.blockColumns, rs.spareStringIndexes);
    rs.blockFirstRow = rs.keptBlocks[rs.shownBlock].firstRow;
    rs.blockRowCount = rs.keptBlocks[rs.shownBlock].rows;
}

void putBackBlock(ResultSet& rs) {
    if (rs.local || rs.shownBlock >= rs.keptBlocks.size()) return;
    putBack(rs);
    rs.shownBlock = rs.keptBlocks.size();
    rs.blockRowCount = 0;
}

void keepBlock(ResultSet& rs) {
    const int64_t firstRow = rowsRead(rs);
    rs.keptBytes += heldBytes(rs.frame, rs.blockColumns);
    KeptBlock& kept = rs.keptBlocks.emplace_back();
    kept.firstRow = firstRow;
    kept.rows = rs.blockRowCount;
    rs.shownBlock = rs.keptBlocks.size() - 1;
    rs.blockFirstRow = kept.firstRow;
}

bool blockFits(const ResultSet& rs, int64_t limitBytes) {
    return rs.keptBytes + heldBytes(rs.frame, rs.blockColumns) <= limitBytes;
}

void dropReadBlock(ResultSet& rs) {
    rs.frame = {};
    rs.blockColumns = {};
    rs.blockRowCount = 0;
}

ScrollMove scrollTo(SQLSMALLINT orientation, int64_t offset, const CursorPosition& at,
                          int64_t rowsetSize, int64_t previousRowsetSize, const RowsUpTo& rowsUpTo) {
    const Mover mover{rowsetSize, rowsUpTo};
    switch (orientation) {
        case SQL_FETCH_NEXT:
            if (at.where == Where::BeforeStart) return mover.onRow(1);
            if (at.where == Where::AfterEnd) return Mover::afterEnd();
            return mover.onRow(plus(at.firstRow, previousRowsetSize));
        case SQL_FETCH_PRIOR: return mover.prior(at);
        case SQL_FETCH_RELATIVE: return mover.relative(at, offset);
        case SQL_FETCH_ABSOLUTE: return mover.absolute(offset);
        case SQL_FETCH_FIRST: return mover.onRow(1);
        case SQL_FETCH_LAST: {
            const int64_t last = mover.lastRow();
            return mover.onRow(rowsetSize <= last ? last - rowsetSize + 1 : 1);
        }
        default: return Mover::afterEnd();
    }
}

}  // namespace plexor::statement
