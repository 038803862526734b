#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/hid/hid_types.h"
#include "tools/ctl/ctl_command.h"
#include "tools/ctl/input/device_choice.h"

namespace ctl {

struct GetOptions {
    hid::ReportKind kind = hid::ReportKind::Feature;  // --feature or --input
    std::uint8_t reportId = 0;
    std::optional<std::size_t> length;  // --length: the bytes asked for, ID byte included
    bool raw = false;                   // --raw: no check against the device's descriptor
    std::optional<DeviceMatch> device;
};

// get (--feature | --input) ID: one report of any HID device, by request.
class GetCommand final : public CtlCommand {
public:
    explicit GetCommand(GetOptions options) : options_(std::move(options)) {}

    int run(CtlSession& session, const CommonOptions& common) override;

private:
    GetOptions options_;
};

ParsedCommand parseGetCommand(const CommandArguments& arguments);

}  // namespace ctl
