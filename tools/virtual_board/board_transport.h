#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tools/virtual_board/board_fault.h"

namespace vboard {

// One output report as the board's firmware receives it.
struct OutputReport {
    std::uint8_t reportId = 0;            // 0 for a descriptor without report IDs
    std::vector<std::uint8_t> data;       // the bytes after the report ID
    std::vector<std::uint8_t> wireBytes;  // exactly what the transport handed over

    // On the wire a report carries its ID only where the descriptor numbers reports.
    static OutputReport fromWire(std::span<const std::uint8_t> bytes, bool numberedReports) {
        OutputReport report;
        report.wireBytes.assign(bytes.begin(), bytes.end());
        auto dataStart = report.wireBytes.begin();
        if (numberedReports && dataStart != report.wireBytes.end()) {
            report.reportId = *dataStart++;
        }
        report.data.assign(dataStart, report.wireBytes.end());
        return report;
    }
};

// The way the virtual board reaches the host's HID stack. Methods throw BoardError when the
// system refuses; the destructor leaves nothing behind in the system.
class BoardTransport {
public:
    virtual ~BoardTransport() = default;

    // Makes the board present to the host (plug in); nothing when it is present already.
    virtual void plug() = 0;
    // Makes the board disappear from the host (unplug); nothing when it is absent already.
    virtual void unplug() = 0;
    virtual bool plugged() const = 0;

    // Sends one input report to the host. `reportId` is used only with numbered reports.
    // False when the host did not take it (board unplugged, host not reading).
    virtual bool sendInput(std::uint8_t reportId, std::span<const std::uint8_t> data) = 0;

    // The descriptor to poll for readability, or -1 while there is nothing to wait for.
    virtual int pollFd() const = 0;

    // Called when pollFd() is readable: handles what the host sent and returns the output
    // reports among it. Never blocks.
    virtual std::vector<OutputReport> receive() = 0;

    // Whether an input report sent before the host reads waits for the host (the gadget's
    // function holds one) instead of being lost (uhid).
    virtual bool holdsInputUntilRead() const = 0;

    // Whether the host reads input reports now: on uhid from the open and close events that
    // receive() takes; on the gadget once the host has taken the report sent first (a close
    // cannot be seen there). Never blocks.
    virtual bool hostReading() = 0;

    // The poll events on pollFd(), besides POLLIN, that tell of a change of hostReading() or
    // of room for the next input report; 0 where POLLIN tells of both.
    virtual short inputRoomEvents() const { return 0; }

    // Makes the board misbehave from now on (BoardFault::Good ends it); false when this
    // transport cannot play that fault.
    virtual bool setFault(BoardFault fault) { return fault == BoardFault::Good; }

    // Lines about what the host did that a fault made the board answer unusually, since the
    // last call; the session shows them.
    virtual std::vector<std::string> takeEvents() { return {}; }
};

}  // namespace vboard
