#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/hid/devices/hid_device.h"
#include "tools/ctl/ctl_options.h"
#include "tools/ctl/ctl_session.h"
#include "tools/ctl/output/board_lines.h"

namespace ctl {

// Whether `device` is a Dorlit board, by its USB identity.
bool isBoard(const hid::TJvHidDevice& device);

// One board the options allow, at its index in the controller's list.
struct FoundBoard {
    int index;
    BoardRow row;
};

// Whose serial numbers a search asks the boards for: a string request goes over the bus, and
// one that the device does not answer holds the command for a second.
enum class SerialNumbers {
    Read,         // every board's, for output that shows them
    ToMatchOnly,  // only where --serial picks by them; the rows' serial numbers are empty else
};

// The boards that --serial or --path allow, in list order. The session's controller must run.
std::vector<FoundBoard> findBoards(CtlSession& session, const CommonOptions& options,
                                   SerialNumbers serials = SerialNumbers::Read);

// The same, waiting up to --wait for one to be plugged in (or until the user interrupts).
std::vector<FoundBoard> waitForBoards(CtlSession& session, const CommonOptions& options,
                                      SerialNumbers serials = SerialNumbers::Read);

// The index of the board the options name among `rows`, or nullopt after writing the error
// into `status`: none found, or a serial number that more than one board has.
std::optional<std::size_t> pickRow(CtlSession& session, const CommonOptions& options,
                                   const std::vector<BoardRow>& rows, int& status);

// The same among `found`, boards with a `row`; nullptr for none.
template <class Board>
const Board* pickBoard(CtlSession& session, const CommonOptions& options,
                       const std::vector<Board>& found, int& status) {
    std::vector<BoardRow> rows;
    for (const Board& board : found) {
        rows.push_back(board.row);
    }
    const auto picked = pickRow(session, options, rows, status);
    return picked ? &found[*picked] : nullptr;
}

// Writes the error line for no board found; returns the no-board status.
int noBoard(CtlSession& session, const CommonOptions& options);

// Writes the error line for a system without HID services; returns the I/O status.
int noHidServices(CtlSession& session);

// The error line's text for a board at `path` where `failed` went wrong; where the user lacks
// the rights to the board, what grants them instead.
std::string failureText(bool accessDenied, const std::string& failed, const std::string& path);

// A claimed board, released when this goes. Main thread.
class ClaimedBoard {
public:
    ClaimedBoard() = default;
    ClaimedBoard(hid::TJvHidDeviceController& controller, hid::TJvHidDevice* device, BoardRow row);
    ClaimedBoard(ClaimedBoard&& other) noexcept;
    ClaimedBoard& operator=(ClaimedBoard&& other) noexcept;
    ~ClaimedBoard();

    explicit operator bool() const { return device_ != nullptr; }
    hid::TJvHidDevice& device() const { return *device_; }
    const BoardRow& row() const { return row_; }
    void release();

private:
    hid::TJvHidDeviceController* controller_ = nullptr;
    hid::TJvHidDevice* device_ = nullptr;
    BoardRow row_;
};

// The board the options name, claimed, or an empty one after writing the error into `status`.
ClaimedBoard claimBoard(CtlSession& session, const CommonOptions& options, int& status,
                        SerialNumbers serials = SerialNumbers::Read);

// Claims the board `picked` names; an empty one where the controller refuses.
ClaimedBoard claimFound(CtlSession& session, const FoundBoard& picked);

// Whether the system lets the claimed board's reports be read (and written).
bool opensForReading(hid::TJvHidDevice& board);

// Whether the system still lists the board, which the controller learns only later.
bool stillPresent(CtlSession& session, const hid::TJvHidDevice& board);

}  // namespace ctl
