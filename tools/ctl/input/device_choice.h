#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hid/hid_backend.h"
#include "tools/ctl/ctl_command.h"
#include "tools/ctl/ctl_session.h"

namespace ctl {

// --device VID:PID[:SERIAL]: IDs in hex (with or without "0x"), the serial number as the device
// gives it.
struct DeviceMatch {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::optional<std::string> serialNumber;
};

// A 16-bit ID in hex, with or without "0x", up to four digits; nullopt for anything else.
std::optional<std::uint16_t> parseHexId(std::string_view text);

// nullopt with a one-line `error` where `text` is not of that form.
std::optional<DeviceMatch> parseDeviceMatch(const std::string& text, std::string& error);

// One device the system lists, with what it tells of it (nullopt: nothing, gone since, or not
// asked: a device chosen by its path).
struct DescribedDevice {
    hid::ListedDevice listed;
    std::optional<hid::DeviceDetails> details;
};

// Every device the system lists, each described.
std::vector<DescribedDevice> describeDevices(hid::HidBackend& backend);

// The one device that --path (in `common`) or `match` names, waiting up to --wait for it to be
// plugged in (or until the user interrupts). nullopt after writing the error and setting
// `status`: the usage status where neither names a device, where both do, or where the IDs
// match several devices; the no-board status where none matches. `command` names the command
// in the error lines.
std::optional<DescribedDevice> chooseDevice(CtlSession& session, const CommonOptions& common,
                                            const std::optional<DeviceMatch>& match,
                                            const std::string& command, int& status);

// Opens `device` in the first of `modes` the system allows; nullptr after writing the error
// (and setting `status` to the I/O status) where it allows none. `purpose` says what the open
// is for, as in "send an output report".
std::unique_ptr<hid::HidChannel> openChosen(CtlSession& session, const DescribedDevice& device,
                                            std::initializer_list<hid::OpenMode> modes,
                                            const std::string& purpose, int& status);

// The device's report descriptor: the one the system told, or else the one an open channel
// reads. Empty where there is none.
std::vector<std::uint8_t> descriptorOf(const DescribedDevice& device, hid::HidChannel& channel);

}  // namespace ctl
