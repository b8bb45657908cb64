#pragma once
// Result sets the catalog functions build themselves: their column layouts,
// their rows of text cells, and the way listing commands reach the server;
// also the application's name arguments and the texts read from answers.
//
// The enumeration code works on plain values (CatalogTable, AnswerRows) and
// talks to the server only through a CatalogCommandRunner, so it runs the
// same against the server and against a scripted runner.
#include <sql.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "driver/handles.h"

namespace plexor::statement {
struct ResultSet;
struct OperationRequest;
}

namespace plexor::catalog {

struct CatalogColumn {
    const char* name;
    SQLSMALLINT sqlType;
    int32_t length;  // what the description carries; cells are never cut to it
    bool nullable;
};

struct CatalogLayout {
    const CatalogColumn* columns;
    size_t count;
};

extern const CatalogLayout kTablesLayout;    // SQLTables: 5 columns
extern const CatalogLayout kColumnsLayout;   // SQLColumns: 18 columns
extern const CatalogLayout kTypeInfoLayout;  // SQLGetTypeInfo: 19 columns
// The functions whose answers the server has nothing for: ODBC's columns, no rows.
extern const CatalogLayout kPrimaryKeysLayout;       // 6 columns
extern const CatalogLayout kForeignKeysLayout;       // 14
extern const CatalogLayout kStatisticsLayout;        // 13
extern const CatalogLayout kSpecialColumnsLayout;    // 8
extern const CatalogLayout kProceduresLayout;        // 8
extern const CatalogLayout kProcedureColumnsLayout;  // 19
extern const CatalogLayout kTablePrivilegesLayout;   // 7
extern const CatalogLayout kColumnPrivilegesLayout;  // 8

// One row of cells in column order; an empty text reads as NULL.
using CatalogRow = std::vector<std::string>;

struct CatalogTable {
    explicit CatalogTable(const CatalogLayout& shape) : layout(shape) {}
    CatalogLayout layout;
    std::vector<CatalogRow> rows;
};

// A listing command's answer: the text of every cell, empty where the server
// sent NULL or a column that is not a string column.
using AnswerRow = std::vector<std::string>;
using AnswerRows = std::vector<AnswerRow>;

// Cell k of an answer row; empty when the row is shorter.
const std::string& answerCell(const AnswerRow& row, size_t k);

// Runs one listing command and appends its whole answer to answer. True on
// success, false on failure (rows read before a failed fetch stay in answer).
// fetchFailureLog is the DEBUG line for a failed fetch; an empty one asks for
// the generic form, which also logs the command first.
using CatalogCommandRunner =
    std::function<bool(const std::string& command, const std::string& fetchFailureLog, AnswerRows& answer)>;

// Runs one listing command on the statement's session and appends every row
// of its answer to answer. True, or false on failure.
bool runCatalogCommand(driver::Statement& stmt, const std::string& command, statement::ResultSet& answer);

// Runs a metadata call (GetTables, GetColumns, ...) on the statement's session
// through the ordinary execution and fetch path, and appends every row of its
// answer to rows. True, or false on failure (posted on the statement).
bool runMetadataCall(driver::Statement& stmt, const statement::OperationRequest& request, AnswerRows& rows);

// The runner that executes commands on the statement's server session.
CatalogCommandRunner statementCommandRunner(driver::Statement& stmt);

// Puts the rows in the order ODBC gives a function's answer: by the cells of
// the columns in key, in turn (byte order, NULL first); rows that agree keep
// their order. Both catalog sources answer in this one order.
void sortRows(CatalogTable& table, std::initializer_list<size_t> key);

// Replaces the statement's result with table, positioned before its first row.
SQLRETURN attachCatalogTable(driver::Statement& stmt, const CatalogTable& table);

// The statement's warehouse name, reported as TABLE_CAT.
std::string warehouseName(const driver::Statement& stmt);

// Application name arguments: an explicit length is honoured, SQL_NTS (or
// any negative length) reads to the terminator; null stays absent.
struct NameArg {
    bool present = false;
    std::string text;
};
NameArg nameArg(const SQLCHAR* name, SQLSMALLINT length);
NameArg nameArg(const SQLWCHAR* name, SQLSMALLINT length);
// Letter case of server texts (type names, kinds): ASCII letters only.
std::string lowerAscii(std::string text);
std::string upperAscii(std::string text);

// For log lines: the text, or "(null)".
const char* logText(const NameArg& name);

}  // namespace plexor::catalog
