/*
 * Decides how the board answers a request on the USB control endpoint, without sending anything
 * itself: the result says whether to return data, acknowledge, stall or hold the request, and may
 * carry an output report or a line to print. answer tries the cases in order: string faults,
 * descriptors, HID report requests, the standard status and configuration reads, and last the OUT
 * requests that only need acknowledging. Whatever matches none of them is stalled. Report values
 * live in the report store, which SET_REPORT changes and GET_REPORT reads.
 */
#include "tools/virtual_board/usb_control_endpoint.h"

#include "tools/virtual_board/usb_descriptors.h"
#include "tools/virtual_board/usb_requests.h"

namespace vboard {
namespace {

using namespace usb::request_type;
namespace standard_request = usb::standard_request;
namespace hid_request = usb::hid_request;

ControlAnswer dataAnswer(std::vector<std::uint8_t> data) {
    return {ControlAnswer::Kind::Data, std::move(data), std::nullopt, {}};
}

ControlAnswer plainAnswer(ControlAnswer::Kind kind, std::string event = {}) {
    return {kind, {}, std::nullopt, std::move(event)};
}

// The OUT requests the board carries out without a word. The codes are taken for any
// recipient: a host sends CLEAR_FEATURE to an endpoint and SET_INTERFACE to the interface,
// and the HID class's SET_PROTOCOL shares SET_INTERFACE's code.
bool acknowledgedOut(const usbip::SetupPacket& setup) {
    // Only SET_IDLE is tied to the class request type; the other codes are accepted whatever type
    // they come with.
    const bool classOut = setup.requestType == kClassInterfaceOut;
    return setup.request == standard_request::kSetConfiguration ||
           setup.request == standard_request::kSetInterface ||
           setup.request == standard_request::kClearFeature ||
           (classOut && setup.request == hid_request::kSetIdle);
}

// The report type of a GET_REPORT or SET_REPORT's wValue; nullopt for a reserved one.
std::optional<ReportKind> reportKindOf(std::uint16_t value) {
    // The high byte holds the type and the low byte the ID, so 0x0305 is feature report 5.
    switch (value >> 8) {
        case 1:
            return ReportKind::Input;
        case 2:
            return ReportKind::Output;
        case 3:
            return ReportKind::Feature;
        default:
            return std::nullopt;
    }
}

}  // namespace

ControlAnswer UsbControlEndpoint::answerSetReport(const usbip::Submit& submit, BoardFault fault) {
    const auto kind = reportKindOf(submit.setup.value);
    const auto id = static_cast<std::uint8_t>(submit.setup.value & 0xFF);
    if (!kind) {
        return plainAnswer(ControlAnswer::Kind::Stall, "set report of reserved type refused");
    }
    if (*kind == ReportKind::Output) {
        // The fault holds back output reports alone; a feature report set meanwhile is still
        // stored and answered below.
        if (fault == BoardFault::OutputNeverTaken) {
            return plainAnswer(ControlAnswer::Kind::Hold);
        }
        ControlAnswer taken = plainAnswer(ControlAnswer::Kind::Acknowledge);
        // The bytes go over with any ID byte still in front, and fromWire is told whether to
        // expect one.
        taken.outputReport = OutputReport::fromWire(submit.outData, identity_.numberedReports);
        return taken;
    }
    // The data stage of a numbered report starts with its ID, as on the interrupt endpoints.
    std::span<const std::uint8_t> data = submit.outData;
    // The ID used for the lookup comes from wValue, so the byte dropped here is not compared with
    // it. Empty data is left alone, as subspan(1) on it is undefined.
    if (reports_.numbered() && !data.empty()) {
        data = data.subspan(1);
    }
    ReportRequestResult result = reports_.set(*kind, id, data);
    return plainAnswer(
        result.refused ? ControlAnswer::Kind::Stall : ControlAnswer::Kind::Acknowledge,
        std::move(result.line));
}

ControlAnswer UsbControlEndpoint::answerGetReport(const usbip::SetupPacket& setup) const {
    const auto kind = reportKindOf(setup.value);
    const auto id = static_cast<std::uint8_t>(setup.value & 0xFF);
    if (!kind) {
        return plainAnswer(ControlAnswer::Kind::Stall, "get report of reserved type refused");
    }
    ReportRequestResult result = reports_.get(*kind, id);
    if (result.refused) {
        return plainAnswer(ControlAnswer::Kind::Stall, std::move(result.line));
    }
    std::vector<std::uint8_t> report;
    // The store keeps values without their ID, so it is put back here: report 5 with 2 data bytes
    // is answered with 3 bytes, the first being 5.
    if (reports_.numbered()) {
        report.push_back(id);
    }
    report.insert(report.end(), result.data.begin(), result.data.end());
    return dataAnswer(std::move(report));  // the transport cuts it to wLength
}

ControlAnswer UsbControlEndpoint::answer(const usbip::Submit& submit, BoardFault fault) {
    const usbip::SetupPacket& setup = submit.setup;
    // The faults are checked before the descriptor lookup, which could otherwise answer the
    // string. With neither fault set, the request goes on to that lookup and prints no line.
    if (usb::isStringRequest(setup)) {
        const std::string asked = "string " + std::to_string(setup.value & 0xFF) + " requested: ";
        if (fault == BoardFault::StringsNeverAnswered) {
            return plainAnswer(ControlAnswer::Kind::Hold, asked + "left unanswered");
        }
        if (fault == BoardFault::StringsStalled) {
            return plainAnswer(ControlAnswer::Kind::Stall, asked + "stalled");
        }
    }
    if (auto descriptor = usb::descriptorFor(identity_, setup)) {
        return dataAnswer(std::move(*descriptor));
    }
    if (setup.requestType == kClassInterfaceOut && setup.request == hid_request::kSetReport) {
        return answerSetReport(submit, fault);
    }
    if (setup.requestType == kClassInterfaceIn && setup.request == hid_request::kGetReport) {
        return answerGetReport(setup);
    }
    if (setup.requestType == kStandardDeviceIn && setup.request == standard_request::kGetStatus) {
        return dataAnswer({0, 0});  // bus powered, no remote wake-up
    }
    if (setup.requestType == kStandardDeviceIn &&
        setup.request == standard_request::kGetConfiguration) {
        return dataAnswer({1});  // the one configuration, set
    }
    // The direction is checked first because a code alone does not give it: CLEAR_FEATURE and
    // HID's GET_REPORT are both 1. A host that expects data must get a stall here, not a bare
    // acknowledgement.
    if ((setup.requestType & kDeviceToHost) != 0 || !acknowledgedOut(setup)) {
        return plainAnswer(ControlAnswer::Kind::Stall);
    }
    return plainAnswer(ControlAnswer::Kind::Acknowledge);
}

}  // namespace vboard
