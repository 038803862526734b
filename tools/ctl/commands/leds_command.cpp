#include "tools/ctl/commands/leds_command.h"

#include "board/dorlit_board.h"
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
    hid::OpenRefusal refusal = hid::OpenRefusal::None;
    const auto channel = session.backend().open(picked->listed, hid::OpenMode::ReadWrite, refusal);
    std::uint32_t written = 0;
    if (!channel || !channel->writeReport(report, written)) {
        sent.status = session.output().fail(
            kIoError, failureText(refusal == hid::OpenRefusal::AccessDenied,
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
