#pragma once
// SQLColumns through the server's "desc" command, and the catalog functions
// the server keeps nothing for.
#include <sql.h>

#include <functional>
#include <string>

#include "catalog/catalog_results.h"
#include "driver/server_types.h"

namespace plexor::catalog {

struct ColumnsArgs {
    NameArg catalog;  // patterns, or identifiers when metadataId is set
    NameArg schema;
    NameArg table;
    NameArg column;
    SQLSMALLINT lengths[4] = {};
    bool metadataId = false;
    // The sizes a result column of a type without its own takes; SQLColumns
    // answers what a result set would describe.
    driver::DefaultLengths columnLengths;
};

// The "desc" command for a table: the table alone without a schema, else the
// quoted schema parts and the quoted table name.
std::string descCommand(const std::string& schema, const std::string& table);

// One SQLColumns row for a column the "desc" answer row describes (name,
// type text, comment), at ordinal (from 1) in its table.
CatalogRow columnRow(const std::string& catalog, const std::string& schema, const std::string& table,
                     const AnswerRow& described, int ordinal, const driver::DefaultLengths& lengths);

enum class ColumnsOutcome { Described, Failed };

// Describes the tables the arguments name (one "desc", or one per table the
// table listing matches) into out, keeping the columns the column argument
// matches. Failed: the one table named could not be described.
ColumnsOutcome answerColumns(const CatalogCommandRunner& run, const std::string& warehouse,
                             const ColumnsArgs& args, CatalogTable& out);

SQLRETURN catalogColumns(driver::Statement& stmt, const ColumnsArgs& args, const CatalogCommandRunner& run);
// The same with the rows answer builds.
using ColumnsAnswer = std::function<ColumnsOutcome(CatalogTable& out)>;
SQLRETURN answerColumnsCall(driver::Statement& stmt, const ColumnsArgs& args, const ColumnsAnswer& answer);
// The answer of a catalog function the server keeps nothing for (keys,
// indexes, special columns, procedures, privileges): its columns, no rows.
SQLRETURN attachEmptyAnswer(driver::Statement& stmt, const CatalogLayout& layout);

}  // namespace plexor::catalog
