#include <gtest/gtest.h>

#include "catalog.h"
#include "listing.h"

namespace testserver {
namespace {

TEST(ListingCommand, OrdinarySqlIsNotAListingCommand) {
    ResultTable table;
    EXPECT_FALSE(answerListingCommand("select 1", *emptyCatalog(), nullptr, table));
}

}  // namespace
}  // namespace testserver
