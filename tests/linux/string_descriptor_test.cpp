/*
 * Feeds raw USB string descriptors, whole, cut short and malformed, to decodeStringDescriptor and
 * checks the UTF-16 text it leaves in a bounded buffer. Small builders make a correct descriptor
 * and then spoil its length or add bytes; each table row pairs such bytes with a buffer size and
 * the expected text, or nullopt for a refusal.
 */
#include "platform/hid/linux/string_descriptor.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace hid::hidraw {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A string descriptor with a correct bLength for `text`.
Bytes descriptorOf(std::u16string_view text) {
    // bLength counts the two header bytes and two bytes per unit: 14 for the six units of Dorlit.
    // 126 units give 254; one more would give 256, which wraps to 0 in a byte.
    Bytes raw = {static_cast<std::uint8_t>(2 + 2 * text.size()), 0x03};
    for (char16_t unit : text) {
        // Low byte first, as USB sends it: 0x0409 becomes 09 04.
        raw.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        raw.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return raw;
}

// Changes only the stated length, not the bytes present; raw must not be empty.
Bytes withLength(Bytes raw, std::uint8_t bLength) {
    raw[0] = bLength;
    return raw;
}

// Leaves bLength as it is, so the added bytes count only if the length already covers them.
Bytes withExtra(Bytes raw, Bytes extra) {
    raw.insert(raw.end(), extra.begin(), extra.end());
    return raw;
}

struct StringCase {
    std::string name;
    Bytes raw;
    std::size_t outSize;
    std::optional<std::u16string> expected;  // nullopt: no string descriptor
};

constexpr char16_t kUntouched = 0xFFFF;

class StringDescriptorTest : public testing::TestWithParam<StringCase> {};

TEST_P(StringDescriptorTest, DecodesWithinBounds) {
    const StringCase& c = GetParam();
    // One unit past the span shows whether the decoder writes beyond what it was given.
    std::vector<char16_t> storage(c.outSize + 1, kUntouched);
    const auto count = decodeStringDescriptor(c.raw, std::span(storage).first(c.outSize));

    ASSERT_EQ(count.has_value(), c.expected.has_value());
    if (!count) {
        // A refusal must leave the buffer as it was, without even a NUL.
        EXPECT_EQ(storage, std::vector<char16_t>(c.outSize + 1, kUntouched));
        return;
    }
    ASSERT_EQ(*count, c.expected->size());
    EXPECT_EQ(std::u16string(storage.data(), *count), *c.expected);
    // Text that fills the buffer gets no NUL, so callers must go by the count.
    if (*count < c.outSize) {
        EXPECT_EQ(storage[*count], u'\0') << "NUL after text shorter than the buffer";
    }
    EXPECT_EQ(storage[c.outSize], kUntouched);
}

const std::u16string kSmile = u"\U0001F600";  // one surrogate pair

// The shorter of bLength and the received size counts: 0x20 with 6 bytes received gives (6 - 2) /
// 2 = 2 units. Length 15 gives 6 units and an ignored odd byte. PairNotSplitWhenCut has three
// units for two places; the second would be half a pair, so only A is kept.
INSTANTIATE_TEST_SUITE_P(
    DeviceDescriptors, StringDescriptorTest,
    testing::Values(
        StringCase{"Plain", descriptorOf(u"Dorlit"), 254, u"Dorlit"},
        StringCase{"OddLengthDropsLastByte",
                   withExtra(withLength(descriptorOf(u"Dorlit"), 15), {0x41}), 254, u"Dorlit"},
        StringCase{"LengthBeyondReceivedBytes", withLength(descriptorOf(u"Do"), 0x20), 254, u"Do"},
        StringCase{"LengthShorterThanReceivedBytes", withLength(descriptorOf(u"Dorlit"), 6), 254,
                   u"Do"},
        StringCase{"HeaderOnlyIsEmptyText", descriptorOf(u""), 254, u""},
        StringCase{"ZeroLengthIsNoDescriptor", withLength(descriptorOf(u"Do"), 0), 254,
                   std::nullopt},
        StringCase{"LengthOneIsNoDescriptor", withLength(descriptorOf(u"Do"), 1), 254,
                   std::nullopt},
        StringCase{"SingleByteIsNoDescriptor", {0x02}, 254, std::nullopt},
        StringCase{"NothingReceived", {}, 254, std::nullopt},
        StringCase{"OtherDescriptorType", {0x04, 0x02, 0x41, 0x00}, 254, std::nullopt},
        StringCase{"SurrogatePairKept", descriptorOf(u"A" + kSmile), 254, u"A" + kSmile},
        StringCase{"PairNotSplitWhenCut", descriptorOf(u"A" + kSmile), 2, u"A"},
        StringCase{"LoneSurrogatePassedOn", descriptorOf(u"A\xDC00"), 254, u"A\xDC00"},
        StringCase{"CutToBufferWithoutNul", descriptorOf(u"Dorlit"), 3, u"Dor"},
        StringCase{"FillsBufferExactly", descriptorOf(u"Dor"), 3, u"Dor"},
        StringCase{"LanguageList", {0x04, 0x03, 0x09, 0x04}, 254, u"\x0409"},
        StringCase{"TwoLanguages", {0x06, 0x03, 0x09, 0x04, 0x07, 0x04}, 254, u"\x0409\x0407"},
        StringCase{"LongestDescriptor", descriptorOf(std::u16string(126, u'x')), 254,
                   std::u16string(126, u'x')}),
    [](const testing::TestParamInfo<StringCase>& param) { return param.param.name; });

}  // namespace
}  // namespace hid::hidraw
