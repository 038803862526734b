#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace vboard {

// One output report as the board's firmware receives it.
struct OutputReport {
    std::uint8_t reportId = 0;            // 0 for a descriptor without report IDs
    std::vector<std::uint8_t> data;       // the bytes after the report ID
    std::vector<std::uint8_t> wireBytes;  // exactly what the transport handed over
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
};

}  // namespace vboard
