#pragma once

#include <string>
#include <vector>

#include "platform/hid/devices/hid_device.h"
#include "tools/ctl/ctl_command.h"
#include "tools/ctl/output/board_lines.h"

namespace ctl {

// strings [--raw]: the board's four identity strings.
class StringsCommand final : public CtlCommand {
public:
    explicit StringsCommand(bool raw) : raw_(raw) {}

    bool raw() const { return raw_; }
    int run(CtlSession& session, const CommonOptions& common) override;

private:
    // The four strings as the window shows them, into `strings`; returns a line for each
    // string the board did not give (the interface string only when it was not answered).
    static std::vector<std::string> checkedStrings(hid::TJvHidDevice& board, BoardStrings& strings);
    // The device's answers, without the check of the serial number against the language list.
    static BoardStrings rawStrings(CtlSession& session, const hid::TJvHidDevice& board);

    bool raw_;
};

ParsedCommand parseStringsCommand(const CommandArguments& arguments);

}  // namespace ctl
