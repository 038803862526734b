#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>

#include "tools/recording/recording.h"

namespace recording {

// Adds the output reports a program sends to a recording that another program may be writing
// at the same time, on that recording's clock. Each line goes out in one write to the end of
// the file, so lines of the two programs never mix.
class OutputAppender {
public:
    // Reads the clock origin (# T:) from the header of the recording at `path`, then opens it
    // for appending. nullptr with `error` set (one line) when the file cannot be read or has
    // no clock origin before its first event.
    static std::unique_ptr<OutputAppender> open(const std::string& path, std::string& error);

    // Appends the "# O:" line of `report` (report-ID byte first), sent at `when`. False when
    // the write failed.
    bool append(std::chrono::system_clock::time_point when, std::span<const std::uint8_t> report);

private:
    struct CloseFile {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };

    OutputAppender(std::unique_ptr<std::FILE, CloseFile> file, Microseconds clockOrigin);

    std::unique_ptr<std::FILE, CloseFile> file_;
    Microseconds clockOrigin_;
};

}  // namespace recording
