#pragma once

#include <cstdint>
#include <optional>

#include "tools/ctl/ctl_command.h"

namespace ctl {

// Which devices `devices` lists: all, or those with these IDs and usage page.
struct DeviceFilter {
    std::optional<std::uint16_t> vendorId;
    std::optional<std::uint16_t> productId;
    std::optional<std::uint16_t> usagePage;  // of any top-level collection
};

// devices: every HID device the system lists, not only boards, with its IDs, bus, usage,
// interface, strings and how far it opens.
class DevicesCommand final : public CtlCommand {
public:
    explicit DevicesCommand(DeviceFilter filter) : filter_(filter) {}

    int run(CtlSession& session, const CommonOptions& common) override;

private:
    DeviceFilter filter_;
};

ParsedCommand parseDevicesCommand(const CommandArguments& arguments);

}  // namespace ctl
