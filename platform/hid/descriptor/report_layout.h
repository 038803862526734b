#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "platform/hid/descriptor/descriptor_items.h"
#include "platform/hid/hid_types.h"

namespace hid::descriptor {

using hid::ReportKind;

// The bits of a Main item's data (Input, Output, Feature).
namespace main_flag {
inline constexpr std::uint32_t Constant = 1u << 0;
inline constexpr std::uint32_t Variable = 1u << 1;
inline constexpr std::uint32_t Relative = 1u << 2;
inline constexpr std::uint32_t Wrap = 1u << 3;
inline constexpr std::uint32_t NonLinear = 1u << 4;
inline constexpr std::uint32_t NoPreferred = 1u << 5;
inline constexpr std::uint32_t NullState = 1u << 6;
inline constexpr std::uint32_t Volatile = 1u << 7;
inline constexpr std::uint32_t BufferedBytes = 1u << 8;
}  // namespace main_flag

// One Input, Output or Feature item: `count` values of `size` bits each, side by side.
struct Field {
    std::size_t itemOffset = 0;  // of the Main item
    ReportKind kind = ReportKind::Input;
    std::uint32_t reportId = 0;   // 0 where no Report ID item came before
    bool numbered = false;        // a Report ID item came before
    std::uint64_t bitOffset = 0;  // in the report's data, after any report-ID byte
    std::uint32_t size = 0;
    std::uint32_t count = 0;
    std::uint16_t usagePage = 0;
    std::vector<std::uint16_t> usages;
    std::optional<std::pair<std::uint16_t, std::uint16_t>> usageRange;
    std::int32_t logicalMin = 0;
    std::int32_t logicalMax = 0;
    std::int32_t physicalMin = 0;
    std::int32_t physicalMax = 0;
    std::uint32_t unit = 0;
    std::int32_t unitExponent = 0;
    std::uint32_t flags = 0;  // main_flag bits

    // The items that set what the checks look at; empty where none did.
    std::optional<Item> reportSizeItem;
    std::optional<Item> reportCountItem;
    std::optional<Item> logicalMinItem;
    std::optional<Item> logicalMaxItem;
    std::optional<Item> usageMinItem;
    std::optional<Item> usageMaxItem;

    std::uint64_t bits() const { return std::uint64_t{size} * count; }
    bool constant() const { return (flags & main_flag::Constant) != 0; }
    // Values below 0 are possible: hosts then read the field as signed.
    bool isSigned() const { return logicalMin < 0; }
};

// Report lengths stop growing here, far beyond anything a host takes, so sums cannot overflow.
inline constexpr std::uint64_t kBitsCeiling = std::uint64_t{1} << 40;

// All fields of one report kind and ID, in descriptor order.
struct Report {
    ReportKind kind = ReportKind::Input;
    std::uint32_t id = 0;    // 0 where the device numbers no reports
    std::uint64_t bits = 0;  // without the report-ID byte; kBitsCeiling once it overflows
    std::vector<Field> fields;

    // Whether the fields add up to more bits than can be counted: `bits` then says nothing.
    bool lengthOverflows() const { return bits >= kBitsCeiling; }

    // The bytes on the wire: the data rounded up, plus the ID byte of a numbered report.
    std::uint64_t bytesWithId() const { return (bits + 7) / 8 + (id != 0 ? 1 : 0); }
};

struct ReportLayout {
    std::vector<Report> reports;  // by kind, then ID
    bool numbered = false;        // some Report ID item is there
    // The longest report of a kind in bytes with the ID byte counted, as HID capabilities
    // count it (also for an unnumbered device); 0 where none has a bit.
    std::uint64_t longestWithIdByte(ReportKind kind) const;
};

// What a Push keeps and a Pop gives back; hosts refuse deeper stacks.
inline constexpr std::size_t kMaxPushDepth = 4;

// A Unit Exponent item's value: one nibble is four-bit two's complement, as descriptors write
// it (0x0D is -3); wider data is signed as usual. Any thread.
std::int32_t unitExponentOf(const Item& item);

// The reports and fields that `scan`'s items define. Any thread; linear in the number of items,
// memory bounded by them (usage ranges are kept as ranges, never expanded).
ReportLayout layOutReports(const ItemScan& scan);

}  // namespace hid::descriptor
