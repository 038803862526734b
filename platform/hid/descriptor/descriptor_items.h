#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace hid::descriptor {

enum class ItemType : std::uint8_t { Main = 0, Global = 1, Local = 2, Reserved = 3, Long = 4 };

namespace main_tag {
inline constexpr std::uint8_t Input = 0x8;
inline constexpr std::uint8_t Output = 0x9;
inline constexpr std::uint8_t Collection = 0xA;
inline constexpr std::uint8_t Feature = 0xB;
inline constexpr std::uint8_t EndCollection = 0xC;
}  // namespace main_tag

namespace global_tag {
inline constexpr std::uint8_t UsagePage = 0x0;
inline constexpr std::uint8_t LogicalMinimum = 0x1;
inline constexpr std::uint8_t LogicalMaximum = 0x2;
inline constexpr std::uint8_t PhysicalMinimum = 0x3;
inline constexpr std::uint8_t PhysicalMaximum = 0x4;
inline constexpr std::uint8_t UnitExponent = 0x5;
inline constexpr std::uint8_t Unit = 0x6;
inline constexpr std::uint8_t ReportSize = 0x7;
inline constexpr std::uint8_t ReportId = 0x8;
inline constexpr std::uint8_t ReportCount = 0x9;
inline constexpr std::uint8_t Push = 0xA;
inline constexpr std::uint8_t Pop = 0xB;
}  // namespace global_tag

namespace local_tag {
inline constexpr std::uint8_t Usage = 0x0;
inline constexpr std::uint8_t UsageMinimum = 0x1;
inline constexpr std::uint8_t UsageMaximum = 0x2;
inline constexpr std::uint8_t DesignatorIndex = 0x3;
inline constexpr std::uint8_t DesignatorMinimum = 0x4;
inline constexpr std::uint8_t DesignatorMaximum = 0x5;
inline constexpr std::uint8_t StringIndex = 0x7;
inline constexpr std::uint8_t StringMinimum = 0x8;
inline constexpr std::uint8_t StringMaximum = 0x9;
inline constexpr std::uint8_t Delimiter = 0xA;
}  // namespace local_tag

// One item of a report descriptor, as it stands in the bytes.
struct Item {
    std::size_t offset = 0;  // of its prefix byte
    std::size_t length = 0;  // prefix, header and data, in bytes
    ItemType type = ItemType::Main;
    std::uint8_t tag = 0;       // four bits for short items; bLongItemTag for long ones
    std::uint8_t dataSize = 0;  // 0, 1, 2 or 4 for short items; up to 255 for long ones
    std::uint32_t data = 0;     // a short item's data, little-endian, unsigned; 0 for long ones
    int depth = 0;              // collections open around it (End Collection: its own's level)

    // The data as a two's-complement number of dataSize bytes, as ranges and exponents read it.
    std::int32_t signedData() const;
    // Whether the tag is one the HID class definition gives no meaning for this type.
    bool reservedTag() const;
};

struct ItemScan {
    std::vector<Item> items;
    // Where an item starts that the end of the descriptor cuts off; the scan ends there.
    std::optional<std::size_t> cutOffAt;
};

// Splits a report descriptor into its items, short and long. Any thread; linear in the
// descriptor's length and never reads past it; at most one item per byte.
ItemScan readItems(std::span<const std::uint8_t> descriptor);

}  // namespace hid::descriptor
