#include "tools/ctl/commands/leds_command.h"

#include <optional>

#include "board/dorlit_board.h"
#include "platform/hid/devices/device_waits.h"
#include "platform/hid/threads/job_thread.h"
#include "tools/ctl/exit_status.h"
#include "tools/ctl/input/board_choice.h"
#include "tools/ctl/input/led_value.h"
#include "tools/ctl/input/listed_boards.h"
#include "tools/ctl/output/written_reports_recording.h"

namespace ctl {

ParsedCommand parseLedsCommand(const CommandArguments& arguments) {
    std::string error;
    const auto leds = parseLedValue(arguments.words, error);
    if (!leds) {
        return UsageError{error};
    }
    return std::make_unique<LedsCommand>(*leds, recordOption(arguments));
}

namespace {

// Where the report went, or the status of why it did not.
struct SentReport {
    int status = kSuccess;
    BoardRow row;
};

// Straight to the board from the system's list, without the controller: a scripted
// `leds 0x5a` pays for the listing, one open and one write.
SentReport sendToBoard(CtlSession& session, const CommonOptions& common,
                       const board::OutputReport& report) {
    SentReport sent;
    if (!session.backend().servicesPresent()) {
        sent.status = noHidServices(session);
        return sent;
    }
    // The text line names the board by its path alone; the JSON line shows its serial number.
    const std::vector<ListedBoard> found = waitForListedBoards(
        session, common, common.json ? SerialNumbers::Read : SerialNumbers::ToMatchOnly);
    const ListedBoard* picked = pickBoard(session, common, found, sent.status);
    if (picked == nullptr) {
        return sent;
    }
    sent.row = picked->row;
    // The open and the write run on a worker, waited for at most waits::kWrite, as the
    // controller's devices make them: where the system holds a write past that (Wine keeps a
    // cancelled one until the kernel's 5 s), the command still ends at the bound, and the worker
    // closes the channel once the system lets go.
    struct Outcome {
        bool written = false;
        bool accessDenied = false;
    };
    hid::JobThread worker;
    const std::optional<Outcome> outcome = worker.runWaiting<Outcome>(
        [backend = session.sharedBackend(), listed = picked->listed, report] {
            Outcome result;
            hid::OpenRefusal refusal = hid::OpenRefusal::None;
            const auto channel = backend->open(listed, hid::OpenMode::ReadWrite, refusal);
            std::uint32_t written = 0;
            result.accessDenied = refusal == hid::OpenRefusal::AccessDenied;
            result.written = channel && channel->writeReport(report, written);
            return result;
        },
        hid::waits::kWrite);
    if (!outcome || !outcome->written) {
        sent.status = session.output().fail(
            kIoError, failureText(outcome && outcome->accessDenied,
                                  "cannot write the LED report to ", sent.row.path));
    }
    return sent;
}

}  // namespace

int LedsCommand::run(CtlSession& session, const CommonOptions& common) {
    int status = kSuccess;
    // Checked before the board is touched: a report that cannot be recorded is not sent.
    std::unique_ptr<recording::OutputAppender> ownRecording;
    if (recordFile_ && !(ownRecording = openOutputRecording(session, *recordFile_, status))) {
        return status;
    }
    recording::OutputAppender* recording =
        ownRecording ? ownRecording.get() : session.outputRecording();
    const board::OutputReport report = board::ledReport(leds_);
    const SentReport sent = sendToBoard(session, common, report);
    if (sent.status != kSuccess) {
        return sent.status;
    }
    if (recording != nullptr && !recording->append(session.now(), report)) {
        return session.output().fail(kIoError,
                                     "the LED report was sent but could not be added "
                                     "to the recording");
    }
    session.output().write(formatLeds(sent.row, leds_, common.json));
    return kSuccess;
}

}  // namespace ctl
