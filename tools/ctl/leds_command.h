#pragma once

#include <cstdint>

#include "tools/ctl/ctl_command.h"

namespace ctl {

// leds VALUE: one LED report to the board.
class LedsCommand final : public CtlCommand {
public:
    explicit LedsCommand(std::uint8_t leds) : leds_(leds) {}

    std::uint8_t leds() const { return leds_; }
    int run(CtlSession& session, const CommonOptions& common) override;

private:
    std::uint8_t leds_;
};

ParsedCommand parseLedsCommand(const CommandArguments& arguments);

}  // namespace ctl
