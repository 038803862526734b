/*
 * Checks how readItems splits a report descriptor into items: where each starts, its type, tag,
 * data and collection depth, and where the end of the bytes cuts one off. A table covers short,
 * long and cut items; two plain tests cover the decoded fields and the sign of the data.
 */
#include "platform/hid/descriptor/descriptor_items.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "board/dorlit_board.h"

namespace hid::descriptor {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct ItemsCase {
    std::string name;
    Bytes descriptor;
    std::vector<std::size_t> offsets;  // of every item read
    // Start of the item that the end cuts, which is then missing from `offsets`; empty when the
    // last item is whole.
    std::optional<std::size_t> cutOffAt;
};

class ItemReaderTest : public testing::TestWithParam<ItemsCase> {};

TEST_P(ItemReaderTest, FindsEveryItemAndWhereTheEndCutsOne) {
    const ItemsCase& c = GetParam();
    const ItemScan scan = readItems(c.descriptor);
    std::vector<std::size_t> offsets;
    for (const Item& item : scan.items) {
        offsets.push_back(item.offset);
    }
    EXPECT_EQ(offsets, c.offsets);
    EXPECT_EQ(scan.cutOffAt, c.cutOffAt);
}

// The size code 3 in a prefix such as 0x27 stands for four data bytes, not three. A long item
// takes three bytes, prefix, data size and tag, plus its data: with size 2 it fills offsets 0 to
// 4, and the next item starts at 5.
INSTANTIATE_TEST_SUITE_P(
    ShortLongAndCut, ItemReaderTest,
    testing::Values(ItemsCase{"Empty", {}, {}, std::nullopt},
                    ItemsCase{"DataSizesZeroOneTwoFour",
                              {0xC0, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x27, 1, 2, 3, 4},
                              {0, 1, 3, 6},
                              std::nullopt},
                    ItemsCase{
                        "LongItemSkippedWhole", {0xFE, 0x02, 0xF0, 0xAA, 0xBB, 0xC0}, {0, 5}, {}},
                    ItemsCase{"CutInsideShortData", {0x09, 0x01, 0x26, 0xFF}, {0}, 2},
                    ItemsCase{"CutInsideFourByteData", {0x27, 0x01, 0x02, 0x03}, {}, 0},
                    ItemsCase{"CutLongItemHeader", {0xFE, 0x05}, {}, 0},
                    ItemsCase{"CutLongItemData", {0xC0, 0xFE, 0x05, 0xF0, 0xAA}, {0}, 1}),
    [](const testing::TestParamInfo<ItemsCase>& param) { return param.param.name; });

// Shares its name with the table's suite without a clash, as the table's tests run under the
// prefix ShortLongAndCut.
TEST(ItemReaderTest, ReadsTypeTagDataAndNesting) {
    const ItemScan scan = readItems(board::reportDescriptor());
    ASSERT_EQ(scan.items.size(), 12u);
    const Item& page = scan.items[0];
    EXPECT_EQ(page.type, ItemType::Global);
    EXPECT_EQ(page.tag, global_tag::UsagePage);
    EXPECT_EQ(page.dataSize, 2);
    // Data is little-endian: the bytes 0x00 0xFF give 0xFF00.
    EXPECT_EQ(page.data, 0xFF00u);
    EXPECT_EQ(page.length, 3u);
    // Collection at depth 0, its contents at 1, End Collection back at 0.
    EXPECT_EQ(scan.items[2].depth, 0);
    EXPECT_EQ(scan.items[3].depth, 1);
    EXPECT_EQ(scan.items[11].depth, 0);
    EXPECT_EQ(scan.items[11].tag, main_tag::EndCollection);
}

TEST(ItemReaderTest, SignedDataFollowsTheItemSize) {
    struct SignCase {
        Bytes bytes;
        std::int32_t value;
    };
    const std::vector<SignCase> cases = {
        {{0x25, 0xFF}, -1},
        {{0x26, 0xFF, 0x00}, 255},
        {{0x26, 0x00, 0x80}, -32768},
        {{0x27, 0xFF, 0xFF, 0x00, 0x00}, 65535},
        {{0x27, 0xFF, 0xFF, 0xFF, 0xFF}, -1},
        {{0x24}, 0},
    };
    for (const SignCase& c : cases) {
        const ItemScan scan = readItems(c.bytes);
        ASSERT_EQ(scan.items.size(), 1u);
        EXPECT_EQ(scan.items[0].signedData(), c.value) << testing::PrintToString(c.bytes);
    }
}

}  // namespace
}  // namespace hid::descriptor
