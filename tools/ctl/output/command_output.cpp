#include "tools/ctl/output/command_output.h"

#include "tools/ctl/exit_status.h"
#include "tools/ctl/output/stdout_stream.h"

namespace ctl {

CommandOutput::CommandOutput(std::ostream& out, std::ostream& err,
                             std::function<std::error_code()> outError)
    : out_(out), err_(err), outError_(std::move(outError)) {}

void CommandOutput::write(const std::string& text) {
    out_ << text << std::flush;
}

int CommandOutput::fail(int status, const std::string& message) {
    err_ << "dorlit-ctl: " << message << std::endl;
    return status;
}

int CommandOutput::checkOutput(int status, bool closedPipeEndsQuietly) {
    if (out_.good() || failureHandled_) {
        return status;
    }
    failureHandled_ = true;
    const std::error_code error = outError_ ? outError_() : std::error_code();
    if (closedPipeEndsQuietly && error == std::errc::broken_pipe) {
        return status;  // the reader has seen what it wanted, as after `watch | head -n 3`
    }
    if (status != kSuccess) {
        return status;  // its own error line is written already: one line per failure
    }
    return fail(kIoError, outputFailureMessage(error));
}

}  // namespace ctl
