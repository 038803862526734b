#pragma once

#include <chrono>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tools/ctl/ctl_command.h"
#include "tools/ctl/ctl_options.h"
#include "tools/ctl/input/board_choice.h"
#include "tools/recording/recording.h"

namespace ctl {

// --count: end after this many input reports; --timeout.
struct RecordOptions : RunLimits {
    std::optional<std::string> file;  // FILE; none or "-": standard output
};

// record [FILE]: the board's (or with --path any HID device's) header and input reports as a
// recording, a line at a time as they arrive, until Ctrl+C, --count, --timeout or an unplug.
class RecordCommand final : public CtlCommand {
public:
    explicit RecordCommand(RecordOptions options) : options_(std::move(options)) {}

    const RecordOptions& options() const { return options_; }
    int run(CtlSession& session, const CommonOptions& common) override;
    bool endsQuietlyOnClosedPipe() const override { return true; }

private:
    // The device the options name: with --path any HID device there, else the board as the
    // other commands choose it. nullopt after writing the error into `status`.
    std::optional<FoundBoard> findDevice(int& status);
    // The header of `device`, read on `channel` before the claim, so that reading starts
    // just before the loop runs; nullopt after writing the error into `status` where the
    // system gives no descriptor of a device that is not the board.
    std::optional<recording::DeviceHeader> readHeader(const hid::TJvHidDevice& device,
                                                      hid::HidChannel& channel,
                                                      std::vector<std::string>& notes, int& status);
    void onReport(const hid::TJvHidDevice& device, std::uint8_t reportId, const std::uint8_t* data,
                  std::uint16_t size);
    // Writes and flushes one line, so that a recording cut short is still a valid file.
    void writeLine(const std::string& line);
    bool lineFailed() const;
    bool finished() const;
    int finish(bool timedOut);

    RecordOptions options_;
    CtlSession* session_ = nullptr;
    const CommonOptions* common_ = nullptr;
    ClaimedBoard device_;
    std::ofstream file_;  // open where FILE names one
    std::chrono::system_clock::time_point origin_{};
    recording::Microseconds lastTime_{0};  // of the latest input report written
    unsigned reports_ = 0;
    bool unplugged_ = false;
};

ParsedCommand parseRecordCommand(const CommandArguments& arguments);

}  // namespace ctl
