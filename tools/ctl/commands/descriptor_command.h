#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/ctl/ctl_command.h"

namespace ctl {

// Where descriptor takes the bytes from when no device is asked.
struct DescriptorSource {
    std::optional<std::string> file;  // --file: a firmware source or a recording
    std::optional<std::string> hex;   // --hex: the bytes on the command line
};

// descriptor: a report descriptor's items, each report's layout and its problems, from the
// board, any HID device (--path), a file or hex text. Exits as linters do: 0 no error found,
// 1 errors found, 2 the descriptor could not be read.
class DescriptorCommand final : public CtlCommand {
public:
    explicit DescriptorCommand(DescriptorSource source) : source_(std::move(source)) {}

    const DescriptorSource& source() const { return source_; }
    int run(CtlSession& session, const CommonOptions& common) override;

private:
    struct Descriptor {
        std::vector<std::uint8_t> bytes;
        bool rebuilt = false;
    };
    // The bytes from --file or --hex; nullopt after writing why not.
    std::optional<Descriptor> fromText(CtlSession& session);
    // The bytes of the device at --path, or else of the board; nullopt after writing why not.
    std::optional<Descriptor> fromDevice(CtlSession& session, const CommonOptions& common);

    DescriptorSource source_;
};

ParsedCommand parseDescriptorCommand(const CommandArguments& arguments);

}  // namespace ctl
