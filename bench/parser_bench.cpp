// The cost of each parser of outside input against the input's size: time and peak memory at
// two sizes, one "name value" line each, and the ratio of the times. Each run is a child process of
// its own, so that its peak resident memory (getrusage's maxrss) is the run's alone; the inputs are
// files written beforehand, read as the programs read them.
//   parser_bench [SMALL_MIB LARGE_MIB]   default 1 and 64
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "board/dorlit_board.h"
#include "platform/hid/descriptor/descriptor_reading.h"
#include "platform/hid/text/hex_text.h"
#include "platform/hid/text/line_splitter.h"
#include "tools/ctl/input/script_words.h"
#include "tools/ctl/output/descriptor_output.h"
#include "tools/recording/descriptor_text.h"
#include "tools/recording/recording_reader.h"
#include "tools/virtual_board/control_command.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kMiB = 1024 * 1024;

// An output that only counts what it is given, as a terminal or a pipe would take it.
class CountingOutput : public std::streambuf {
public:
    std::size_t written = 0;

protected:
    int_type overflow(int_type c) override {
        ++written;
        return c;
    }
    std::streamsize xsputn(const char*, std::streamsize count) override {
        written += static_cast<std::size_t>(count);
        return count;
    }
};

// Writes `head`, then `line(i)` for i = 0, 1, ... to `path` while the file stays within `bytes`.
void writeLines(const std::string& path, std::size_t bytes,
                const std::function<std::string(std::size_t)>& line, const std::string& head = {}) {
    std::ofstream out(path, std::ios::binary);
    out << head;
    std::size_t size = head.size();
    for (std::size_t i = 0;; ++i) {
        const std::string next = line(i);
        if (size + next.size() > bytes) {
            break;
        }
        out << next;
        size += next.size();
    }
}

// Calls `read` with the file's bytes in pieces of `piece`, as a program reads a pipe.
void readInPieces(const std::string& path, std::size_t piece,
                  const std::function<void(std::string_view)>& read) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::vector<char> buffer(piece);
    for (ssize_t got; (got = ::read(fd, buffer.data(), buffer.size())) > 0;) {
        read(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    }
    ::close(fd);
}

// Script lines: the input reader's splitter, then the word splitter on each line.
std::size_t splitScript(const std::string& path) {
    hid::LineSplitter splitter(ctl::kMaxScriptLineBytes);
    std::size_t words = 0;
    const auto take = [&](const hid::SplitLine& line) {
        if (!line.overlong) {
            const auto split = ctl::splitScriptLine(line.text);
            words += std::holds_alternative<std::vector<std::string>>(split)
                         ? std::get<std::vector<std::string>>(split).size()
                         : 0;
        }
    };
    readInPieces(path, 4096, [&](std::string_view bytes) {
        for (const hid::SplitLine& line : splitter.add(bytes)) {
            take(line);
        }
    });
    if (const auto last = splitter.finish()) {
        take(*last);
    }
    return words;
}

// Control lines: the board's splitter, then each line's command, from 256-byte reads.
std::size_t parseControl(const std::string& path) {
    hid::LineSplitter splitter(vboard::kMaxControlLineBytes);
    std::size_t commands = 0;
    readInPieces(path, 256, [&](std::string_view bytes) {
        for (const hid::SplitLine& line : splitter.add(bytes)) {
            commands += vboard::parseControlLine(line).kind != vboard::CommandKind::None ? 1 : 0;
        }
    });
    return commands;
}

std::size_t readRecordingFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> warnings;
    const auto read = recording::readRecording(in, warnings, recording::OutputReports::Check);
    if (const auto* error = std::get_if<recording::ReadError>(&read)) {
        std::fprintf(stderr, "parser_bench: %s\n", error->text().c_str());
        std::exit(1);
    }
    return std::get<recording::Recording>(read).devices.front().inputReports.size();
}

// A firmware source as descriptor reads it: the whole file in one read, then its hex bytes.
std::size_t readHexFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string text(std::filesystem::file_size(path), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    const auto parsed = recording::parseDescriptorText(text);
    if (const auto* error = std::get_if<recording::DescriptorTextError>(&parsed)) {
        std::fprintf(stderr, "parser_bench: %s\n", error->message.c_str());
        std::exit(1);
    }
    return std::get<std::vector<std::uint8_t>>(parsed).size();
}

// descriptor's text output of a descriptor of `bytes` bytes: one-byte Collection items, nested
// as deep as they go, the case that once grew with the square of the depth.
std::size_t writeDescriptorText(std::size_t bytes) {
    const std::vector<std::uint8_t> descriptor(bytes, 0xA0);
    CountingOutput counted;
    std::ostream out(&counted);
    ctl::writeDescriptorText(out, descriptor, hid::descriptor::readDescriptor(descriptor), {});
    return counted.written;
}

struct RunFigures {
    double ms = 0;
    long peakKib = 0;
};

