#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <system_error>

namespace ctl {

// Where a command's output and error lines go, and what became of them: the first failed write
// of the output is reported once, whichever command made it.
class CommandOutput {
public:
    // `outError` tells why `out` failed, asked once it has; it may be empty.
    CommandOutput(std::ostream& out, std::ostream& err, std::function<std::error_code()> outError);

    // Writes `text` to the output now; a failure shows in good().
    void write(const std::string& text);

    // The output itself, for a long text written piece by piece rather than built whole first;
    // the writer flushes it at the end. A failure shows in good().
    std::ostream& stream() { return out_; }

    // Whether every write so far has reached the output.
    bool good() const { return out_.good(); }

    // Writes "dorlit-ctl: <message>" to the error stream; returns `status`.
    int fail(int status, const std::string& message);

    // `status`, or the I/O status where the output failed and nothing else was reported; with
    // `closedPipeEndsQuietly`, a pipe whose reader has gone is no failure.
    int checkOutput(int status, bool closedPipeEndsQuietly);

private:
    std::ostream& out_;
    std::ostream& err_;
    std::function<std::error_code()> outError_;
    bool failureHandled_ = false;
};

}  // namespace ctl
