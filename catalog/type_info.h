#pragma once
// SQLGetTypeInfo: the server's data types as the type table lists them.
#include <sql.h>

#include <set>
#include <string>

#include "catalog/catalog_results.h"
#include "driver/server_types.h"

namespace plexor::catalog {

// The rows dataType selects: every listed type for SQL_ALL_TYPES, ordered by
// DATA_TYPE and then by how closely the type maps; the types described as
// dataType for a single type (none for a type the server does not have).
// COLUMN_SIZE follows the result description, with lengths for the types
// whose length has no bound of its own.
void answerTypeInfo(SQLSMALLINT dataType, const driver::DefaultLengths& lengths, CatalogTable& out);

// Answers on the statement; offered, when given, keeps only the rows of the
// types it names (TYPE_NAME).
SQLRETURN getTypeInfo(driver::Statement& stmt, SQLSMALLINT dataType,
                      const std::set<std::string>* offered = nullptr);

}  // namespace plexor::catalog
