#pragma once

#include <string>
#include <vector>

#include "platform/hid/hid_backend.h"
#include "platform/hid/hid_types.h"

namespace hid {

// A device the scan has opened and identified.
struct IdentifiedDevice {
    ListedDevice listed;
    DeviceAttributes attributes;
    DeviceCaps caps;
    bool accessDenied = false;      // the read/write open was refused for lack of rights
    bool readWriteRefused = false;  // the read/write open was refused for any reason
};

// The system's device list at one moment, and the identity of each listed device that the
// controller did not hold yet. Devices that cannot be opened or identified are left out of
// `identified` but stay in `listed`.
struct DeviceScan {
    std::vector<ListedDevice> listed;
    std::vector<IdentifiedDevice> identified;
};

// Lists the system's devices and opens each one not in `known` (instance IDs) to identify it,
// read/write or else query-only, then closes it. Runs on the controller's scanning thread and
// may wait as long as the system holds an open; never throws for a device that fails.
DeviceScan scanDevices(HidBackend& backend, const std::vector<std::string>& known);

}  // namespace hid
