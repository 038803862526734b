/*
 * Checks the English text and the short keys made from descriptor items. Raw bytes go through
 * readItems first, so the item texts are tested on items as the parser delivers them, while the
 * flag texts are made straight from a bit mask. Both tests compare whole strings, so wording,
 * order and punctuation all count.
 */
#include "platform/hid/descriptor/item_names.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/hid/descriptor/report_layout.h"

namespace hid::descriptor {
namespace {

TEST(ItemNamesTest, EveryItemKindHasAMeaning) {
    struct MeaningCase {
        std::vector<std::uint8_t> bytes;
        std::uint16_t page;
        std::string meaning;
    };
    // The first row's four data bytes read 0x000C0238: the upper half is a usage page of its own
    // and wins over the page 0x01 passed in. Unit Exponent is a signed nibble, so 0x0D is 13 - 16
    // = -3. In 0x62, the bits 0x02, 0x20 and 0x40 give Variable, No Preferred State and Null
    // State.
    const std::vector<MeaningCase> cases = {
        {{0x0B, 0x38, 0x02, 0x0C, 0x00}, 0x01, "Usage (Consumer: AC Pan)"},
        {{0x55, 0x0D}, 0, "Unit Exponent (-3)"},
        {{0x66, 0x01, 0x10}, 0, "Unit (0x1001)"},
        {{0xA1, 0x85}, 0, "Collection (Vendor-defined 0x85)"},
        {{0xA1, 0x07}, 0, "Collection (Reserved 0x07)"},
        {{0xB1, 0x62}, 0, "Feature (Data, Variable, Absolute, No Preferred State, Null State)"},
        {{0xA9, 0x01}, 0, "Delimiter (Open)"},
        {{0xFE, 0x01, 0xF0, 0x00}, 0, "Long item (tag 0xF0, 1 bytes)"},
        {{0xD0}, 0, "Reserved Main item 0xD"},
        {{0x0C}, 0, "Reserved item type, tag 0x0"},
    };
    for (const MeaningCase& c : cases) {
        const auto scan = readItems(c.bytes);
        // Stops here on a wrong count, since items[0] below needs an item to exist.
        ASSERT_EQ(scan.items.size(), 1u);
        EXPECT_EQ(itemMeaning(scan.items[0], c.page), c.meaning);
    }
}

// The words and the keys name the same bits: the first three either way in the words, only
// where set in the keys.
TEST(ItemNamesTest, MainFlagsAsWordsAndKeys) {
    struct FlagsCase {
        std::uint32_t flags;
        std::string words;
        std::vector<std::string_view> keys;
    };
    // With no bit set the words still name three defaults, while the key list is empty.
    const FlagsCase cases[] = {
        {0, "Data, Array, Absolute", {}},
        {main_flag::Constant | main_flag::Variable | main_flag::Relative,
         "Constant, Variable, Relative",
         {"constant", "variable", "relative"}},
        {main_flag::Wrap | main_flag::NonLinear | main_flag::NoPreferred | main_flag::NullState |
             main_flag::Volatile | main_flag::BufferedBytes,
         "Data, Array, Absolute, Wrap, Non Linear, No Preferred State, Null State, Volatile, "
         "Buffered Bytes",
         {"wrap", "nonlinear", "no_preferred", "null_state", "volatile", "buffered_bytes"}},
    };
    for (const FlagsCase& c : cases) {
        EXPECT_EQ(mainFlagsText(c.flags), c.words);
        EXPECT_EQ(mainFlagKeys(c.flags), c.keys) << c.words;
    }
}

}  // namespace
}  // namespace hid::descriptor
