#include "platform/hid/linux/report_descriptor.h"

#include <algorithm>
#include <array>
#include <vector>

namespace hid::hidraw {
namespace {

// Limits the kernel's HID parser applies; a descriptor beyond them never reaches hidraw.
constexpr std::uint32_t kMaxReportSizeBits = 256;
constexpr std::uint32_t kMaxReportCount = 12288;
constexpr std::size_t kMaxPushDepth = 4;
constexpr std::uint64_t kMaxReportBits = std::uint64_t{kMaxReportDataBytes} * 8;

enum ItemType : std::uint8_t { Main = 0, Global = 1, Local = 2 };

enum MainTag : std::uint8_t {
    Input = 0x8,
    Output = 0x9,
    Collection = 0xA,
    Feature = 0xB,
    EndCollection = 0xC,
};

enum GlobalTag : std::uint8_t {
    ReportSize = 0x7,
    ReportId = 0x8,
    ReportCount = 0x9,
    Push = 0xA,
    Pop = 0xB,
};

constexpr std::uint8_t kLongItemPrefix = 0xFE;

struct GlobalState {
    std::uint32_t reportSize = 0;
    std::uint32_t reportCount = 0;
    std::uint32_t reportId = 0;
};

enum Direction { In = 0, Out = 1, Feat = 2 };

// Bits per report ID and direction; ID 0 holds the reports of an unnumbered device.
using BitCounts = std::array<std::array<std::uint64_t, 256>, 3>;

std::uint16_t longestReport(const std::array<std::uint64_t, 256>& bits) {
    std::uint64_t longest = 0;
    bool any = false;
    for (std::uint64_t count : bits) {
        if (count > 0) {
            any = true;
            longest = std::max(longest, (count + 7) / 8);
        }
    }
    // The ID byte counts even where the device sends none, as the HID capabilities count it.
    return any ? static_cast<std::uint16_t>(longest + 1) : 0;
}

}  // namespace

std::optional<ReportLayout> parseReportDescriptor(std::span<const std::uint8_t> descriptor) {
    BitCounts bits{};
    GlobalState state;
    std::vector<GlobalState> pushed;
    int collectionDepth = 0;
    bool numbered = false;

    std::size_t pos = 0;
    while (pos < descriptor.size()) {
        const std::uint8_t prefix = descriptor[pos++];
        if (prefix == kLongItemPrefix) {
            // bDataSize, bLongItemTag, data: no long item tag is defined, so skip it whole.
            if (descriptor.size() - pos < 2) {
                return std::nullopt;
            }
            const std::size_t dataSize = descriptor[pos];
            pos += 2;
            if (descriptor.size() - pos < dataSize) {
                return std::nullopt;
            }
            pos += dataSize;
            continue;
        }

        const std::size_t sizeCode = prefix & 0x3u;
        const std::size_t dataSize = sizeCode == 3 ? 4 : sizeCode;
        if (descriptor.size() - pos < dataSize) {
            return std::nullopt;
        }
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < dataSize; ++i) {
            value |= std::uint32_t{descriptor[pos + i]} << (8 * i);
        }
        pos += dataSize;

        const auto type = static_cast<std::uint8_t>((prefix >> 2) & 0x3u);
        const auto tag = static_cast<std::uint8_t>(prefix >> 4);

        if (type == Global) {
            switch (tag) {
                case ReportSize:
                    if (value > kMaxReportSizeBits) {
                        return std::nullopt;
                    }
                    state.reportSize = value;
                    break;
                case ReportCount:
                    if (value > kMaxReportCount) {
                        return std::nullopt;
                    }
                    state.reportCount = value;
                    break;
                case ReportId:
                    if (value == 0 || value > 255) {
                        return std::nullopt;
                    }
                    state.reportId = value;
                    numbered = true;
                    break;
                case Push:
                    if (pushed.size() == kMaxPushDepth) {
                        return std::nullopt;
                    }
                    pushed.push_back(state);
                    break;
                case Pop:
                    if (pushed.empty()) {
                        return std::nullopt;
                    }
                    state = pushed.back();
                    pushed.pop_back();
                    break;
                default:
                    break;  // usage page, logical and physical ranges, units: no effect on size
            }
        } else if (type == Main) {
            int direction = -1;
            switch (tag) {
                case Input:
                    direction = In;
                    break;
                case Output:
                    direction = Out;
                    break;
                case Feature:
                    direction = Feat;
                    break;
                case Collection:
                    ++collectionDepth;
                    break;
                case EndCollection:
                    if (collectionDepth == 0) {
                        return std::nullopt;
                    }
                    --collectionDepth;
                    break;
                default:
                    break;  // reserved main items carry no data fields
            }
            if (direction >= 0) {
                std::uint64_t& count = bits[static_cast<std::size_t>(direction)][state.reportId];
                count += std::uint64_t{state.reportSize} * state.reportCount;
                if (count > kMaxReportBits) {
                    return std::nullopt;
                }
            }
        }
        // Local items (usages, designators, strings) and reserved types do not size reports.
    }

    if (collectionDepth != 0) {
        return std::nullopt;
    }

    ReportLayout layout;
    layout.caps.InputReportByteLength = longestReport(bits[In]);
    layout.caps.OutputReportByteLength = longestReport(bits[Out]);
    layout.caps.FeatureReportByteLength = longestReport(bits[Feat]);
    layout.numberedReports = numbered;
    return layout;
}

}  // namespace hid::hidraw
