/*
 * Finds the attached boards that the options allow, settles on one and claims it for a command.
 * claimBoard() is the whole path: it makes sure there is a controller, searches until a board
 * turns up or the wait ends, picks a row and claims the device at that row's index. Failures on
 * the way are written to the session's output and leave their exit status in `status`, which stays
 * untouched on success. The claim is held by a move-only object that gives the device back.
 */
#include "tools/ctl/input/board_choice.h"

#include <algorithm>
#include <utility>

#include "board/dorlit_board.h"
#include "platform/hid/text/printable_text.h"
#include "tools/ctl/exit_status.h"
#include "tools/ctl/output/device_text.h"

namespace ctl {

bool isBoard(const hid::TJvHidDevice& device) {
    return board::isBoard(device.VendorID(), device.ProductID());
}

std::vector<FoundBoard> findBoards(CtlSession& session, const CommonOptions& options,
                                   SerialNumbers serials) {
    // Dereferenced unchecked: the caller must have seen that controller() is not null, as
    // claimBoard() does.
    hid::TJvHidDeviceController& controller = *session.controller();
    // --serial needs the serial numbers for its comparison below, even where the caller asked for
    // ToMatchOnly.
    const bool readSerial = serials == SerialNumbers::Read || options.serial.has_value();
    std::vector<FoundBoard> found;
    controller.OnEnumerate = [&](hid::TJvHidDevice* device, int index) {
        if (isBoard(*device)) {
            // Read while the device is visited; the object keeps a serial number it got.
            BoardRow row{device->DevicePath(),
                         readSerial ? wideToOutput(device->ReadSerialString()) : std::string(),
                         device->Attributes().VersionNumber};
            // Where both options are given, a board must match both.
            if ((!options.serial || row.serial == *options.serial) &&
                (!options.path || row.path == *options.path)) {
                found.push_back({index, std::move(row)});
            }
        }
        return true;
    };
    controller.EnumerateDevices();
    // The handler holds references to this call's locals, so it must not stay set after the
    // return.
    controller.OnEnumerate = nullptr;
    return found;
}

std::vector<FoundBoard> waitForBoards(CtlSession& session, const CommonOptions& options,
                                      SerialNumbers serials) {
    // A wait of zero still gives one search, since the deadline is looked at only after it.
    const auto deadline = std::chrono::steady_clock::now() + options.wait;
    for (;;) {
        auto found = findBoards(session, options, serials);
        if (!found.empty() || session.stopRequested() ||
            std::chrono::steady_clock::now() >= deadline) {
            return found;
        }
        // Searches again only once the count has moved. When the deadline or an interrupt ends the
        // inner loop instead, the outer one still makes a last search before it returns.
        const int seen = session.deviceChanges();
        while (session.deviceChanges() == seen && !session.stopRequested() &&
               std::chrono::steady_clock::now() < deadline) {
            session.loop().runOnce(CtlSession::kLoopSlice);
        }
    }
}

std::optional<std::size_t> pickRow(CtlSession& session, const CommonOptions& options,
                                   const std::vector<BoardRow>& rows, int& status) {
    if (rows.empty()) {
        status = noBoard(session, options);
        return std::nullopt;
    }
    // Two boards may share a serial number: a command for one of them must not reach the other.
    if (options.serial && rows.size() > 1) {
        std::string paths;
        for (const BoardRow& row : rows) {
            paths += (paths.empty() ? "" : ", ") + hid::printableText(row.path);
        }
        status = session.output().fail(kUsageError, "more than one board has serial number '" +
                                                        hid::printableText(*options.serial) +
                                                        "' (" + paths + "); pick one with --path");
        return std::nullopt;
    }
    // Without --serial, several rows are no error: with three boards attached and no option given,
    // the first in list order is taken.
    return 0;
}

int noBoard(CtlSession& session, const CommonOptions& options) {
    std::string which = " is attached";
    if (options.serial) {
        // With both options given, the message names the serial number alone.
        which = " with serial number '" + hid::printableText(*options.serial) + "' is attached";
    } else if (options.path) {
        which = " is attached at '" + hid::printableText(*options.path) + "'";
    }
    return session.output().fail(kNoBoard, "no Dorlit board (" + board::usbId() + ")" + which);
}

int noHidServices(CtlSession& session) {
    return session.output().fail(kIoError, "the system's HID services are not available");
}

// `failed` is put directly before the path, so it must bring its own trailing space. It is not
// used where access was denied.
std::string failureText(bool accessDenied, const std::string& failed, const std::string& path) {
    return accessDenied ? board::accessDeniedText(hid::printableText(path))
                        : failed + hid::printableText(path);
}

ClaimedBoard::ClaimedBoard(hid::TJvHidDeviceController& controller, hid::TJvHidDevice* device,
                           BoardRow row)
    : controller_(&controller), device_(device), row_(std::move(row)) {}

// The source is left without a device, so only one of the two objects releases it.
ClaimedBoard::ClaimedBoard(ClaimedBoard&& other) noexcept
    : controller_(other.controller_),
      device_(std::exchange(other.device_, nullptr)),
      row_(std::move(other.row_)) {}

ClaimedBoard& ClaimedBoard::operator=(ClaimedBoard&& other) noexcept {
    if (this != &other) {
        // The board held so far goes back first; its pointer would otherwise be overwritten and
        // never released.
        release();
        controller_ = other.controller_;
        device_ = std::exchange(other.device_, nullptr);
        row_ = std::move(other.row_);
    }
    return *this;
}

ClaimedBoard::~ClaimedBoard() {
    release();
}

void ClaimedBoard::release() {
    if (device_ != nullptr) {
        // The pointer is cleared before the call, so an explicit release() followed by the
        // destructor releases once.
        controller_->ReleaseDevice(std::exchange(device_, nullptr));
    }
}

ClaimedBoard claimFound(CtlSession& session, const FoundBoard& picked) {
    hid::TJvHidDevice* device = nullptr;
    // The index counts in the controller's list as the search saw it, so the claim should follow
    // the search before the main loop runs again.
    if (!session.controller()->ClaimDeviceAt(picked.index, device)) {
        return {};
    }
    return ClaimedBoard(*session.controller(), device, picked.row);
}

ClaimedBoard claimBoard(CtlSession& session, const CommonOptions& options, int& status,
                        SerialNumbers serials) {
    // Must come before the search, which uses the controller without a check. This call may also
    // be the one that starts it.
    if (session.controller() == nullptr) {
        status = noHidServices(session);
        return {};
    }
    const auto found = waitForBoards(session, options, serials);
    // Points into `found`, which must stay alive and unchanged while it is used. On nullptr,
    // pickRow() has already written the error and `status`.
    const FoundBoard* picked = pickBoard(session, options, found, status);
    if (picked == nullptr) {
        return {};
    }
    ClaimedBoard claimed = claimFound(session, *picked);
    if (!claimed) {
        status = session.output().fail(
            kIoError, "cannot claim the board at " + hid::printableText(picked->row.path));
    }
    return claimed;
}

bool opensForReading(hid::TJvHidDevice& board) {
    // The claim starts reading only where the device opens for reading and writing, and says
    // nothing where it does not: ask the system the same question, off this thread.
    return board.OpensForReports();
}

bool stillPresent(CtlSession& session, const hid::TJvHidDevice& board) {
    // The controller learns of an unplug only from the main loop; the system's list is current.
    if (!board.Attached()) {
        return false;
    }
    const auto listed = session.backend().listDevices();
    // Compared by instance id. A board the controller still counts as attached is reported gone
    // once the fresh list lacks its id.
    return std::any_of(listed.begin(), listed.end(), [&](const hid::ListedDevice& device) {
        return device.instanceId == board.InstanceId();
    });
}

}  // namespace ctl
