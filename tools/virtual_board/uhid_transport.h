#pragma once

#include <string>

#include "platform/hid/linux/unique_fd.h"
#include "tools/virtual_board/board_identity.h"
#include "tools/virtual_board/board_transport.h"

namespace vboard {

// A HID device made through the kernel's /dev/uhid: it appears as hidraw with the board's IDs
// and descriptor, but has no USB device above it, so USB string requests cannot reach it.
class UhidTransport : public BoardTransport {
public:
    // Opens `devicePath` (normally /dev/uhid); throws BoardError when it is missing or denied.
    // `busType` is the bus the device claims to be on (BUS_USB, BUS_BLUETOOTH, ...).
    UhidTransport(BoardIdentity identity, std::string devicePath, std::uint16_t busType);
    ~UhidTransport() override;

    void plug() override;
    void unplug() override;
    bool plugged() const override { return plugged_; }
    bool sendInput(std::uint8_t reportId, std::span<const std::uint8_t> data) override;
    int pollFd() const override { return fd_.get(); }
    std::vector<OutputReport> receive() override;
    bool holdsInputUntilRead() const override { return false; }
    bool hostReading() override { return opened_; }

private:
    BoardIdentity identity_;
    std::string devicePath_;
    std::uint16_t busType_;
    hid::UniqueFd fd_;
    bool plugged_ = false;
    bool opened_ = false;  // some program on the host has the device open
};

}  // namespace vboard
