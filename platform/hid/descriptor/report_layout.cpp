/*
 * Turns the flat item list of a descriptor scan into reports whose fields have exact bit
 * positions. Global items change a running state that Push and Pop save and restore, Local items
 * gather in a second state, and an Input, Output or Feature item combines the two into a Field of
 * the report with its kind and the current ID. The items must be walked in descriptor order,
 * because a field takes the state that stands at its Main item and starts at the bit where the
 * report's previous field ended.
 */
#include "platform/hid/descriptor/report_layout.h"

#include <algorithm>
#include <map>
#include <tuple>

namespace hid::descriptor {
namespace {

// Lives on from one Main item to the next until another Global item changes it. Push copies the
// whole struct, so a Pop brings back the remembered items and the numbered flag along with the
// values.
struct GlobalState {
    std::uint16_t usagePage = 0;
    std::int32_t logicalMin = 0;
    std::int32_t logicalMax = 0;
    std::int32_t physicalMin = 0;
    std::int32_t physicalMax = 0;
    std::uint32_t unit = 0;
    std::int32_t unitExponent = 0;
    std::uint32_t size = 0;
    std::uint32_t count = 0;
    std::uint32_t reportId = 0;
    bool numbered = false;
    // The items are kept beside their values so that a field can name the item that set its size,
    // count or bounds; they stay empty until such an item occurs.
    std::optional<Item> sizeItem;
    std::optional<Item> countItem;
    std::optional<Item> logicalMinItem;
    std::optional<Item> logicalMaxItem;
};

// Describes just the next Main item: layOutReports clears it after each one, whether or not that
// item made a field.
struct LocalState {
    std::vector<std::uint16_t> usages;
    std::optional<std::uint16_t> pageOfUsages;  // a four-byte usage names its own page
    std::optional<Item> usageMinItem;
    std::optional<Item> usageMaxItem;
};

void applyGlobal(const Item& item, GlobalState& state, std::vector<GlobalState>& pushed) {
    switch (item.tag) {
        case global_tag::UsagePage:
            state.usagePage = static_cast<std::uint16_t>(item.data);
            break;
        case global_tag::LogicalMinimum:
            state.logicalMin = item.signedData();
            state.logicalMinItem = item;
            break;
        case global_tag::LogicalMaximum:
            state.logicalMax = item.signedData();
            state.logicalMaxItem = item;
            break;
        case global_tag::PhysicalMinimum:
            state.physicalMin = item.signedData();
            break;
        case global_tag::PhysicalMaximum:
            state.physicalMax = item.signedData();
            break;
        case global_tag::UnitExponent:
            state.unitExponent = unitExponentOf(item);
            break;
        case global_tag::Unit:
            state.unit = item.data;
            break;
        case global_tag::ReportSize:
            state.size = item.data;
            state.sizeItem = item;
            break;
        case global_tag::ReportId:
            state.reportId = item.data;
            state.numbered = true;
            break;
        case global_tag::ReportCount:
            state.count = item.data;
            state.countItem = item;
            break;
        case global_tag::Push:
            // A Push beyond kMaxPushDepth saves nothing, yet its Pop still counts: after five
            // Pushes the first Pop restores the fourth saved state, and the fifth Pop finds the
            // stack empty.
            if (pushed.size() < kMaxPushDepth) {
                pushed.push_back(state);
            }
            break;
        case global_tag::Pop:
            // A Pop with nothing saved leaves the current state as it is.
            if (!pushed.empty()) {
                state = pushed.back();
                pushed.pop_back();
            }
            break;
        default:
            break;
    }
}

void applyLocal(const Item& item, LocalState& local) {
    // A four-byte usage carries its page in the upper half.
    const auto usage = static_cast<std::uint16_t>(item.data & 0xFFFFu);
    // Relies on the numeric order of the local tags, where Usage, Usage Minimum and Usage Maximum
    // come first, so that wide items of other tags leave the page alone. Data 0x00090005 gives
    // page 0x0009 and usage 0x0005.
    if (item.dataSize == 4 && item.tag <= local_tag::UsageMaximum) {
        local.pageOfUsages = static_cast<std::uint16_t>(item.data >> 16);
    }
    switch (item.tag) {
        case local_tag::Usage:
            local.usages.push_back(usage);
            break;
        case local_tag::UsageMinimum:
            local.usageMinItem = item;
            break;
        case local_tag::UsageMaximum:
            local.usageMaxItem = item;
            break;
        default:
            break;  // designators, strings and delimiters do not shape reports
    }
}

// Empty for Main items that carry no data, such as collections; the caller then makes no field but
// still clears the local state.
std::optional<ReportKind> kindOf(const Item& item) {
    switch (item.tag) {
        case main_tag::Input:
            return ReportKind::Input;
        case main_tag::Output:
            return ReportKind::Output;
        case main_tag::Feature:
            return ReportKind::Feature;
        default:
            return std::nullopt;
    }
}

// Takes a snapshot of both states at a Main item. The bit offset stays 0 here, since just the
// caller knows how long the report already is.
Field makeField(const Item& item, ReportKind kind, const GlobalState& state,
                const LocalState& local) {
    Field field;
    field.itemOffset = item.offset;
    field.kind = kind;
    field.reportId = state.reportId;
    field.numbered = state.numbered;
    field.size = state.size;
    field.count = state.count;
    field.usagePage = local.pageOfUsages.value_or(state.usagePage);
    field.usages = local.usages;
    // A range needs both ends. With one end alone usageRange stays empty, though the lone item is
    // still copied into the field below; the order of the two ends is not checked.
    if (local.usageMinItem && local.usageMaxItem) {
        field.usageRange = {static_cast<std::uint16_t>(local.usageMinItem->data & 0xFFFFu),
                            static_cast<std::uint16_t>(local.usageMaxItem->data & 0xFFFFu)};
    }
    field.logicalMin = state.logicalMin;
    field.logicalMax = state.logicalMax;
    field.physicalMin = state.physicalMin;
    field.physicalMax = state.physicalMax;
    field.unit = state.unit;
    field.unitExponent = state.unitExponent;
    field.flags = item.data;
    field.reportSizeItem = state.sizeItem;
    field.reportCountItem = state.countItem;
    field.logicalMinItem = state.logicalMinItem;
    field.logicalMaxItem = state.logicalMaxItem;
    field.usageMinItem = local.usageMinItem;
    field.usageMaxItem = local.usageMaxItem;
    return field;
}

}  // namespace

std::int32_t unitExponentOf(const Item& item) {
    // The nibble rule covers one-byte data up to 0x0F: 0x07 stays 7 and 0x0E becomes 14 - 16 = -2.
    // One byte such as 0xFE is above that range and goes through signedData instead.
    if (item.dataSize == 1 && item.data <= 0xF) {
        return item.data >= 8 ? static_cast<std::int32_t>(item.data) - 16
                              : static_cast<std::int32_t>(item.data);
    }
    return item.signedData();
}

std::uint64_t ReportLayout::longestWithIdByte(ReportKind kind) const {
    std::uint64_t longest = 0;
    bool any = false;
    for (const Report& report : reports) {
        // Reports without bits are passed over, so a kind that has just empty ones yields 0 rather
        // than a lone ID byte.
        if (report.kind == kind && report.bits > 0) {
            any = true;
            longest = std::max(longest, (report.bits + 7) / 8);
        }
    }
    // A longest report of 12 bits takes (12 + 7) / 8 = 2 bytes and gives 3 with the ID byte.
    return any ? longest + 1 : 0;
}

ReportLayout layOutReports(const ItemScan& scan) {
    GlobalState state;
    std::vector<GlobalState> pushed;
    LocalState local;
    // The key gathers fields of one report even where the descriptor switches between IDs, and its
    // order becomes the order of layout.reports.
    std::map<std::tuple<ReportKind, std::uint32_t>, Report> reports;
    ReportLayout layout;

    for (const Item& item : scan.items) {
        if (item.type == ItemType::Global) {
            applyGlobal(item, state, pushed);
            // Kept apart from the state because a Pop can restore a state from before the first
            // Report ID item.
            layout.numbered = layout.numbered || state.numbered;
        } else if (item.type == ItemType::Local) {
            applyLocal(item, local);
        } else if (item.type == ItemType::Main) {
            if (const auto kind = kindOf(item)) {
                Report& report = reports[{*kind, state.reportId}];
                report.kind = *kind;
                report.id = state.reportId;
                Field field = makeField(item, *kind, state, local);
                // The offset is read before the field's own bits are added: eight 1-bit values
                // followed by two 8-bit ones get offsets 0 and 8, and the report ends at 24 bits.
                field.bitOffset = report.bits;
                // Size times count can come close to 2^64, so the field is capped before the
                // addition as well; the sum is then at most 2^41 and cannot wrap.
                report.bits =
                    std::min(report.bits + std::min(field.bits(), kBitsCeiling), kBitsCeiling);
                report.fields.push_back(std::move(field));
            }
            local = {};  // every Main item, collections too, ends the local items before it
        }
    }
    for (auto& entry : reports) {
        layout.reports.push_back(std::move(entry.second));
    }
    return layout;
}

}  // namespace hid::descriptor
