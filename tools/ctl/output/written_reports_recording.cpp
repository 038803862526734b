/*
 * Connects a command's --record option to the session. The option's value names a file, the file
 * is opened as an appender, and a scope object installs that appender in the session and puts the
 * former one back at its end.
 */
#include "tools/ctl/output/written_reports_recording.h"

#include "platform/hid/text/printable_text.h"
#include "tools/ctl/exit_status.h"

namespace ctl {

std::optional<std::string> recordOption(const CommandArguments& arguments) {
    for (const auto& [name, value] : arguments.options) {
        if (name == "--record") {
            return value;
        }
    }
    return std::nullopt;
}

std::unique_ptr<recording::OutputAppender> openOutputRecording(CtlSession& session,
                                                               const std::string& file,
                                                               int& status) {
    std::string error;
    auto appender = recording::OutputAppender::open(file, error);
    if (!appender) {
        // `status` is written on failure only, so the caller tests the returned pointer first.
        status = session.output().fail(kIoError, hid::printableText(error));
    }
    return appender;
}

// The former appender is saved before the new one is set, so nested scopes unwind correctly. The
// scope holds a plain pointer and does not delete the appender.
OutputRecordingScope::OutputRecordingScope(CtlSession& session, recording::OutputAppender* appender)
    : session_(session), previous_(session.outputRecording()) {
    session_.setOutputRecording(appender);
}

OutputRecordingScope::~OutputRecordingScope() {
    session_.setOutputRecording(previous_);
}

}  // namespace ctl
