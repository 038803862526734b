#pragma once

#include <cstdint>
#include <vector>

#include "platform/hid/descriptor/descriptor_items.h"

namespace hid::descriptor {

// The usage of one top-level collection: what a host takes the device for (Generic Desktop /
// Keyboard, a vendor page of its own, ...).
struct CollectionUsage {
    std::uint16_t page = 0;
    std::uint16_t usage = 0;

    bool operator==(const CollectionUsage&) const = default;
};

// Every top-level collection's usage, in descriptor order. A four-byte Usage item carries its
// own page; Push and Pop keep the page as hosts keep it. Any thread; linear in the items.
std::vector<CollectionUsage> topLevelCollections(const ItemScan& scan);

}  // namespace hid::descriptor
