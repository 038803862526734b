/*
 * Lists the devices of the backend and identifies those whose instance ID the caller does not know
 * yet. Each new device is opened just long enough to read its attributes and capabilities.
 */
#include "platform/hid/devices/device_scan.h"

#include <algorithm>
#include <optional>

namespace hid {
namespace {

std::optional<IdentifiedDevice> identify(HidBackend& backend, const ListedDevice& listed) {
    IdentifiedDevice device{listed, {}, {}, false, false};
    OpenRefusal refusal = OpenRefusal::None;
    auto channel = backend.open(listed, OpenMode::ReadWrite, refusal);
    // Both flags describe the read/write attempt, so they are set before the query-only fallback
    // replaces the channel.
    device.accessDenied = refusal == OpenRefusal::AccessDenied;
    device.readWriteRefused = channel == nullptr;
    if (!channel) {
        channel = backend.open(listed, OpenMode::QueryOnly);
    }
    // Attributes are required: without them the device is left out of the identified ones.
    if (!channel || !channel->readAttributes(device.attributes)) {
        return std::nullopt;
    }
    // Capabilities are optional: a failed read resets them, in case some were already filled in,
    // and the device is kept.
    if (!channel->readCaps(device.caps)) {
        device.caps = {};
    }
    // The channel closes here: an unclaimed device holds nothing open between uses.
    return device;
}

}  // namespace

DeviceScan scanDevices(HidBackend& backend, const std::vector<std::string>& known) {
    DeviceScan scan;
    scan.listed = backend.listDevices();
    for (const ListedDevice& listed : scan.listed) {
        if (std::find(known.begin(), known.end(), listed.instanceId) != known.end()) {
            continue;
        }
        if (auto device = identify(backend, listed)) {
            scan.identified.push_back(std::move(*device));
        }
    }
    return scan;
}

}  // namespace hid
