#pragma once

#include <string>
#include <utility>

#include "tools/ctl/ctl_command.h"

namespace ctl {

// --help: the help of the program, or of the command given with it.
class HelpCommand final : public CtlCommand {
public:
    explicit HelpCommand(std::string text) : text_(std::move(text)) {}

    const std::string& text() const { return text_; }
    int run(CtlSession& session, const CommonOptions& common) override;

private:
    std::string text_;
};

}  // namespace ctl
