/*
 * Runs commands on one main loop, with shared output and a device controller made on demand. A
 * command gets the session itself, and its status then passes through the output check, which
 * decides the final one. Device changes are counted before the running command's callback is
 * called, so that callback already sees the new count.
 */
#include "tools/ctl/ctl_session.h"

#include <algorithm>
#include <utility>

#include "tools/ctl/ctl_command.h"

namespace ctl {
namespace {

constexpr auto kStartUpLimit = std::chrono::seconds(10);

}  // namespace

CtlSession::CtlSession(std::shared_ptr<hid::HidBackend> backend, hid::PlainMainLoop& loop,
                       SessionIo io)
    : backend_(std::move(backend)),
      loop_(loop),
      io_(std::move(io)),
      output_(io_.out, io_.err, io_.outError) {}

CtlSession::~CtlSession() = default;

int CtlSession::run(Invocation& invocation, bool mayEndQuietly) {
    const int status = invocation.command->run(*this, invocation.common);
    return output_.checkOutput(status,
                               mayEndQuietly && invocation.command->endsQuietlyOnClosedPipe());
}

bool CtlSession::runUntil(const std::function<bool()>& done,
                          std::optional<std::chrono::milliseconds> timeout) {
    const auto deadline = timeout ? std::chrono::steady_clock::now() + *timeout
                                  : std::chrono::steady_clock::time_point::max();
    while (!done()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            return true;
        }
        // The cast drops fractions, so 0.4 ms left would become a wait of 0 and spin; the extra
        // millisecond prevents that. With 20 ms left the slice is 21 ms, with 200 ms it is 50.
        loop_.runOnce(std::min<std::chrono::milliseconds>(
            kLoopSlice, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) +
                            std::chrono::milliseconds(1)));
    }
    return false;
}

hid::TJvHidDeviceController* CtlSession::controller() {
    if (controller_) {
        return controller_.get();
    }
    // Nothing is stored on this path, so a later call asks the backend again.
    if (!backend_->servicesPresent()) {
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
    loop_.runUntil([this] { return deviceChanges_ > 0 || io_.stop; }, kStartUpLimit);
    // Also returned where the wait ended by the limit or an interrupt, before any device change
    // was seen.
    return controller_.get();
}

}  // namespace ctl
