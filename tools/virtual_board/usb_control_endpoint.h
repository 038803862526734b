#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tools/virtual_board/board_fault.h"
#include "tools/virtual_board/board_identity.h"
#include "tools/virtual_board/board_transport.h"
#include "tools/virtual_board/report_store.h"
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
// strings, SET_REPORT and GET_REPORT by the descriptor's reports (wValue: the report's type in
// the high byte, its ID in the low), the standard requests a host makes while configuring the
// device, a stall for anything else.
class UsbControlEndpoint {
public:
    // `identity` is the transport's and outlives the endpoint.
    explicit UsbControlEndpoint(const BoardIdentity& identity)
        : identity_(identity), reports_(ReportStore::forDescriptor(identity.reportDescriptor)) {}

    // Notes the input report sent last for `reportId` (0 without numbered reports), its data
    // after any ID byte, which GET_REPORT(input) answers with.
    void noteInput(std::uint8_t reportId, std::span<const std::uint8_t> data) {
        reports_.noteInput(reportId, data);
    }

    // The answer to the control request `submit` while the board plays `fault`; a SET_REPORT
    // of a feature report keeps its value.
    ControlAnswer answer(const usbip::Submit& submit, BoardFault fault);

private:
    ControlAnswer answerSetReport(const usbip::Submit& submit, BoardFault fault);
    ControlAnswer answerGetReport(const usbip::SetupPacket& setup) const;

    const BoardIdentity& identity_;
    ReportStore reports_;
};

}  // namespace vboard
