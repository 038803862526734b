#include "tools/ctl/input/listed_boards.h"

#include <chrono>
#include <optional>
#include <string>

#include "board/dorlit_board.h"
#include "platform/hid/devices/device_waits.h"
#include "platform/hid/devices/serial_number_rule.h"
#include "platform/hid/threads/job_thread.h"
#include "tools/ctl/output/device_text.h"

namespace ctl {
namespace {

// The board's serial number, or empty where it gave none in time. The worker may outlive a
// request that the board holds; it keeps the backend alive and ends once the system returns.
std::string serialNumberOf(CtlSession& session, const hid::ListedDevice& listed) {
    hid::JobThread worker;
    const auto serial = worker.runWaiting<std::optional<std::u16string>>(
        [backend = session.sharedBackend(), listed]() -> std::optional<std::u16string> {
            const auto channel = backend->open(listed, hid::OpenMode::QueryOnly);
            return channel ? hid::readSerialNumber(*channel) : std::nullopt;
        },
        hid::waits::kQuery);
    return serial && *serial ? wideToOutput(**serial) : std::string();
}

std::vector<ListedBoard> listedBoards(CtlSession& session, const CommonOptions& options,
                                      SerialNumbers serials) {
    const bool readSerial = serials == SerialNumbers::Read || options.serial.has_value();
    std::vector<ListedBoard> found;
    for (hid::ListedDevice& listed : session.backend().listDevices()) {
        if (options.path && listed.path != *options.path) {
            continue;
        }
        // Not describeDevice: on Windows that asks every device for its strings.
        hid::DeviceAttributes attributes;
        const auto channel = session.backend().open(listed, hid::OpenMode::QueryOnly);
        if (!channel || !channel->readAttributes(attributes) ||
            !board::isBoard(attributes.VendorID, attributes.ProductID)) {
            continue;
        }
        BoardRow row{listed.path, readSerial ? serialNumberOf(session, listed) : std::string(),
                     attributes.VersionNumber};
        if (options.serial && row.serial != *options.serial) {
            continue;
        }
        found.push_back({std::move(listed), std::move(row)});
    }
    return found;
}

}  // namespace

std::vector<ListedBoard> waitForListedBoards(CtlSession& session, const CommonOptions& options,
                                             SerialNumbers serials) {
    const auto deadline = std::chrono::steady_clock::now() + options.wait;
    std::vector<ListedBoard> found = listedBoards(session, options, serials);
    // Nothing wakes the loop on a plug here (no change watch): it looks again each slice.
    while (found.empty() && !session.stopRequested() &&
           std::chrono::steady_clock::now() < deadline) {
        session.loop().runOnce(CtlSession::kLoopSlice);
        found = listedBoards(session, options, serials);
    }
    return found;
}

}  // namespace ctl