// Runs `work` in a child process: its time, and the child's peak resident memory.
RunFigures inChild(const std::function<std::size_t()>& work) {
    std::array<int, 2> pipeEnds{};
    if (::pipe(pipeEnds.data()) != 0) {
        std::perror("pipe");
        std::exit(1);
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        const auto start = Clock::now();
        const std::size_t result = work();
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        const std::string text = std::to_string(ms) + " " + std::to_string(result);
        (void)!::write(pipeEnds[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    std::string text(64, '\0');
    const ssize_t got = ::read(pipeEnds[0], text.data(), text.size());
    ::close(pipeEnds[0]);
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    if (got <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "parser_bench: a run failed\n");
        std::exit(1);
    }
    return {std::stod(text.substr(0, static_cast<std::size_t>(got))), usage.ru_maxrss};
}

void report(const std::string& name, const std::string& sizeName, const RunFigures& figures) {
    std::printf("%s_%s_ms %.1f\n", name.c_str(), sizeName.c_str(), figures.ms);
    std::printf("%s_%s_peak_mib %.1f\n", name.c_str(), sizeName.c_str(),
                static_cast<double>(figures.peakKib) / 1024);
}

// One parser at both sizes; `prepare` writes its input of a size, `work` runs on it. The time is
// the median of kRuns runs, as other builds share the machine; the peak is the same each run.
void measure(const std::string& name, const std::array<std::size_t, 2>& sizes,
             const std::array<std::string, 2>& sizeNames,
             const std::function<void(std::size_t)>& prepare,
             const std::function<std::size_t(std::size_t)>& work) {
    constexpr std::size_t kRuns = 3;
    std::array<RunFigures, 2> figures;
    for (std::size_t i = 0; i < 2; ++i) {
        prepare(sizes[i]);
        std::array<RunFigures, kRuns> runs;
        for (RunFigures& run : runs) {
            run = inChild([&] { return work(sizes[i]); });
        }
        std::sort(runs.begin(), runs.end(),
                  [](const RunFigures& a, const RunFigures& b) { return a.ms < b.ms; });
        figures[i] = runs[kRuns / 2];
        report(name, sizeNames[i], figures[i]);
    }
    std::printf("%s_time_ratio %.1f\n", name.c_str(), figures[1].ms / figures[0].ms);
    std::fflush(stdout);
}

// The board's descriptor as hex bytes: "06 00 ff ...".
std::string boardDescriptorHex() {
    return hid::hexBytes(board::reportDescriptor(), hid::HexCase::Lower);
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t small = argc > 2 ? std::stoul(argv[1]) : 1;
    const std::size_t large = argc > 2 ? std::stoul(argv[2]) : 64;
    const std::array<std::size_t, 2> sizes = {small * kMiB, large * kMiB};
    const std::array<std::string, 2> names = {std::to_string(small) + "mib",
                                              std::to_string(large) + "mib"};
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("parser_bench." + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string input = (folder / "input").string();

    // A baseline: the peak of a child that parses nothing.
    std::printf("baseline_peak_mib %.1f\n",
                static_cast<double>(inChild([] { return std::size_t{0}; }).peakKib) / 1024);

    // The largest descriptor is 65535 bytes: its sizes are 1/1024 of the others'.
    measure(
        "descriptor_text", {sizes[0] / 1024, std::min<std::size_t>(sizes[1] / 1024, 65535)},
        {std::to_string(small) + "kib", std::to_string(large) + "kib"}, [](std::size_t) {},
        writeDescriptorText);

    measure(
        "script_lines", sizes, names,
        [&](std::size_t bytes) {
            writeLines(input, bytes, [](std::size_t i) {
                return "descriptor --hex \"05 01 09 02\" --serial 'A-" + std::to_string(i % 100) +
                       "' # line\n";
            });
        },
        [&](std::size_t) { return splitScript(input); });
    measure(
        "script_unbroken_line", sizes, names,
        [&](std::size_t bytes) { writeLines(input, bytes, [](std::size_t) { return "leds 1 "; }); },
        [&](std::size_t) { return splitScript(input); });

    measure(
        "control_lines", sizes, names,
        [&](std::size_t bytes) {
            writeLines(input, bytes, [](std::size_t i) {
                return i % 2 == 0 ? std::string("input 80 01 ff 7f\n") : std::string("press\n");
            });
        },
        [&](std::size_t) { return parseControl(input); });
    measure(
        "control_unbroken_line", sizes, names,
        [&](std::size_t bytes) {
            writeLines(input, bytes, [](std::size_t) { return "input 01 "; });
        },
        [&](std::size_t) { return parseControl(input); });

    measure(
        "recording_reader", sizes, names,
        [&](std::size_t bytes) {
            writeLines(
                input, bytes,
                [](std::size_t i) {
                    return "E: " + std::to_string(i / 1'000'000) + "." +
                           std::string(6 - std::to_string(i % 1'000'000).size(), '0') +
                           std::to_string(i % 1'000'000) + " 1 0" + std::to_string(i % 2) + "\n";
                },
                "R: 25 " + boardDescriptorHex() +
                    "\nN: Tolvane Dorlit Evaluation Board\nI: 3 04cc 1235\n");
        },
        [&](std::size_t) { return readRecordingFile(input); });

    // A firmware source: comment lines, as sources are mostly, then the board's descriptor.
    measure(
        "hex_file_reader", sizes, names,
        [&](std::size_t bytes) {
            const std::string descriptor = boardDescriptorHex() + "\n";
            writeLines(input, bytes - descriptor.size(), [](std::size_t) {
                return std::string("// the board's report descriptor, as its firmware writes it\n");
            });
            std::ofstream(input, std::ios::binary | std::ios::app) << descriptor;
        },
        [&](std::size_t) { return readHexFile(input); });

    std::filesystem::remove_all(folder);
    return 0;
}
