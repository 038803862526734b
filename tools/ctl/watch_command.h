#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "tools/ctl/board_choice.h"
#include "tools/ctl/ctl_command.h"
#include "tools/ctl/ctl_options.h"

namespace ctl {

// --count: end after this many INT1 changes; --timeout.
using WatchOptions = RunLimits;

// watch: INT1's state, then a line per change, following the board through unplug and replug.
class WatchCommand final : public CtlCommand {
public:
    explicit WatchCommand(WatchOptions options) : options_(options) {}

    const WatchOptions& options() const { return options_; }
    int run(CtlSession& session, const CommonOptions& common) override;
    bool endsQuietlyOnClosedPipe() const override { return true; }

private:
    void onReport(const std::uint8_t* data, std::uint16_t size);
    void onDeviceChange();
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
    std::optional<bool> lastPressed_;  // unknown until the first report of each claim
    unsigned changes_ = 0;
    std::optional<int> failed_;  // the status of an error that ends the watch
};

ParsedCommand parseWatchCommand(const CommandArguments& arguments);

}  // namespace ctl
