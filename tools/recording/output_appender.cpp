/*
 * Finds the system time that a recording calls time 0, then adds output-report lines to the end of
 * that file. open() reads the origin through a stream of its own first, so a file without one is
 * refused before it is opened for writing. The object then keeps the append handle and the origin,
 * and append() subtracts that origin from a system time to get the recording's time.
 */
#include "tools/recording/output_appender.h"

#include <fstream>
#include <optional>
#include <string_view>

#include "platform/hid/text/printable_text.h"
#include "tools/recording/recording_lines.h"
#include "tools/recording/recording_time.h"
#include "tools/recording/recording_writer.h"

namespace recording {
namespace {

// The header is short; a file without the origin in its first megabyte has none.
constexpr std::size_t kHeaderSearchBytes = 1024 * 1024;

// The first '# T:' line decides: its time is the result, or nullopt when it does not parse, with
// no search for a later one.
std::optional<Microseconds> findClockOrigin(std::istream& in) {
    std::string header(kHeaderSearchBytes, '\0');
    in.read(header.data(), static_cast<std::streamsize>(header.size()));
    header.resize(static_cast<std::size_t>(in.gcount()));
    std::string_view rest = header;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        if (line.starts_with(lines::kClockOrigin)) {
            line.remove_prefix(lines::kClockOrigin.size());
            // parseTime takes exactly six digits after the dot, so a blank or the CR of a CR LF
            // end left here would make a good origin fail.
            while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) {
                line.remove_suffix(1);
            }
            return parseTime(line);
        }
        if (line.size() > 1 && line[0] == lines::kInput && line[1] == ':') {
            break;  // the origin comes before the first event
        }
    }
    return std::nullopt;
}

}  // namespace

std::unique_ptr<OutputAppender> OutputAppender::open(const std::string& path, std::string& error) {
    std::ifstream header(path, std::ios::binary);
    if (!header) {
        error = "cannot read the recording " + hid::printableText(path);
        return nullptr;
    }
    const auto origin = findClockOrigin(header);
    if (!origin) {
        error = hid::printableText(path) + " has no clock origin ('" +
                std::string(lines::kClockOrigin) +
                "' line) in its header: record into it with dorlit-ctl record first";
        return nullptr;
    }
    std::unique_ptr<std::FILE, CloseFile> file(std::fopen(path.c_str(), "ab"));
    if (!file) {
        error = "cannot append to the recording " + hid::printableText(path);
        return nullptr;
    }
    return std::unique_ptr<OutputAppender>(new OutputAppender(std::move(file), *origin));
}

OutputAppender::OutputAppender(std::unique_ptr<std::FILE, CloseFile> file, Microseconds clockOrigin)
    : file_(std::move(file)), clockOrigin_(clockOrigin) {
    // No buffer: each line is handed to the system whole, in one write.
    std::setvbuf(file_.get(), nullptr, _IONBF, 0);
}

bool OutputAppender::append(std::chrono::system_clock::time_point when,
                            std::span<const std::uint8_t> report) {
    // With an origin of 1700000000.000000, a report sent at 1700000002.500000 is written at
    // 2.500000; one sent before the origin is written at 0.000000.
    const auto sinceEpoch = std::chrono::duration_cast<Microseconds>(when.time_since_epoch());
    const std::string line = formatOutput(sinceEpoch - clockOrigin_, report);
    return std::fwrite(line.data(), 1, line.size(), file_.get()) == line.size();
}

}  // namespace recording
