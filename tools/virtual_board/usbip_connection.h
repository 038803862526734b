#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/hid/linux/unique_fd.h"
#include "tools/virtual_board/usbip_message.h"

namespace vboard {

// This program's end of the socket pair to vhci_hcd: what the kernel sends, taken as whole
// USB/IP messages, and the replies, written whole. Never waits for the kernel to send.
class UsbipConnection {
public:
    // What the session is told when the kernel closes its end: for a device on vhci_hcd the
    // socket is the cable.
    static constexpr std::string_view kDroppedByHost = "the host dropped the connection: unplugged";

    // A connected pair of local stream sockets: the connection's end and the kernel's, which
    // vhci_hcd takes at attach. Throws BoardError.
    static std::pair<UsbipConnection, hid::UniqueFd> socketPair();

    UsbipConnection() = default;

    bool open() const { return socket_.valid(); }
    // The socket to poll for readability; -1 while closed.
    int fd() const { return socket_.get(); }

    // Takes in everything the socket holds now. False when the kernel closed its end or the
    // socket failed; `failure` then says which (kDroppedByHost or the system's error), and
    // the connection is closed.
    bool receiveAvailable(std::string& failure);

    // The next whole message received; Incomplete until one is whole. A Submit or Unlink is
    // taken off the input, a Malformed one is not (the connection cannot go on after it).
    usbip::Message nextMessage();

    // Sends `bytes` whole. False when the kernel dropped the connection; it is closed then.
    bool send(const std::vector<std::uint8_t>& bytes);

    // Closes this end and drops what was received.
    void close();

private:
    explicit UsbipConnection(hid::UniqueFd socket);

    hid::UniqueFd socket_;
    std::vector<std::uint8_t> incoming_;
    std::size_t taken_ = 0;  // bytes at the front of incoming_ already decoded
};

}  // namespace vboard
