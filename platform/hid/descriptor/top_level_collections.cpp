/*
 * Finds the usages of the outermost collections in one pass over the scan's items, tracking just
 * the usage page, its Push stack and the pending usage. The page is bound when a short Usage item
 * is read, so a later Usage Page item does not change that usage.
 */
#include "platform/hid/descriptor/top_level_collections.h"

#include <optional>

#include "platform/hid/descriptor/report_layout.h"

namespace hid::descriptor {

std::vector<CollectionUsage> topLevelCollections(const ItemScan& scan) {
    std::vector<CollectionUsage> collections;
    // Uses the same depth limit as layOutReports, so both see the same global page after surplus
    // Pushes.
    std::vector<std::uint16_t> pushedPages;
    std::uint16_t page = 0;
    // The first Usage since the last Main item: a collection takes that one.
    std::optional<CollectionUsage> usage;
    for (const Item& item : scan.items) {
        if (item.type == ItemType::Global) {
            if (item.tag == global_tag::UsagePage) {
                page = static_cast<std::uint16_t>(item.data);
            } else if (item.tag == global_tag::Push && pushedPages.size() < kMaxPushDepth) {
                pushedPages.push_back(page);
            } else if (item.tag == global_tag::Pop && !pushedPages.empty()) {
                page = pushedPages.back();
                pushedPages.pop_back();
            }
        } else if (item.type == ItemType::Local && item.tag == local_tag::Usage && !usage) {
            // A four-byte usage names its page in its high half.
            usage = item.dataSize == 4
                        ? CollectionUsage{static_cast<std::uint16_t>(item.data >> 16),
                                          static_cast<std::uint16_t>(item.data)}
                        : CollectionUsage{page, static_cast<std::uint16_t>(item.data)};
        } else if (item.type == ItemType::Main) {
            if (item.tag == main_tag::Collection && item.depth == 0) {
                // A collection without a Usage item is still listed, with the current page and
                // usage 0.
                collections.push_back(usage.value_or(CollectionUsage{page, 0}));
            }
            // Inputs and nested collections use up the pending usage too, so it cannot leak into a
            // later top-level collection.
            usage.reset();
        }
    }
    return collections;
}

}  // namespace hid::descriptor
