#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "tools/ctl/ctl_command.h"

namespace ctl {

// leds VALUE: one LED report to the board; with --record FILE (or in a script run with it)
// also an output line in that recording.
class LedsCommand final : public CtlCommand {
public:
    explicit LedsCommand(std::uint8_t leds, std::optional<std::string> recordFile = {})
        : leds_(leds), recordFile_(std::move(recordFile)) {}

    std::uint8_t leds() const { return leds_; }
    const std::optional<std::string>& recordFile() const { return recordFile_; }
    int run(CtlSession& session, const CommonOptions& common) override;

private:
    std::uint8_t leds_;
    std::optional<std::string> recordFile_;
};

ParsedCommand parseLedsCommand(const CommandArguments& arguments);

}  // namespace ctl
