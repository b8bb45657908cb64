#include <gtest/gtest.h>

#include "catalog.h"
#include "listing.h"

namespace testserver {
namespace {

TEST(RestLookup, StartsOnAFreePortAndStops) {
    RestLookupServer server(RestOptions{}, emptyCatalog());
    EXPECT_GT(server.start(), 0);
    server.stop();
}

}  // namespace
}  // namespace testserver
