/*
 * Turns the parser's opaque preparsed data into a list of fields with bit positions. The
 * capability structures do not say where a field starts, so it is measured: a Prober has the
 * parser set one usage in a zeroed report and looks where the first bit appears. readParsedDevice
 * gathers the lengths and collections, then runs readButtons and readValues for input, output and
 * feature reports in turn, and both append to the same ParsedDevice. A capability whose probe
 * fails is left out, and a device left without fields yields nullopt.
 */
#include "platform/hid/windows/parsed_device.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace hid::windows {
namespace {

using descriptor::ReportKind;

// One report kind's share of HIDP_CAPS. The length is in bytes and counts the ID byte; buttons and
// values are numbers of capability entries, not of single controls.
struct KindCaps {
    ReportKind kind;
    HIDP_REPORT_TYPE type;
    USHORT length;
    USHORT buttons;
    USHORT values;
};

// The first bit of the report's data (after the ID byte) that differs from an empty report.
std::optional<std::uint32_t> firstSetBit(const std::vector<char>& report) {
    // Byte 0 is skipped because the report ID there may be non-zero. Bits count from the lowest of
    // each byte: 0x04 in report[2] gives (2 - 1) * 8 + 2 = 10.
    for (std::size_t byte = 1; byte < report.size(); ++byte) {
        const auto value = static_cast<unsigned char>(report[byte]);
        for (unsigned bit = 0; bit < 8; ++bit) {
            if ((value >> bit) & 1u) {
                return static_cast<std::uint32_t>((byte - 1) * 8 + bit);
            }
        }
    }
    return std::nullopt;
}

// Keeps references to the api and the KindCaps and a raw preparsed pointer, so it must not outlive
// them; the read functions hold it as a local.
class Prober {
public:
    Prober(const HidApi& api, PHIDP_PREPARSED_DATA preparsed, const KindCaps& kind)
        : api_(api), preparsed_(preparsed), kind_(kind) {}

    // Where value 1 of the capability's first usage lands.
    std::optional<std::uint32_t> value(const HIDP_VALUE_CAPS& caps) const {
        // The value 1 sets just the lowest bit of the field, so the first set bit is where the
        // field starts.
        std::vector<char> report = empty(caps.ReportID);
        const USAGE usage = caps.IsRange ? caps.Range.UsageMin : caps.NotRange.Usage;
        if (api_.SetUsageValue(kind_.type, caps.UsagePage, caps.LinkCollection, usage, 1,
                               preparsed_, report.data(), kind_.length) != kHidpStatusSuccess) {
            // A value array: the parser sets it whole, its first value 1.
            const std::size_t bytes = (std::size_t{caps.BitSize} * caps.ReportCount + 7) / 8;
            // Sized in whole bytes: three values of 12 bits take (36 + 7) / 8 = 5. At least one
            // byte is kept so that values[0] exists.
            std::vector<char> values(std::max<std::size_t>(bytes, 1), 0);
            values[0] = 1;
            if (api_.SetUsageValueArray(kind_.type, caps.UsagePage, caps.LinkCollection, usage,
                                        values.data(), static_cast<USHORT>(values.size()),
                                        preparsed_, report.data(),
                                        kind_.length) != kHidpStatusSuccess) {
                return std::nullopt;
            }
        }
        return firstSetBit(report);
    }

    // Where the button `usage` lands: its own bit, or for an array the slot it is written to.
    std::optional<std::uint32_t> button(const HIDP_BUTTON_CAPS& caps, USAGE usage) const {
        std::vector<char> report = empty(caps.ReportID);
        // The count goes in as the length of the usage list, here the single local `usage`.
        ULONG count = 1;
        if (api_.SetUsages(kind_.type, caps.UsagePage, caps.LinkCollection, &usage, &count,
                           preparsed_, report.data(), kind_.length) != kHidpStatusSuccess) {
            return std::nullopt;
        }
        return firstSetBit(report);
    }

private:
    std::vector<char> empty(UCHAR reportId) const {
        std::vector<char> report(kind_.length, 0);
        // In bounds because readParsedDevice skips kinds shorter than 2 bytes. The parser checks
        // this ID against the report that holds the usage.
        report[0] = static_cast<char>(reportId);
        return report;
    }

