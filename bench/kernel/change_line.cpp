/*
 * Formats a watcher's lines in a stack buffer and hands them straight to write(2), with no stdio
 * buffer to delay them. The timestamp is taken while the line is being built, so it precedes the
 * write.
 */
#include "bench/kernel/change_line.h"

#include <time.h>
#include <unistd.h>

#include <charconv>
#include <cstring>

namespace kbench {
namespace {

void writeAll(const char* text, std::size_t size) {
    // A write may take only part of the text; the loop carries on from the first unsent byte.
    while (size > 0) {
        const ssize_t n = ::write(STDOUT_FILENO, text, size);
        if (n <= 0) {
            _exit(1);  // the benchmark has gone: nobody reads the lines any more
        }
        text += n;
        size -= static_cast<std::size_t>(n);
    }
}

}  // namespace

std::int64_t monotonicNanoseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void writeChangeLine(std::uint8_t value) {
    char line[48];
    char* end = std::to_chars(line, line + sizeof line, unsigned{value}).ptr;
    *end++ = ' ';
    // The limit keeps one byte back for the newline.
    end = std::to_chars(end, line + sizeof line - 1, monotonicNanoseconds()).ptr;
    *end++ = '\n';
    writeAll(line, static_cast<std::size_t>(end - line));
}

void writeReadyLine() {
    static constexpr char kReady[] = "ready\n";
    writeAll(kReady, std::strlen(kReady));
}

}  // namespace kbench
