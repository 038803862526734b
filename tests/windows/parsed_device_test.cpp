// HID.dll's parser stood in for by a table per device: the capabilities it lists and where it
// puts each usage when asked to set it. The rebuild from them must give the device's reports.
#include "platform/hid/windows/parsed_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/hid/descriptor/descriptor_reading.h"

namespace hid::windows {
namespace {

using namespace descriptor;

// Where the stand-in parser puts a usage: the bit for a variable one, the data byte of an
// array slot (which takes the usage's number).
struct UsagePlace {
    HIDP_REPORT_TYPE type;
    USAGE usage;
    // Counted from the first data byte, after the report ID byte: bit 16 is in report[3].
    unsigned bit;
    bool arraySlot;
};

// Nothing checks the counts in caps against the lists below, so a function that builds a device
// must keep the two in step.
struct FakeParser {
    HIDP_CAPS caps;
    std::vector<HIDP_LINK_COLLECTION_NODE> nodes;
    std::vector<std::pair<HIDP_REPORT_TYPE, HIDP_BUTTON_CAPS>> buttons;
    std::vector<std::pair<HIDP_REPORT_TYPE, HIDP_VALUE_CAPS>> values;
    std::vector<UsagePlace> places;
};

// The parsed-data pointer carries the stand-in's table, as the real one carries HID.dll's.
const FakeParser& parser(PHIDP_PREPARSED_DATA data) {
    // Undoes the cast made in the tests, so the pointer must lead to a FakeParser that is still
    // alive.
    return *reinterpret_cast<const FakeParser*>(data);
}

constexpr NTSTATUS kUsageNotFound = static_cast<NTSTATUS>(0xC0110004);

NTSTATUS NTAPI getCaps(PHIDP_PREPARSED_DATA data, PHIDP_CAPS caps) {
    *caps = parser(data).caps;
    return kHidpStatusSuccess;
}

NTSTATUS NTAPI getNodes(PHIDP_LINK_COLLECTION_NODE nodes, PULONG count, PHIDP_PREPARSED_DATA data) {
    // On entry count is the room in nodes, on return the number copied; a longer list is cut
    // without an error.
    const auto& all = parser(data).nodes;
    *count = static_cast<ULONG>(std::min<std::size_t>(*count, all.size()));
    std::copy_n(all.begin(), *count, nodes);
    return kHidpStatusSuccess;
}

// Shared by the button and value calls. It picks the entries of one report type in table order and
// uses count both ways: the caller's room going in, the number written coming out.
template <typename Caps>
NTSTATUS copyCaps(const std::vector<std::pair<HIDP_REPORT_TYPE, Caps>>& all, HIDP_REPORT_TYPE type,
                  Caps* out, PUSHORT count) {
    USHORT n = 0;
    for (const auto& [ofType, caps] : all) {
        // Entries beyond the caller's room are dropped, and the call still succeeds.
        if (ofType == type && n < *count) {
            out[n++] = caps;
        }
    }
    *count = n;
    return kHidpStatusSuccess;
}

NTSTATUS NTAPI getButtons(HIDP_REPORT_TYPE type, PHIDP_BUTTON_CAPS caps, PUSHORT count,
                          PHIDP_PREPARSED_DATA data) {
    return copyCaps(parser(data).buttons, type, caps, count);
}

NTSTATUS NTAPI getValues(HIDP_REPORT_TYPE type, PHIDP_VALUE_CAPS caps, PUSHORT count,
                         PHIDP_PREPARSED_DATA data) {
    return copyCaps(parser(data).values, type, caps, count);
}

// Sets a usage in a report as HID.dll would, from the places table. The first entry with the right
// type and usage wins; a usage without an entry, or one whose byte lies outside the report, is not
// found and leaves the report untouched.
NTSTATUS place(const FakeParser& fake, HIDP_REPORT_TYPE type, USAGE usage, ULONG value,
               PCHAR report, ULONG length) {
    for (const UsagePlace& p : fake.places) {
        // Byte 0 is the report ID, hence the 1: a place at bit 16 needs a report of at least 4
        // bytes.
        if (p.type == type && p.usage == usage && 1 + p.bit / 8 < length) {
            if (p.arraySlot) {
                // An array slot holds the number of the pressed usage, so value plays no part
                // here.
                report[1 + p.bit / 8] = static_cast<char>(usage);
            } else {
                // Takes the lowest bit of value and ORs it in, so bits set earlier stay. A value
                // of 0 changes nothing, and a wide value shows just its first bit.
                report[1 + p.bit / 8] |= static_cast<char>((value & 1u) << (p.bit % 8));
            }
            return kHidpStatusSuccess;
        }
    }
    return kUsageNotFound;
}

// Accepts one usage per call. Page and link collection are ignored, so usages in a table must
// differ by number within a report type.
NTSTATUS NTAPI setUsages(HIDP_REPORT_TYPE type, USAGE, USHORT, PUSAGE usages, PULONG count,
                         PHIDP_PREPARSED_DATA data, PCHAR report, ULONG length) {
    return *count == 1 ? place(parser(data), type, usages[0], 1, report, length) : kUsageNotFound;
}

NTSTATUS NTAPI setValue(HIDP_REPORT_TYPE type, USAGE, USHORT, USAGE usage, ULONG value,
                        PHIDP_PREPARSED_DATA data, PCHAR report, ULONG length) {
    return place(parser(data), type, usage, value, report, length);
}

// Refuses all calls; the value caps built below have a report count of 1, so no device here has a
// value array.
NTSTATUS NTAPI setValueArray(HIDP_REPORT_TYPE, USAGE, USHORT, USAGE, PCHAR, USHORT,
                             PHIDP_PREPARSED_DATA, PCHAR, ULONG) {
    return kUsageNotFound;
}

std::shared_ptr<HidApi> standInApi() {
    auto api = HidApi::withoutLibraries();
    api->GetCaps = &getCaps;
    api->GetLinkCollectionNodes = &getNodes;
    api->GetButtonCaps = &getButtons;
    api->GetValueCaps = &getValues;
    api->SetUsages = &setUsages;
    api->SetUsageValue = &setValue;
    api->SetUsageValueArray = &setValueArray;
    return api;
}

// Describes a single variable value (flag 0x02). IsRange stays FALSE from the zeroed struct, which
// is why the usage goes into NotRange.
HIDP_VALUE_CAPS valueCaps(USAGE page, USAGE usage, USHORT bits, LONG min, LONG max) {
    HIDP_VALUE_CAPS caps{};
    caps.UsagePage = page;
    caps.BitField = 0x02;
    caps.BitSize = bits;
    caps.ReportCount = 1;
    caps.LogicalMin = min;
    caps.LogicalMax = max;
    caps.NotRange.Usage = usage;
    return caps;
}

// Describes a run of buttons. With the variable flag (0x02) count is one bit per usage; with flags
// 0 the field is an array and count is its number of slots.
HIDP_BUTTON_CAPS buttonRange(USAGE page, USAGE min, USAGE max, USHORT flags, USHORT count) {
    HIDP_BUTTON_CAPS caps{};
    caps.UsagePage = page;
    caps.BitField = flags;
    caps.IsRange = TRUE;
    caps.Range.UsageMin = min;
    caps.Range.UsageMax = max;
    // The report count sits in the first two bytes of the reserved space, so it is copied there as
    // raw bytes and the rest stays zero.
    std::memcpy(&caps.Reserved[0], &count, sizeof count);
    return caps;
}

// The board: one vendor byte in (usage 2), one out (usage 3).
FakeParser board() {
    // Zeroed first, so the counts and lengths not set below, such as those for feature reports,
    // are 0.
    FakeParser fake{};
    fake.caps.UsagePage = 0xFF00;
    fake.caps.Usage = 0x01;
    // The report ID byte and one data byte.
    fake.caps.InputReportByteLength = 2;
    fake.caps.OutputReportByteLength = 2;
    fake.caps.NumberLinkCollectionNodes = 1;
    fake.caps.NumberInputValueCaps = 1;
    fake.caps.NumberOutputValueCaps = 1;
    HIDP_LINK_COLLECTION_NODE top{};
    top.LinkUsage = 0x01;
    top.LinkUsagePage = 0xFF00;
    top.CollectionType = 1;
    fake.nodes = {top};
    fake.values = {{HidP_Input, valueCaps(0xFF00, 0x02, 8, 0, 255)},
                   {HidP_Output, valueCaps(0xFF00, 0x03, 8, 0, 255)}};
    // Both usages sit at bit 0, each in its own report; the report type keeps them apart.
    fake.places = {{HidP_Input, 0x02, 0, false}, {HidP_Output, 0x03, 0, false}};
    return fake;
}

// A keyboard: eight modifier bits, a byte the parser keeps nothing of, six key slots.
FakeParser keyboard() {
    FakeParser fake{};
    fake.caps.UsagePage = 0x01;
    fake.caps.Usage = 0x06;
    // The ID byte plus 8 data bytes: one of modifiers, one unused, six key slots.
    fake.caps.InputReportByteLength = 9;
    fake.caps.NumberInputButtonCaps = 2;
    fake.buttons = {{HidP_Input, buttonRange(0x07, 0xE0, 0xE7, 0x02, 8)},
                    {HidP_Input, buttonRange(0x07, 0x00, 0x65, 0x00, 6)}};
    // Usage 0xE0 lands on bit 0 and 0xE7 on bit 7.
    for (USAGE usage = 0xE0; usage <= 0xE7; ++usage) {
        fake.places.push_back({HidP_Input, usage, static_cast<unsigned>(usage - 0xE0), false});
    }
    // The key array is found through usage 0x65, the top of its range, which lands in data byte 2
    // (bit 16). No place covers bits 8 to 15, and that gap is what must come back as padding.
    fake.places.push_back({HidP_Input, 0x65, 16, true});
    return fake;
}

// Offsets leave out the report ID byte. The page is not compared for padding.
struct FieldBits {
    std::uint64_t bitOffset;
    std::uint32_t size;
    std::uint32_t count;
    std::uint16_t page;
    bool padding;
};

struct ReportBits {
    ReportKind kind;
    std::uint64_t bits;
    std::vector<FieldBits> fields;
};

struct ParsedCase {
    std::string name;
    FakeParser (*device)();
    std::vector<ReportBits> reports;
};

class ParsedDeviceTest : public testing::TestWithParam<ParsedCase> {};

TEST_P(ParsedDeviceTest, RebuildsTheReportsFromTheParsersAnswers) {
    const FakeParser fake = GetParam().device();
    const auto api = standInApi();
    const auto parsed = readParsedDevice(
        *api, reinterpret_cast<PHIDP_PREPARSED_DATA>(const_cast<FakeParser*>(&fake)));
    ASSERT_TRUE(parsed.has_value());
    const DescriptorReading reading = readDescriptor(rebuildDescriptor(*parsed));
    EXPECT_FALSE(reading.hasErrors());
    const auto& expected = GetParam().reports;
    // An assertion, as is the one on the field count, because the loops index both lists together
    // and must not run past the shorter one.
    ASSERT_EQ(reading.layout.reports.size(), expected.size());
    for (std::size_t r = 0; r < expected.size(); ++r) {
        const Report& report = reading.layout.reports[r];
        EXPECT_EQ(report.kind, expected[r].kind);
        EXPECT_EQ(report.bits, expected[r].bits);
        ASSERT_EQ(report.fields.size(), expected[r].fields.size());
        for (std::size_t f = 0; f < report.fields.size(); ++f) {
            const Field& field = report.fields[f];
            const FieldBits& want = expected[r].fields[f];
            EXPECT_EQ(field.bitOffset, want.bitOffset);
            EXPECT_EQ(field.size, want.size);
            EXPECT_EQ(field.count, want.count);
            EXPECT_EQ(field.constant(), want.padding);
            if (!want.padding) {
                EXPECT_EQ(field.usagePage, want.page);
            }
        }
    }
}

// The keyboard's fields add up to its 64 bits: 8 modifiers of 1 bit, 8 bits of padding, and 6
// slots of 8 bits from bit 16. The table never states the slot size; the 48 bits left after bit
// 16, shared by 6 slots, give 8.
INSTANTIATE_TEST_SUITE_P(
    StandInParsers, ParsedDeviceTest,
    testing::Values(ParsedCase{"Board",
                               &board,
                               {{ReportKind::Input, 8, {{0, 8, 1, 0xFF00, false}}},
                                {ReportKind::Output, 8, {{0, 8, 1, 0xFF00, false}}}}},
                    ParsedCase{
                        "Keyboard",
                        &keyboard,
                        {{ReportKind::Input,
                          64,
                          {{0, 1, 8, 0x07, false}, {8, 8, 1, 0, true}, {16, 8, 6, 0x07, false}}}}}),
    [](const testing::TestParamInfo<ParsedCase>& param) { return param.param.name; });

TEST(ParsedDeviceTest, ParserWithoutCapabilitiesGivesNothing) {
    FakeParser fake{};
    const auto api = standInApi();
    EXPECT_FALSE(readParsedDevice(*api, reinterpret_cast<PHIDP_PREPARSED_DATA>(&fake)));
}

}  // namespace
}  // namespace hid::windows
