#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/hid/descriptor/descriptor_items.h"
#include "platform/hid/descriptor/report_layout.h"

namespace hid::descriptor {

enum class Severity : std::uint8_t { Error, Warning };

// The mistakes that make hosts refuse a descriptor or misread the device's reports.
enum class ProblemKind : std::uint8_t {
    ItemCutOff,
    ReservedTag,
    CollectionNotClosed,
    CollectionClosedTooOften,
    PopWithoutPush,
    PushTooDeep,
    PushNotPopped,
    NoReportSize,
    NoReportCount,
    ReportSizeTooLarge,
    ReportCountTooLarge,
    LogicalRangeInverted,
    UsageRangeInverted,
    ReportIdZero,
    ReportIdTooLarge,
    MixedReportIds,
    ReportNotWholeBytes,
    ReportTooLong,
    ReportLongerThanPacket,
    FieldWithoutUsage,
    FieldCarriesNothing,
    UsageRangeHalfOpen,
};

struct Problem {
    ProblemKind kind = ProblemKind::ItemCutOff;
    Severity severity = Severity::Error;
    std::size_t offset = 0;  // of the item at fault
    std::string text;        // one line: the mistake, then what a host does with it
};

// Limits of the Linux HID parser, the strictest common host; it refuses descriptors beyond them.
inline constexpr std::uint32_t kMaxReportSizeBits = 256;
inline constexpr std::uint32_t kMaxReportCount = 12288;
inline constexpr std::uint64_t kMaxReportDataBytes = 16383;

// The problems of a descriptor, by offset. `packetBytes`: the largest packet of the endpoint
// that carries the reports, where known. Any thread; linear in the number of items and fields.
std::vector<Problem> checkDescriptor(const ItemScan& scan, const ReportLayout& layout,
                                     std::optional<std::size_t> packetBytes = std::nullopt);

// "Input", "Output" or "Feature".
const char* kindName(ReportKind kind);

}  // namespace hid::descriptor
