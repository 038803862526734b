#include "tools/ctl/input/input_report_loop.h"

#include <algorithm>
#include <array>

#include "tools/ctl/input/report_bytes.h"

namespace ctl {
namespace {

// How long one read waits before the loop asks its caller again: Ctrl+C sets a flag that the
// read does not see, and this keeps the answer to it well within InterruptWatch::kGrace.
constexpr std::chrono::milliseconds kReadSlice{100};

}  // namespace

ReportLoopEnd readInputReports(hid::HidChannel& channel, const std::function<bool()>& keepReading,
                               std::optional<std::chrono::steady_clock::time_point> deadline,
                               const std::function<void(std::span<const std::uint8_t>)>& onReport) {
    std::array<std::uint8_t, kMaxReportBytes + 1> buffer{};
    while (keepReading()) {
        auto slice = kReadSlice;
        if (deadline) {
            const auto left = *deadline - std::chrono::steady_clock::now();
            if (left <= left.zero()) {
                return ReportLoopEnd::DeadlinePassed;
            }
            slice = std::min(slice, std::chrono::ceil<std::chrono::milliseconds>(left));
        }
        const hid::ReadResult read = channel.readReport(buffer, slice);
        if (read.status == hid::ReadStatus::Failed) {
            return ReportLoopEnd::DeviceFailed;
        }
        if (read.status == hid::ReadStatus::Completed && read.bytes > 0) {
            onReport(std::span<const std::uint8_t>(buffer.data(), read.bytes));
        }
    }
    return ReportLoopEnd::Stopped;
}

}  // namespace ctl
