#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "tools/virtual_board/board_fault.h"
#include "tools/virtual_board/board_identity.h"
#include "tools/virtual_board/board_transport.h"
#include "tools/virtual_board/usb_control_endpoint.h"
#include "tools/virtual_board/usbip_connection.h"
#include "tools/virtual_board/usbip_message.h"
#include "tools/virtual_board/vhci_port.h"

namespace vboard {

// The whole USB device played by this program on a port of the kernel's virtual host
// controller (usbip's vhci_hcd), over a local socket pair: the board answers every control
// request itself (descriptors, strings, SET_REPORT), so it can also leave one unanswered or
// stall it (BoardFault). Plugging attaches the port, unplugging detaches it.
class UsbipTransport : public BoardTransport {
public:
    // Checks that vhci_hcd is there (`vhciDirectory`); throws BoardError naming what is missing.
    UsbipTransport(BoardIdentity identity, std::string vhciDirectory, BoardFault fault);
    ~UsbipTransport() override;

    void plug() override;
    void unplug() override;
    bool plugged() const override { return connection_.open(); }
    bool sendInput(std::uint8_t reportId, std::span<const std::uint8_t> data) override;
    int pollFd() const override { return connection_.fd(); }
    std::vector<OutputReport> receive() override;
    bool holdsInputUntilRead() const override { return true; }
    bool hostReading() override { return hostAskedForInput_; }
    bool setFault(BoardFault fault) override;
    std::vector<std::string> takeEvents() override;

private:
    // Carries out one request; false when the fault holds it unanswered.
    bool answer(const usbip::Submit& submit, std::vector<OutputReport>& reports);
    bool answerControl(const usbip::Submit& submit, std::vector<OutputReport>& reports);
    void answerUnlink(const usbip::Unlink& unlink);
    void reply(const std::vector<std::uint8_t>& bytes);
    void dropConnection();

    BoardIdentity identity_;
    BoardFault fault_;
    UsbControlEndpoint control_{identity_};
    UsbipConnection connection_;
    // Declared after the connection, so destroyed before it: the port detaches while the
    // socket is open, as the kernel frees the port itself once the socket ends.
    VhciPort port_;
    std::vector<usbip::Submit> heldByFault_;
    std::deque<usbip::Submit> inputRequests_;             // interrupt IN URBs waiting for a report
    std::optional<std::vector<std::uint8_t>> heldInput_;  // a report sent before the host asked
    bool hostAskedForInput_ = false;
    std::vector<std::string> events_;
};

}  // namespace vboard
