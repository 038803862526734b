#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "tools/ctl/ctl_command.h"
#include "tools/ctl/input/device_choice.h"

namespace ctl {

struct SendOptions {
    bool feature = false;  // --feature: a feature report by SET_REPORT; else an output report
    bool raw = false;      // --raw: no check against the device's descriptor
    std::optional<DeviceMatch> device;
    std::vector<std::uint8_t> report;  // report ID first
};

// send [--feature] BYTE...: one output or feature report to any HID device, checked against
// its descriptor and padded to its report's length.
class SendCommand final : public CtlCommand {
public:
    explicit SendCommand(SendOptions options) : options_(std::move(options)) {}

    int run(CtlSession& session, const CommonOptions& common) override;

private:
    SendOptions options_;
};

ParsedCommand parseSendCommand(const CommandArguments& arguments);

}  // namespace ctl
