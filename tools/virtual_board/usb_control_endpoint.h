#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/virtual_board/board_fault.h"
#include "tools/virtual_board/board_identity.h"
#include "tools/virtual_board/board_transport.h"
#include "tools/virtual_board/usbip_message.h"

namespace vboard {

// What the board does with one control request.
struct ControlAnswer {
    enum class Kind {
        Data,         // sends `data`, cut to what the host asked for
        Acknowledge,  // ends the request without data: an OUT request carried out
        Stall,        // refuses the request
        Hold,         // leaves it unanswered while the fault lasts
    };
    Kind kind = Kind::Stall;
    std::vector<std::uint8_t> data;
    std::optional<OutputReport> outputReport;  // what a SET_REPORT carried, once taken
    std::string event;  // a line for the session where a fault shaped the answer; empty else
};

// The board's endpoint 0, as its firmware answers control requests: the descriptors and
// strings, SET_REPORT and GET_REPORT, the standard requests a host makes while configuring
// the device, a stall for anything else.
class UsbControlEndpoint {
public:
    // `identity` is the transport's and outlives the endpoint.
    explicit UsbControlEndpoint(const BoardIdentity& identity) : identity_(identity) {}

    // Keeps the input report sent last (as it travels), which GET_REPORT answers with.
    void setLastInput(std::vector<std::uint8_t> report) { lastInput_ = std::move(report); }

    // The answer to the control request `submit` while the board plays `fault`.
    ControlAnswer answer(const usbip::Submit& submit, BoardFault fault) const;

private:
    const BoardIdentity& identity_;
    std::vector<std::uint8_t> lastInput_;
};

}  // namespace vboard
