#include "tools/ctl/commands/leds_command.h"

#include "board/dorlit_board.h"
#include "tools/ctl/exit_status.h"
#include "tools/ctl/input/board_choice.h"
#include "tools/ctl/input/led_value.h"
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

int LedsCommand::run(CtlSession& session, const CommonOptions& common) {
    int status = kSuccess;
    // Checked before the board is touched: a report that cannot be recorded is not sent.
    std::unique_ptr<recording::OutputAppender> ownRecording;
    if (recordFile_ && !(ownRecording = openOutputRecording(session, *recordFile_, status))) {
        return status;
    }
    recording::OutputAppender* recording =
        ownRecording ? ownRecording.get() : session.outputRecording();
    // The text line names the board by its path alone; the JSON line shows its serial number.
    ClaimedBoard board = claimBoard(session, common, status,
                                    common.json ? SerialNumbers::Read : SerialNumbers::ToMatchOnly);
    if (!board) {
        return status;
    }
    const board::OutputReport report = board::ledReport(leds_);
    std::uint32_t written = 0;
    const bool ok = board.device().WriteReport(report.data(), board::kOutputReportLength, written);
    const bool accessDenied = board.device().AccessDenied();
    const BoardRow row = board.row();
    board.release();
    if (!ok) {
        return session.output().fail(
            kIoError, failureText(accessDenied, "cannot write the LED report to ", row.path));
    }
    if (recording != nullptr && !recording->append(session.now(), report)) {
        return session.output().fail(kIoError,
                                     "the LED report was sent but could not be added "
                                     "to the recording");
    }
    session.output().write(formatLeds(row, leds_, common.json));
    return kSuccess;
}

}  // namespace ctl
