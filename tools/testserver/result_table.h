#pragma once
// A result as the test server holds it before it goes on the wire: typed
// columns and text cells (nullopt is NULL). The wire encoder turns each cell
// into the TColumn kind Hive uses for the column's type.
#include <optional>
#include <string>
#include <vector>

#include "TCLIService_types.h"

namespace testserver {

namespace hive = apache::hive::service::rpc::thrift;

struct ResultColumn {
    std::string name;
    hive::TTypeId::type type = hive::TTypeId::STRING_TYPE;
    int precision = 0;  // DECIMAL
    int scale = 0;      // DECIMAL
    int maxLength = 0;  // VARCHAR, CHAR
};

using Cell = std::optional<std::string>;

struct ResultTable {
    std::vector<ResultColumn> columns;
    std::vector<std::vector<Cell>> rows;
};

}  // namespace testserver
