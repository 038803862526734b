#pragma once

#include <optional>

#include "tools/ctl/ctl_command.h"
#include "tools/ctl/ctl_options.h"
#include "tools/ctl/input/device_choice.h"

namespace ctl {

struct ReadOptions : RunLimits {
    bool decode = false;  // --decode: each report as its fields, by the device's descriptor
    std::optional<DeviceMatch> device;
};

// read: the input reports of any HID device as they come, one time-stamped line each, until
// --count, --timeout, Ctrl+C, a closed pipe or an unplug. The reports go from the system's
// read straight to the output, on the calling thread: no device object stands between.
class ReadCommand final : public CtlCommand {
public:
    explicit ReadCommand(ReadOptions options) : options_(std::move(options)) {}

    int run(CtlSession& session, const CommonOptions& common) override;
    bool endsQuietlyOnClosedPipe() const override { return true; }

private:
    ReadOptions options_;
};

ParsedCommand parseReadCommand(const CommandArguments& arguments);

}  // namespace ctl
