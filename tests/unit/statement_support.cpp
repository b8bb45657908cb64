#include "statement_support.h"

#include <cstring>

#include <gtest/gtest.h>

#include "driver/diag.h"

namespace stmt_test {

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
Typed typed(const Values& values, const std::string& nulls) {
    Typed column;
    column.values.assign(values.begin(), values.end());
    column.nulls = nulls;
    return column;
}

}  // namespace

hive::TColumn boolColumn(const std::vector<bool>& values, const std::string& nulls) {
    hive::TColumn c;
    c.__set_boolVal(typed<hive::TBoolColumn>(values, nulls));
    return c;
}
hive::TColumn byteColumn(const std::vector<int8_t>& values, const std::string& nulls) {
    hive::TColumn c;
    c.__set_byteVal(typed<hive::TByteColumn>(values, nulls));
    return c;
}
hive::TColumn i16Column(const std::vector<int16_t>& values, const std::string& nulls) {
    hive::TColumn c;
    c.__set_i16Val(typed<hive::TI16Column>(values, nulls));
    return c;
}
hive::TColumn i32Column(const std::vector<int32_t>& values, const std::string& nulls) {
    hive::TColumn c;
    c.__set_i32Val(typed<hive::TI32Column>(values, nulls));
    return c;
}
hive::TColumn i64Column(const std::vector<int64_t>& values, const std::string& nulls) {
    hive::TColumn c;
    c.__set_i64Val(typed<hive::TI64Column>(values, nulls));
    return c;
}
hive::TColumn doubleColumn(const std::vector<double>& values, const std::string& nulls) {
    hive::TColumn c;
    c.__set_doubleVal(typed<hive::TDoubleColumn>(values, nulls));
    return c;
}
hive::TColumn stringColumn(const std::vector<std::string>& values, const std::string& nulls) {
    hive::TColumn c;
    c.__set_stringVal(typed<hive::TStringColumn>(values, nulls));
    return c;
}
hive::TColumn binaryColumn(const std::vector<std::string>& values, const std::string& nulls) {
    hive::TColumn c;
    c.__set_binaryVal(typed<hive::TBinaryColumn>(values, nulls));
    return c;
}

hive::TRowSet rowSet(std::vector<hive::TColumn> columns) {
    hive::TRowSet rows;
    rows.__set_columns(std::move(columns));
    return rows;
}

ODBCColDesc columnOf(int sqlType, bool isSigned, const char* name) {
    ODBCColDesc column;
    column.sqlType = sqlType;
    column.isSigned = isSigned ? 1 : 0;
    column.name = name;
    return column;
}

std::unique_ptr<ODBCResultSet> serverResult(std::vector<ODBCColDesc> columns, hive::TRowSet block) {
    auto rs = std::make_unique<ODBCResultSet>();
    rs->local = false;
    rs->columns = std::move(columns);
    EXPECT_EQ(ODBCSetBlock(*rs, block), 0);
    return rs;
}

TestStmt::TestStmt() {
    stmt.ard.descType = kARD;
    stmt.ard.arraySize = 1;
    stmt.ird.descType = kIRD;
}

TestStmt::~TestStmt() {
    stmt.ard.items = nullptr;
    _SQLFreeStmtResult(stmt);
    _SQLFreeDiag(stmt.diag);
}

void TestStmt::attach(std::unique_ptr<ODBCResultSet> rs) { _SQLAttachStmtResult(stmt, std::move(rs)); }

void TestStmt::bind(ODBCDescItem& item, int column, SQLSMALLINT cType, void* data, SQLLEN length,
                    SQLLEN* indicator) {
    item.recNumber = static_cast<int16_t>(column);
    item.conciseType = cType;
    item.dataPtr = data;
    item.length = static_cast<int32_t>(length);
    item.octetLengthPtr = indicator;
    item.next = nullptr;
    ODBCDescItem** tail = &stmt.ard.items;
    while (*tail != nullptr) tail = &(*tail)->next;
    *tail = &item;
}

std::vector<Diag> diagnostics(const ODBCDiag& list) {
    std::vector<Diag> out;
    const size_t prefix = std::strlen(kDiagPrefix);
    for (const ODBCDiagRec* r = list.first; r != nullptr; r = r->next) {
        std::string message = r->message != nullptr ? r->message : "";
        if (message.compare(0, prefix, kDiagPrefix) == 0) message.erase(0, prefix);
        out.push_back({r->sqlState, message, r->rowNumber, r->columnNumber});
    }
    return out;
}

}  // namespace stmt_test