    const HidApi& api_;
    PHIDP_PREPARSED_DATA preparsed_;
    const KindCaps& kind_;
};

// A template because value and button capabilities are separate structures that name these members
// alike. A single usage is stored as a range of one, so usageMin and usageMax hold good without a
// test of isRange.
template <typename Caps>
ParsedField commonPart(const Caps& caps, ReportKind kind) {
    ParsedField field;
    field.kind = kind;
    field.reportId = caps.ReportID;
    field.usagePage = caps.UsagePage;
    field.isRange = caps.IsRange != 0;
    field.usageMin = caps.IsRange ? caps.Range.UsageMin : caps.NotRange.Usage;
    field.usageMax = caps.IsRange ? caps.Range.UsageMax : caps.NotRange.Usage;
    field.linkCollection = caps.LinkCollection;
    field.flags = caps.BitField;
    return field;
}

void readValues(const HidApi& api, PHIDP_PREPARSED_DATA preparsed, const KindCaps& kind,
                ParsedDevice& device) {
    USHORT count = kind.values;
    // The parser fills an array the caller provides, so it is sized beforehand from the count in
    // HIDP_CAPS.
    std::vector<HIDP_VALUE_CAPS> caps(count);
    if (count == 0 ||
        api.GetValueCaps(kind.type, caps.data(), &count, preparsed) != kHidpStatusSuccess) {
        return;
    }
    const Prober probe(api, preparsed, kind);
    for (const HIDP_VALUE_CAPS& value : caps) {
        const auto bit = value.IsAlias ? std::nullopt : probe.value(value);
        if (!bit) {
            continue;  // an alias, or a capability the parser does not set: no bits of its own
        }
        ParsedField field = commonPart(value, kind.kind);
        field.bitSize = value.BitSize;
        field.reportCount = value.ReportCount;
        field.logicalMin = value.LogicalMin;
        field.logicalMax = value.LogicalMax;
        field.physicalMin = value.PhysicalMin;
        field.physicalMax = value.PhysicalMax;
        field.units = value.Units;
        field.unitsExponent = value.UnitsExp;
        field.bitPosition = *bit;
        device.fields.push_back(field);
    }
}

void readButtons(const HidApi& api, PHIDP_PREPARSED_DATA preparsed, const KindCaps& kind,
                 ParsedDevice& device) {
    USHORT count = kind.buttons;
    std::vector<HIDP_BUTTON_CAPS> caps(count);
    if (count == 0 ||
        api.GetButtonCaps(kind.type, caps.data(), &count, preparsed) != kHidpStatusSuccess) {
        return;
    }
    const Prober probe(api, preparsed, kind);
    for (const HIDP_BUTTON_CAPS& button : caps) {
        if (button.IsAlias) {
            continue;
        }
        ParsedField field = commonPart(button, kind.kind);
        // Bit 1 of the main item's flags tells a variable field, with one bit for each usage, from
        // an array, whose slots hold an index.
        const bool variable = (button.BitField & 0x02) != 0;
        // Newer parsers put the array's value count where the value capabilities keep theirs.
        USHORT reportCount = 0;
        std::memcpy(&reportCount, &button.Reserved[0], sizeof reportCount);
        std::optional<std::uint32_t> bit;
        if (variable) {
            bit = probe.button(button, field.usageMin);
            field.bitSize = 1;
            // Usages 1 to 5 give 5 - 1 + 1 = 5 one-bit entries, starting at the bit found for
            // usage 1.
            field.reportCount = static_cast<std::uint16_t>(field.usageMax - field.usageMin + 1);
            field.logicalMax = 1;
        } else {
            // An array slot takes the selected usage's index; slots start on whole bytes in
            // practice, and the rebuild gives the slot the bits up to the next field.
            const auto set = probe.button(button, field.usageMax);
            // The lowest set bit of the index need not be the slot's first: index 6 in a slot at
            // bit 16 sets bits 17 and 18, the probe gives 17, and 17 / 8 * 8 = 16.
            bit = set ? std::optional<std::uint32_t>(*set / 8 * 8) : std::nullopt;
            field.bitSize = 0;
            // A stored count of 0 becomes one slot.
            field.reportCount = std::max<USHORT>(reportCount, 1);
            field.logicalMin = field.usageMin;
            field.logicalMax = field.usageMax;
        }
        if (!bit) {
            continue;
        }
        field.bitPosition = *bit;
        device.fields.push_back(field);
    }
}

}  // namespace

std::optional<ParsedDevice> readParsedDevice(const HidApi& api, PHIDP_PREPARSED_DATA preparsed) {
    HIDP_CAPS caps{};
    if (api.GetCaps(preparsed, &caps) != kHidpStatusSuccess) {
        return std::nullopt;
    }
    ParsedDevice device;
    device.caps = {caps.InputReportByteLength, caps.OutputReportByteLength,
                   caps.FeatureReportByteLength};
    ULONG nodeCount = caps.NumberLinkCollectionNodes;
    std::vector<HIDP_LINK_COLLECTION_NODE> nodes(nodeCount);
    if (nodeCount > 0 &&
        api.GetLinkCollectionNodes(nodes.data(), &nodeCount, preparsed) == kHidpStatusSuccess) {
        // The call writes back its own node count; taking the smaller one keeps the index inside
        // `nodes`.
        for (ULONG i = 0; i < std::min<ULONG>(nodeCount, caps.NumberLinkCollectionNodes); ++i) {
            const HIDP_LINK_COLLECTION_NODE& node = nodes[i];
            device.collections.push_back({node.LinkUsagePage, node.LinkUsage,
                                          static_cast<std::uint8_t>(node.CollectionType),
                                          node.Parent});
        }
    }
    // Reached when there are no nodes or the call failed. The device's top-level usage then serves
    // as the one collection, at index 0.
    if (device.collections.empty()) {
        device.collections.push_back({caps.UsagePage, caps.Usage, 1, 0});  // Application
    }
    const KindCaps kinds[] = {
        {ReportKind::Input, HidP_Input, caps.InputReportByteLength, caps.NumberInputButtonCaps,
         caps.NumberInputValueCaps},
        {ReportKind::Output, HidP_Output, caps.OutputReportByteLength, caps.NumberOutputButtonCaps,
         caps.NumberOutputValueCaps},
        {ReportKind::Feature, HidP_Feature, caps.FeatureReportByteLength,
         caps.NumberFeatureButtonCaps, caps.NumberFeatureValueCaps},
    };
    for (const KindCaps& kind : kinds) {
        if (kind.length < 2) {
            continue;  // no report of this kind, or one without data
        }
        readButtons(api, preparsed, kind, device);
        readValues(api, preparsed, kind, device);
    }
    // Lengths and collections alone are not enough: WindowsHidChannel::readReportDescriptor then
    // reports failure instead of rebuilding from nothing.
    if (device.fields.empty()) {
        return std::nullopt;
    }
    return device;
}

}  // namespace hid::windows
