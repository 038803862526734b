#include "tools/ctl/ctl_session.h"

#include "tools/ctl/ctl_command.h"

namespace ctl {
namespace {

constexpr auto kStartUpLimit = std::chrono::seconds(10);

}  // namespace

CtlSession::CtlSession(hid::HidBackend& backend, hid::PlainMainLoop& loop, SessionIo io)
    : backend_(backend), loop_(loop), io_(std::move(io)), output_(io_.out, io_.err, io_.outError) {}

CtlSession::~CtlSession() = default;

int CtlSession::run(Invocation& invocation) {
    const int status = invocation.command->run(*this, invocation.common);
    return output_.checkOutput(status, invocation.command->endsQuietlyOnClosedPipe());
}

hid::TJvHidDeviceController* CtlSession::controller() {
    if (controller_) {
        return controller_.get();
    }
    if (!backend_.servicesPresent()) {
        return nullptr;
    }
    controller_ = std::make_unique<hid::TJvHidDeviceController>(backend_, loop_);
    controller_->OnDeviceChange = [this] {
        ++deviceChanges_;
        if (onDeviceChange_) {
            onDeviceChange_();
        }
    };
    // The start-up rescan raises OnDeviceChange once the loop runs.
    loop_.runUntil([this] { return deviceChanges_ > 0; }, kStartUpLimit);
    return controller_.get();
}

}  // namespace ctl
