// What `dorlit-ctl devices` tells a device by: the usage of each top-level collection.
#include <gtest/gtest.h>

#include "board/dorlit_board.h"
#include "platform/hid/descriptor/top_level_collections.h"
#include "tests/descriptor/descriptor_fixtures.h"

namespace {

using hid::descriptor::CollectionUsage;
using hid::descriptor::readItems;
using hid::descriptor::topLevelCollections;
using Bytes = std::vector<std::uint8_t>;

// Usage and usage page live differently long. A Main item uses up the usages before it, while the
// page stays until it is changed or popped. In the spent-usage row the second collection therefore
// comes out as page 0x01 with usage 0, the value for a collection that has no usage of its own.
TEST(TopLevelCollections, EachTopLevelCollectionByItsUsage) {
    struct Case {
        const char* what;
        Bytes descriptor;
        std::vector<CollectionUsage> collections;
    };
    // In the four-byte row the data reads 0x000D0001, so page 0x0D comes from the usage itself and
    // no Usage Page item is needed.
    const Case cases[] = {
        {"keyboard", descriptor_fixtures::kKeyboard, {{0x01, 0x06}}},
        // The inner Physical collection of the mouse is no top-level one.
        {"mouse and consumer keys",
         descriptor_fixtures::kMouseWithIds,
         {{0x01, 0x02}, {0x0C, 0x01}}},
        {"the board", board::reportDescriptor(), {{0xFF00, 0x01}}},
        {"four-byte usage names its page",
         {0x0B, 0x01, 0x00, 0x0D, 0x00, 0xA1, 0x01, 0xC0},
         {{0x0D, 0x01}}},
        {"the first usage counts",
         {0x05, 0x01, 0x09, 0x02, 0x09, 0x04, 0xA1, 0x01, 0xC0},
         {{0x01, 0x02}}},
        {"a usage before an earlier Main item is spent",
         {0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x09, 0x30, 0x81, 0x02, 0xC0, 0xA1, 0x01, 0xC0},
         {{0x01, 0x02}, {0x01, 0x00}}},
        {"Pop brings the page back",
         {0x05, 0x01, 0xA4, 0x05, 0x0C, 0xB4, 0x09, 0x05, 0xA1, 0x01, 0xC0},
         {{0x01, 0x05}}},
        {"no collection", {0x05, 0x01, 0x09, 0x02}, {}},
        {"empty", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Compares whole lists, so the order of the collections and any extra one count as well.
        EXPECT_EQ(topLevelCollections(readItems(c.descriptor)), c.collections);
    }
}

}  // namespace
