/*
 * Cuts a report descriptor's bytes into items, front to back, noting for each how many collections
 * are open around it. The scan checks that an item fits before reading its data and stops at the
 * first that does not, keeping the items before it. Reserved tags and surplus End Collections do
 * not stop it; they stay in the list for a caller to judge.
 */
#include "platform/hid/descriptor/descriptor_items.h"

#include <algorithm>

namespace hid::descriptor {
namespace {

constexpr std::uint8_t kLongItemPrefix = 0xFE;

bool tagIn(std::uint8_t tag, std::uint8_t first, std::uint8_t last) {
    return tag >= first && tag <= last;
}

}  // namespace

// Narrowing to the item's own width first makes its top bit the sign: data 0xFF is -1 with
// dataSize 1 but 255 with dataSize 2. An item without data reads as 0.
std::int32_t Item::signedData() const {
    switch (dataSize) {
        case 1:
            return static_cast<std::int8_t>(data & 0xFFu);
        case 2:
            return static_cast<std::int16_t>(data & 0xFFFFu);
        case 4:
            return static_cast<std::int32_t>(data);
        default:
            return 0;
    }
}

bool Item::reservedTag() const {
    switch (type) {
        case ItemType::Main:
            return !tagIn(tag, main_tag::Input, main_tag::EndCollection);
        case ItemType::Global:
            return !tagIn(tag, global_tag::UsagePage, global_tag::Pop);
        case ItemType::Local:
            // Two ranges, because tag 0x6 lies between them and has no meaning.
            return !tagIn(tag, local_tag::Usage, local_tag::DesignatorMaximum) &&
                   !tagIn(tag, local_tag::StringIndex, local_tag::Delimiter);
        case ItemType::Reserved:
            return true;
        case ItemType::Long:
            return false;  // no long item is defined, but their form is, so hosts skip them
    }
    return true;
}

ItemScan readItems(std::span<const std::uint8_t> descriptor) {
    ItemScan scan;
    int depth = 0;
    std::size_t pos = 0;
    while (pos < descriptor.size()) {
        Item item;
        item.offset = pos;
        const std::uint8_t prefix = descriptor[pos];
        std::size_t header = 1;
        if (prefix == kLongItemPrefix) {
            // bDataSize and bLongItemTag follow the prefix, then the data.
            if (descriptor.size() - pos < 3) {
                scan.cutOffAt = pos;
                break;
            }
            item.type = ItemType::Long;
            item.dataSize = descriptor[pos + 1];
            item.tag = descriptor[pos + 2];
            header = 3;
        } else {
            // Example: prefix 0x75 has size code 1, type 1 (Global) and tag 0x7 (Report Size).
            // Size code 3 means four bytes, not three.
            const std::uint8_t sizeCode = prefix & 0x3u;
            item.dataSize = sizeCode == 3 ? 4 : sizeCode;
            item.type = static_cast<ItemType>((prefix >> 2) & 0x3u);
            item.tag = static_cast<std::uint8_t>(prefix >> 4);
        }
        // Cannot wrap below zero: the header bytes are already known to be there.
        if (descriptor.size() - pos - header < item.dataSize) {
            scan.cutOffAt = pos;
            break;
        }
        if (item.type != ItemType::Long) {
            for (std::size_t i = 0; i < item.dataSize; ++i) {
                item.data |= std::uint32_t{descriptor[pos + header + i]} << (8 * i);
            }
        }
        item.length = header + item.dataSize;
        pos += item.length;

        if (item.type == ItemType::Main && item.tag == main_tag::EndCollection) {
            // Lowered before the depth is stored, while a Collection raises it afterwards, so both
            // ends of a pair carry the same depth. The floor of 0 keeps a surplus End Collection
            // from skewing later items.
            depth = std::max(depth - 1, 0);
        }
        item.depth = depth;
        if (item.type == ItemType::Main && item.tag == main_tag::Collection) {
            ++depth;
        }
        scan.items.push_back(item);
    }
    return scan;
}

}  // namespace hid::descriptor
