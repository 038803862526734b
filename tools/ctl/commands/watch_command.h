#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "tools/ctl/ctl_command.h"
#include "tools/ctl/ctl_options.h"
#include "tools/ctl/input/board_choice.h"
#include "tools/ctl/output/report_decoder.h"

namespace ctl {

// --count: end after this many INT1 changes; --timeout; --decode: each input report as its
// fields, by the descriptor.
struct WatchOptions : RunLimits {
    bool decode = false;
};

// watch: INT1's state, then a line per change, following the board through unplug and replug.
class WatchCommand final : public CtlCommand {
public:
    explicit WatchCommand(WatchOptions options) : options_(options) {}

    const WatchOptions& options() const { return options_; }
    int run(CtlSession& session, const CommonOptions& common) override;
    bool endsQuietlyOnClosedPipe() const override { return true; }

private:
    void onReport(std::uint8_t reportId, const std::uint8_t* data, std::uint16_t size);
    // With --decode, the decoder from the claimed board's descriptor; false after writing why
    // there is none.
    bool startDecoding();
    void onDeviceChange();
    // Writes INT1's state where the claimed board tells it, and "state unknown" where not.
    void writeState();
    // Releases the board after writing why its reports cannot be read; ends the watch.
    void cannotRead();
    // Runs the loop until the watch ends; whether --timeout passed first.
    bool followBoard();
    bool finished() const;
    void write(WatchEvent event, const BoardRow& row);

    WatchOptions options_;
    CtlSession* session_ = nullptr;
    const CommonOptions* common_ = nullptr;
    ClaimedBoard board_;
    BoardRow row_;                     // the board watched last, for the unplug line
    std::optional<bool> lastPressed_;  // unknown until the board tells it
    unsigned changes_ = 0;
    std::optional<int> failed_;  // the status of an error that ends the watch
    std::optional<ReportDecoder> decoder_;
};

ParsedCommand parseWatchCommand(const CommandArguments& arguments);

}  // namespace ctl
