/*
 * Finds the one HID device a command should work on, opens it and gets its report descriptor. Text
 * from --device becomes a DeviceMatch, chooseDevice checks the options and searches until exactly
 * one device fits or the wait ends, and openChosen then tries the access modes its caller accepts.
 * descriptorOf comes last because it may need the open channel. Functions that take `status` write
 * their own error line and set it only on failure, so callers must test the returned value first
 * and leave `status` unread on success.
 */
#include "tools/ctl/input/device_choice.h"

#include <charconv>
#include <string_view>

#include "platform/hid/text/hex_text.h"
#include "platform/hid/text/printable_text.h"
#include "tools/ctl/exit_status.h"
#include "tools/ctl/input/board_choice.h"

namespace ctl {
namespace {

#ifdef _WIN32
// Follows the path and purpose in openChosen's error line, and only where an open was refused for
// lack of access.
constexpr char kAccessRemedy[] =
    "Windows keeps the input of keyboards and mice for itself, and a program may hold a device "
    "open for itself";
#else
constexpr char kAccessRemedy[] =
    "hidraw nodes belong to root unless a udev rule grants access (run as root, or add a rule "
    "for this device)";
#endif

std::string usbIdText(std::uint16_t vendorId, std::uint16_t productId) {
    return hid::hexDigits(vendorId, 4) + ":" + hid::hexDigits(productId, 4);
}

// A device the system could not describe never matches, since its IDs are unknown. The serial
// number counts only if the user gave one, and must then be equal in full, including case.
bool matches(const DescribedDevice& device, const DeviceMatch& match) {
    return device.details && device.details->attributes.VendorID == match.vendorId &&
           device.details->attributes.ProductID == match.productId &&
           (!match.serialNumber || device.details->serialNumber == *match.serialNumber);
}

std::string matchText(const DeviceMatch& match) {
    return usbIdText(match.vendorId, match.productId) +
           (match.serialNumber
                ? " with serial number '" + hid::printableExcerpt(*match.serialNumber) + "'"
                : std::string());
}

// The devices that the choice names now.
std::vector<DescribedDevice> findChosen(CtlSession& session, const CommonOptions& common,
                                        const std::optional<DeviceMatch>& match) {
    // Takes a fresh listing on each call, which is how chooseDevice notices a device plugged in
    // while it waits. Without a path or a match it would return every device; chooseDevice rules
    // that out beforehand.
    std::vector<DescribedDevice> found;
    for (const hid::ListedDevice& listed : session.backend().listDevices()) {
        if (common.path && listed.path != *common.path) {
            continue;
        }
        // A device chosen by its path needs no description: the open reads its descriptor
        // anyway, and describing it first would walk the system's device tree twice.
        DescribedDevice device{listed,
                               match ? session.backend().describeDevice(listed) : std::nullopt};
        if (match && !matches(device, *match)) {
            continue;
        }
        found.push_back(std::move(device));
    }
    return found;
}

}  // namespace

std::optional<std::uint16_t> parseHexId(std::string_view text) {
    // std::from_chars does not accept a "0x" prefix in base 16, so it is removed first.
    if (text.starts_with("0x") || text.starts_with("0X")) {
        text.remove_prefix(2);
    }
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    // Comparing `end` with the end of the text refuses trailing characters, as in "12G4". The
    // limit of four digits keeps the value within 0xFFFF, so the cast below cannot cut it.
    if (text.empty() || text.size() > 4 || ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

// For "04CC:1235:A:B" the colons are at 4 and 9: the vendor is "04CC", the product is the four
// characters from 5, and the serial number is "A:B", since later colons belong to it. Without a
// second colon the product's length is larger than the text, and substr cuts it to what is there.
std::optional<DeviceMatch> parseDeviceMatch(const std::string& text, std::string& error) {
    const std::size_t first = text.find(':');
    const std::size_t second = first == std::string::npos ? first : text.find(':', first + 1);
    const auto vendor = parseHexId(std::string_view(text).substr(0, first));
    const auto product =
        first == std::string::npos
            ? std::nullopt
            : parseHexId(std::string_view(text).substr(first + 1, second - first - 1));
    if (!vendor || !product) {
        error =
            "--device takes VID:PID or VID:PID:SERIAL with the IDs in hex, as in 04CC:1235, "
            "not '" +
            hid::printableExcerpt(text) + "'";
        return std::nullopt;
    }
    DeviceMatch match{*vendor, *product, std::nullopt};
    // A second colon with nothing after it still sets a serial number, an empty one, which
    // matches() then compares.
    if (second != std::string::npos) {
        match.serialNumber = text.substr(second + 1);
    }
    return match;
}

std::vector<DescribedDevice> describeDevices(hid::HidBackend& backend) {
    std::vector<DescribedDevice> devices;
    for (hid::ListedDevice& listed : backend.listDevices()) {
        // Must come before the push, which moves `listed` away.
        auto details = backend.describeDevice(listed);
        devices.push_back({std::move(listed), std::move(details)});
    }
    return devices;
}

std::optional<DescribedDevice> chooseDevice(CtlSession& session, const CommonOptions& common,
                                            const std::optional<DeviceMatch>& match,
                                            const std::string& command, int& status) {
    CommandOutput& output = session.output();
    // Option mistakes are reported before the system is asked for anything, so a wrong command
    // line fails at once instead of after the wait. Past these checks exactly one of the path and
    // the match is set, and the error texts below rely on that when they dereference `match`.
    if (common.serial) {
        status = output.fail(kUsageError, "--serial picks a board; " + command +
                                              " takes --device VID:PID:SERIAL for any device");
        return std::nullopt;
    }
    if (!common.path && !match) {
        status = output.fail(kUsageError, command +
                                              " needs a device: give --path P or --device "
                                              "VID:PID[:SERIAL] (dorlit-ctl devices lists them)");
        return std::nullopt;
    }
    if (common.path && match) {
        status = output.fail(kUsageError, "--path and --device both choose a device; give one");
        return std::nullopt;
    }
    if (!session.backend().servicesPresent()) {
        status = noHidServices(session);
        return std::nullopt;
    }
    // The steady clock keeps the wait right when the system time is changed.
    const auto deadline = std::chrono::steady_clock::now() + common.wait;
    std::vector<DescribedDevice> found = findChosen(session, common, match);
    // The search above has already run once, so a zero wait still finds a device that is attached.
    // Each turn runs the main loop between searches, which lets a stop request be seen. An
    // interrupt and a passed deadline both leave `found` empty and end in the same error.
    while (found.empty() && !session.stopRequested() &&
           std::chrono::steady_clock::now() < deadline) {
        session.loop().runOnce(CtlSession::kLoopSlice);
        found = findChosen(session, common, match);
    }
    if (found.empty()) {
        status = output.fail(kNoBoard, common.path
                                           ? "no HID device is attached at '" +
                                                 hid::printableExcerpt(*common.path) + "'"
                                           : "no HID device " + matchText(*match) + " is attached");
        return std::nullopt;
    }
    // No device is preferred when several fit, because a command could then act on the wrong one.
    // The paths are listed so that the user can pass one to --path.
    if (found.size() > 1) {
        std::string paths;
        for (const DescribedDevice& device : found) {
            paths += (paths.empty() ? "" : ", ") + hid::printableText(device.listed.path);
        }
        status = output.fail(kUsageError, std::to_string(found.size()) + " devices are " +
                                              matchText(*match) + " (" + paths +
                                              "): choose one with --path or its serial number");
        return std::nullopt;
    }
    return std::move(found.front());
}

std::unique_ptr<hid::HidChannel> openChosen(CtlSession& session, const DescribedDevice& device,
                                            std::initializer_list<hid::OpenMode> modes,
                                            const std::string& purpose, int& status) {
    // Remembers a denial from any mode. If the first mode is denied and the second fails for
    // another reason, the user still gets the advice on access.
    bool accessDenied = false;
    for (const hid::OpenMode mode : modes) {
        // Starts fresh for each mode, so an earlier refusal is not counted again for this one.
        hid::OpenRefusal refusal = hid::OpenRefusal::None;
        if (auto channel = session.backend().open(device.listed, mode, refusal)) {
            return channel;
        }
        accessDenied = accessDenied || refusal == hid::OpenRefusal::AccessDenied;
    }
    const std::string path = hid::printableText(device.listed.path);
    status = session.output().fail(
        kIoError, accessDenied
                      ? "no permission to open " + path + " to " + purpose + ": " + kAccessRemedy
                      : "cannot open " + path + " to " + purpose);
    return nullptr;
}

// A device chosen by its path has no details, so its descriptor is read from the channel. The same
// happens when the details hold an empty descriptor.
std::vector<std::uint8_t> descriptorOf(const DescribedDevice& device, hid::HidChannel& channel) {
    if (device.details && !device.details->reportDescriptor.empty()) {
        return device.details->reportDescriptor;
    }
    std::vector<std::uint8_t> descriptor;
    if (!channel.readReportDescriptor(descriptor)) {
        // Drops whatever a failed read left behind, so callers see a failure as an empty
        // descriptor and never as part of one.
        descriptor.clear();
    }
    return descriptor;
}

}  // namespace ctl
