#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace recording {

using Microseconds = std::chrono::microseconds;

// The reports of one direction of one device, kept compactly, since a recording may hold
// millions of small ones: all their bytes in one buffer, and per report only its time and where
// its bytes end. Adding copies the bytes once; reading hands out views, never copies.
class ReportSeries {
public:
    // One report and when it passed, on the recording's clock. Valid until the next add().
    struct Report {
        Microseconds time{0};
        std::span<const std::uint8_t> bytes;
    };

    // Appends a report. Throws std::length_error past 4 GiB of bytes, far beyond any recording
    // the reader takes.
    void add(Microseconds time, std::span<const std::uint8_t> bytes);

    std::size_t size() const { return times_.size(); }
    bool empty() const { return times_.empty(); }
    Report operator[](std::size_t index) const;

    // Every report's time, in the order added.
    std::span<const Microseconds> times() const { return times_; }

private:
    std::vector<std::uint8_t> bytes_;
    std::vector<Microseconds> times_;
    std::vector<std::uint32_t> ends_;  // report i's bytes end here in bytes_
};

}  // namespace recording
