/*
 * Runs commands read line by line from the session's input, each through the same parser and
 * session as a command line. After each line that holds words or is refused, an exit line with its
 * status is written, and the script goes on even after a failure. An optional recording is shared
 * with the lines' commands through the session while the loop runs.
 */
#include "tools/ctl/commands/script_command.h"

#include <variant>
#include <vector>

#include "platform/hid/text/printable_text.h"
#include "tools/ctl/ctl_options.h"
#include "tools/ctl/ctl_session.h"
#include "tools/ctl/exit_status.h"
#include "tools/ctl/input/script_input.h"
#include "tools/ctl/input/script_words.h"
#include "tools/ctl/output/written_reports_recording.h"

namespace ctl {
namespace {

// The words of a line as it came; an overlong one is refused whole, its start quoted.
std::variant<std::vector<std::string>, ScriptLineError> wordsOf(const hid::SplitLine& line) {
    if (line.overlong) {
        return ScriptLineError{"script line longer than " + std::to_string(kMaxScriptLineBytes) +
                               " bytes: " + hid::printableExcerpt(line.text)};
    }
    return splitScriptLine(line.text);
}

}  // namespace

ParsedCommand parseScriptCommand(const CommandArguments& arguments) {
    return std::make_unique<ScriptCommand>(recordOption(arguments));
}

int ScriptCommand::run(CtlSession& session, const CommonOptions& common) {
    // A negative input means this session has no script to read from.
    if (session.input() < 0) {
        return session.output().fail(kUsageError, "script runs from the command line only");
    }
    int result = kSuccess;
    std::unique_ptr<recording::OutputAppender> recording;
    if (recordFile_ && !(recording = openOutputRecording(session, *recordFile_, result))) {
        return result;
    }
    // Declared after the appender, so the scope ends before the appender it points to is
    // destroyed.
    const OutputRecordingScope recordingScope(session, recording.get());
    ScriptInput input(session.input(), session.loop());
    while (!session.stopRequested() && session.output().good()) {
        const auto line = input.next(session.stopFlag());
        if (!line) {
            break;
        }
        const auto words = wordsOf(*line);
        const auto* split = std::get_if<std::vector<std::string>>(&words);
        if (split && split->empty()) {
            continue;  // blank, or a comment
        }
        const int status =
            split ? runLine(session, common, *split)
                  : session.output().fail(kUsageError, std::get<ScriptLineError>(words).message);
        session.output().write("# exit " + std::to_string(status) + "\n");
        // Keeps the first failure: success, an I/O error, then a usage error return the I/O error,
        // and later successes do not hide it.
        if (result == kSuccess) {
            result = status;
        }
    }
    return result;
}

int ScriptCommand::runLine(CtlSession& session, const CommonOptions& base,
                           const std::vector<std::string>& words) {
    auto parsed = parseArguments(words);
    if (const auto* error = std::get_if<UsageError>(&parsed)) {
        return session.output().fail(kUsageError, error->message);
    }
    Invocation& invocation = std::get<Invocation>(parsed);
    // Refused here so that a script cannot start another on the same input.
    if (invocation.name == "script") {
        return session.output().fail(kUsageError, "script runs from the command line only");
    }
    CommonOptions& options = invocation.common;
    // JSON output can be switched on by the script or by the line, but a line cannot switch it
    // off.
    options.json = options.json || base.json;
    // Serial and path are inherited as a pair: a line naming either one chooses its own board, and
    // mixing in the script's other value could contradict it.
    if (!options.serial && !options.path) {
        options.serial = base.serial;
        options.path = base.path;
    }
    // A zero wait counts as not given and takes the script's value.
    if (options.wait.count() == 0) {
        options.wait = base.wait;
    }
    return session.run(invocation, false);
}

}  // namespace ctl
