/*
 * Lists the HID devices that the backend describes, narrowed by optional vendor, product and usage
 * page filters and by --path. The parser turns the hex values into a filter; run applies it to
 * each device, then finds out how far the device opens, and writes all entries in one go. A device
 * whose details could not be had can still be listed.
 */
#include "tools/ctl/commands/devices_command.h"

#include <algorithm>

#include "platform/hid/descriptor/descriptor_items.h"
#include "platform/hid/text/printable_text.h"
#include "tools/ctl/exit_status.h"
#include "tools/ctl/input/board_choice.h"
#include "tools/ctl/input/device_choice.h"
#include "tools/ctl/output/device_listing.h"

namespace ctl {
namespace {

// The filters given must all match, so --vid 04CC --pid 1235 drops a device that fits only one. An
// entry without details has no collections, so a usage page filter drops it.
bool passes(const DeviceFilter& filter, const DeviceEntry& entry) {
    const hid::DeviceAttributes attributes =
        entry.details ? entry.details->attributes : hid::DeviceAttributes{};
    if ((filter.vendorId && attributes.VendorID != *filter.vendorId) ||
        (filter.productId && attributes.ProductID != *filter.productId)) {
        return false;
    }
    return !filter.usagePage || std::any_of(entry.collections.begin(), entry.collections.end(),
                                            [&](const auto& collection) {
                                                return collection.page == *filter.usagePage;
                                            });
}

// How far this user may open the device; the system is asked, the device is not.
DeviceAccess accessTo(hid::HidBackend& backend, const hid::ListedDevice& listed) {
    // The widest access is tried first. QueryOnly is not tried, so a device that opens just for
    // queries shows as None.
    if (backend.open(listed, hid::OpenMode::ReadWrite)) {
        return DeviceAccess::ReadWrite;
    }
    return backend.open(listed, hid::OpenMode::WriteOnly) ? DeviceAccess::WriteOnly
                                                          : DeviceAccess::None;
}

}  // namespace

ParsedCommand parseDevicesCommand(const CommandArguments& arguments) {
    DeviceFilter filter;
    for (const auto& [name, value] : arguments.options) {
        const auto number = parseHexId(value);
        if (!number) {
            return UsageError{name + " takes a number in hex up to FFFF, not '" +
                              hid::printableExcerpt(value) + "'"};
        }
        (name == "--vid"   ? filter.vendorId
         : name == "--pid" ? filter.productId
                           : filter.usagePage) = number;
    }
    return std::make_unique<DevicesCommand>(filter);
}

int DevicesCommand::run(CtlSession& session, const CommonOptions& common) {
    hid::HidBackend& backend = session.backend();
    if (!backend.servicesPresent()) {
        return noHidServices(session);
    }
    std::vector<DeviceEntry> entries;
    for (DescribedDevice& device : describeDevices(backend)) {
        if (common.path && device.listed.path != *common.path) {
            continue;
        }
        // The details are moved out of device here, so the code below reads them from entry;
        // device.listed stays whole for accessTo.
        DeviceEntry entry{device.listed.path, std::move(device.details), {}, DeviceAccess::None};
        if (entry.details) {
            entry.collections = hid::descriptor::topLevelCollections(
                hid::descriptor::readItems(entry.details->reportDescriptor));
        }
        if (!passes(filter_, entry)) {
            continue;
        }
        // Asked only after the filters, because it opens the device.
        entry.access = accessTo(backend, device.listed);
        entries.push_back(std::move(entry));
    }
    // An empty list is still written and counts as success.
    session.output().write(formatDeviceListing(entries, common.json));
    return kSuccess;
}

}  // namespace ctl
