#pragma once

#include <linux/uhid.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/hid/linux/unique_fd.h"
#include "tools/virtual_board/board_identity.h"
#include "tools/virtual_board/board_transport.h"
#include "tools/virtual_board/report_store.h"

namespace vboard {

// A HID device made through the kernel's /dev/uhid: it appears as hidraw with the board's IDs
// and descriptor, but has no USB device above it, so USB string requests cannot reach it. The
// host's GET_REPORT and SET_REPORT requests are answered from the descriptor's reports.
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
    std::vector<std::string> takeEvents() override;

private:
    void answerGetReport(const uhid_get_report_req& request);
    // Returns the output report a SET_REPORT(output) carried, if any.
    std::optional<OutputReport> answerSetReport(const uhid_set_report_req& request);
    void reply(const uhid_event& event);

    BoardIdentity identity_;
    std::string devicePath_;
    std::uint16_t busType_;
    hid::UniqueFd fd_;
    bool plugged_ = false;
    bool opened_ = false;  // some program on the host has the device open
    ReportStore reports_;
    std::vector<std::string> events_;
};

}  // namespace vboard
