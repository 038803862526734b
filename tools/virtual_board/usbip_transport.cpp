/*
 * Plays the board on a vhci_hcd port. plug attaches one end of a socket pair; receive then reads
 * requests from the other, answers each through answer, and returns the output reports they
 * carried. What cannot be answered yet waits: heldByFault_ keeps requests until setFault or an
 * unlink, inputRequests_ keeps polls until sendInput has a report, and heldInput_ keeps a report
 * until a poll comes. dropConnection empties all three, while events_ outlives it, so the session
 * can still learn why the board went away.
 */
#include "tools/virtual_board/usbip_transport.h"

#include <algorithm>
#include <cerrno>
#include <utility>
#include <variant>

#include "tools/virtual_board/board_error.h"

namespace vboard {

// control_ refers to the identity_ member, not to the parameter moved from here; identity_ is
// declared first and so is filled before control_ reads its report descriptor.
UsbipTransport::UsbipTransport(BoardIdentity identity, std::string vhciDirectory, BoardFault fault)
    : identity_(std::move(identity)), fault_(fault), port_(std::move(vhciDirectory)) {}

// An exception leaving a destructor would end the program, so a failed detach stops here.
UsbipTransport::~UsbipTransport() {
    try {
        unplug();
    } catch (const BoardError&) {
        // Closing the socket below makes vhci_hcd drop the device as well.
    }
}

void UsbipTransport::plug() {
    if (plugged()) {
        return;
    }
    // connection_ is set only after the attach has worked. If attach throws, both ends close with
    // these locals and the board stays unplugged.
    auto [ours, kernels] = UsbipConnection::socketPair();
    port_.attach(kernels.get());  // the kernel takes its own reference to its end
    connection_ = std::move(ours);
    hostAskedForInput_ = false;
}

void UsbipTransport::unplug() {
    if (!plugged()) {
        return;
    }
    // The port is detached while the socket is still open. If that fails, the connection is
    // dropped all the same, so plugged() is false by the time the caller sees the error.
    try {
        port_.detach();
    } catch (const BoardError&) {
        dropConnection();
        throw;
    }
    dropConnection();
}

// The waiting requests go too: their seqnums mean nothing on another connection, and an old report
// must not reach the host after the next plug.
void UsbipTransport::dropConnection() {
    connection_.close();
    port_.forget();
    heldByFault_.clear();
    inputRequests_.clear();
    heldInput_.reset();
}

bool UsbipTransport::setFault(BoardFault fault) {
    fault_ = fault;
    // A board that recovers answers what it held, as its firmware would once unstuck.
    std::vector<usbip::Submit> held = std::move(heldByFault_);
    // A moved-from vector has no promised content, and requests the new fault still holds are
    // added to it below.
    heldByFault_.clear();
    std::vector<OutputReport> ignored;
    for (const usbip::Submit& submit : held) {
        if (!answer(submit, ignored)) {
            heldByFault_.push_back(submit);
        }
    }
    // No receive call is running to return these reports, so they are told as events.
    for (const OutputReport& report : ignored) {
        events_.push_back("output report of " + std::to_string(report.data.size()) +
                          " bytes taken late");
    }
    return true;
}

std::vector<std::string> UsbipTransport::takeEvents() {
    return std::exchange(events_, {});
}

bool UsbipTransport::sendInput(std::uint8_t reportId, std::span<const std::uint8_t> data) {
    if (!plugged()) {
        return false;
    }
    std::vector<std::uint8_t> report;
    // The wire form has the ID in front, the noted one does not: report 2 with data 10, 20 is sent
    // as 2, 10, 20, while noteInput gets 10, 20 and the ID apart.
    if (identity_.numberedReports) {
        report.push_back(reportId);
    }
    report.insert(report.end(), data.begin(), data.end());
    control_.noteInput(identity_.numberedReports ? reportId : 0, data);
    if (inputRequests_.empty()) {
        heldInput_ = std::move(report);  // the endpoint keeps the latest until the host polls
        return true;
    }
    reply(usbip::encodeDataReply(inputRequests_.front(), report));
    inputRequests_.pop_front();
    return true;
}

std::vector<OutputReport> UsbipTransport::receive() {
    std::vector<OutputReport> reports;
    if (std::string failure; !connection_.receiveAvailable(failure)) {
        events_.push_back(failure);
        dropConnection();
        return reports;
    }
    // Asked anew each round, as a failed reply closes the connection in the middle of the loop.
    while (plugged()) {
        const usbip::Message message = connection_.nextMessage();
        if (const auto* submit = std::get_if<usbip::Submit>(&message)) {
            if (!answer(*submit, reports)) {
                heldByFault_.push_back(*submit);
            }
        } else if (const auto* unlink = std::get_if<usbip::Unlink>(&message)) {
            answerUnlink(*unlink);
        } else if (const auto* malformed = std::get_if<usbip::Malformed>(&message)) {
            // Noted before unplugging, since unplug may throw and the reason would be lost.
            events_.push_back("unplugged after a malformed request: " + malformed->reason);
            unplug();
            return reports;
        } else {
            break;
        }
    }
    return reports;
}

bool UsbipTransport::answer(const usbip::Submit& submit, std::vector<OutputReport>& reports) {
    if (submit.endpoint == 0) {
        return answerControl(submit, reports);
    }
    if (submit.direction == usbip::kDirectionIn) {
        hostAskedForInput_ = true;
        // A held report and waiting polls never exist together: a report is held only when no poll
        // waits, and a poll is queued only when no report is held.
        if (heldInput_) {
            reply(usbip::encodeDataReply(submit, *heldInput_));
            heldInput_.reset();
        } else {
            inputRequests_.push_back(submit);
        }
        // True even for a queued poll: it waits for a report, not for the fault, and false would
        // put it into heldByFault_ as well.
        return true;
    }
    // Returns before the report is recorded, so a request retried by setFault yields its report
    // once, when it is taken.
    if (fault_ == BoardFault::OutputNeverTaken) {
        return false;
    }
    reports.push_back(OutputReport::fromWire(submit.outData, identity_.numberedReports));
    reply(usbip::encodeSubmitReply(submit.seqnum, 0,
                                   static_cast<std::uint32_t>(submit.outData.size())));
    return true;
}

bool UsbipTransport::answerControl(const usbip::Submit& submit,
                                   std::vector<OutputReport>& reports) {
    // A held request comes back through here after a fault change, and the endpoint then decides
    // afresh under the new fault.
    ControlAnswer answer = control_.answer(submit, fault_);
    if (!answer.event.empty()) {
        events_.push_back(std::move(answer.event));
    }
    if (answer.outputReport) {
        reports.push_back(std::move(*answer.outputReport));
    }
    switch (answer.kind) {
        case ControlAnswer::Kind::Hold:
            return false;
        case ControlAnswer::Kind::Data:
            reply(usbip::encodeDataReply(submit, answer.data));
            return true;
        case ControlAnswer::Kind::Stall:
            // -EPIPE is how Linux reports a stalled endpoint to the driver that sent the URB.
            reply(usbip::encodeSubmitReply(submit.seqnum, -EPIPE, 0));
            return true;
        case ControlAnswer::Kind::Acknowledge:
            break;
    }
    // Reports the bytes the host sent as taken: 3 for a SET_REPORT with 3 bytes, 0 for a request
    // without data.
    reply(usbip::encodeSubmitReply(submit.seqnum, 0,
                                   static_cast<std::uint32_t>(submit.outData.size())));
    return true;
}

// An unlinked request gets no reply of its own; the unlink's -ECONNRESET ends it, so it must leave
// its list or it would be answered later. Only a request held by a fault makes an event. A victim
// found in neither list was answered before, and the status is 0.
void UsbipTransport::answerUnlink(const usbip::Unlink& unlink) {
    const auto held =
        std::find_if(heldByFault_.begin(), heldByFault_.end(),
                     [&](const usbip::Submit& s) { return s.seqnum == unlink.victim; });
    const auto waiting =
        std::find_if(inputRequests_.begin(), inputRequests_.end(),
                     [&](const usbip::Submit& s) { return s.seqnum == unlink.victim; });
    bool wasHeld = false;
    if (held != heldByFault_.end()) {
        events_.push_back("the host gave up a held request");
        heldByFault_.erase(held);
        wasHeld = true;
    } else if (waiting != inputRequests_.end()) {
        inputRequests_.erase(waiting);
        wasHeld = true;
    }
    reply(usbip::encodeUnlinkReply(unlink.seqnum, wasHeld ? -ECONNRESET : 0));
}

// Does nothing while unplugged, so the steps after a lost connection can still call it without
// adding a second event.
void UsbipTransport::reply(const std::vector<std::uint8_t>& bytes) {
    if (plugged() && !connection_.send(bytes)) {
        events_.push_back(std::string(UsbipConnection::kDroppedByHost));
        dropConnection();
    }
}

}  // namespace vboard
