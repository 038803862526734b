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
    const bool classOut = setup.requestType == kClassInterfaceOut;
    return setup.request == standard_request::kSetConfiguration ||
           setup.request == standard_request::kSetInterface ||
           setup.request == standard_request::kClearFeature ||
           (classOut && setup.request == hid_request::kSetIdle);
}

}  // namespace

ControlAnswer UsbControlEndpoint::answer(const usbip::Submit& submit, BoardFault fault) const {
    const usbip::SetupPacket& setup = submit.setup;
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
        if (fault == BoardFault::OutputNeverTaken) {
            return plainAnswer(ControlAnswer::Kind::Hold);
        }
        ControlAnswer taken = plainAnswer(ControlAnswer::Kind::Acknowledge);
        taken.outputReport = OutputReport::fromWire(submit.outData, identity_.numberedReports);
        return taken;
    }
    if (setup.requestType == kClassInterfaceIn && setup.request == hid_request::kGetReport) {
        // Before any input report, one of zeros as long as the longest report.
        return dataAnswer(lastInput_.empty() ? std::vector<std::uint8_t>(identity_.reportLength)
                                             : lastInput_);
    }
    if (setup.requestType == kStandardDeviceIn && setup.request == standard_request::kGetStatus) {
        return dataAnswer({0, 0});  // bus powered, no remote wake-up
    }
    if (setup.requestType == kStandardDeviceIn &&
        setup.request == standard_request::kGetConfiguration) {
        return dataAnswer({1});  // the one configuration, set
    }
    if ((setup.requestType & kDeviceToHost) != 0 || !acknowledgedOut(setup)) {
        return plainAnswer(ControlAnswer::Kind::Stall);
    }
    return plainAnswer(ControlAnswer::Kind::Acknowledge);
}

}  // namespace vboard
