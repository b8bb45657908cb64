#include "listing.h"

#include "catalog.h"

namespace testserver {

bool answerListingCommand(const std::string& statement, const Catalog& catalog, sqlite3* db,
                          ResultTable& table) {
    return false;
}

}  // namespace testserver
