#pragma once

#include <memory>
#include <optional>
#include <string>

#include "tools/ctl/ctl_command.h"
#include "tools/ctl/ctl_session.h"
#include "tools/recording/output_appender.h"

namespace ctl {

// The value of --record in a command's own options, where given.
std::optional<std::string> recordOption(const CommandArguments& arguments);

// The recording at `file`, opened to add output reports to; nullptr after writing the error
// into `status` when it cannot be read or has no clock to add them on.
std::unique_ptr<recording::OutputAppender> openOutputRecording(CtlSession& session,
                                                               const std::string& file,
                                                               int& status);

// Makes the session's commands add their output reports to `appender` while it lasts.
class OutputRecordingScope {
public:
    OutputRecordingScope(CtlSession& session, recording::OutputAppender* appender);
    OutputRecordingScope(const OutputRecordingScope&) = delete;
    OutputRecordingScope& operator=(const OutputRecordingScope&) = delete;
    ~OutputRecordingScope();

private:
    CtlSession& session_;
    recording::OutputAppender* previous_;
};

}  // namespace ctl
