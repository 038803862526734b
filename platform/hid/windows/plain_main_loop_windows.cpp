#include <windows.h>

#include "platform/hid/main_loop/plain_main_loop.h"
#include "platform/hid/windows/unique_handle.h"

namespace hid {

// An event object beside the thread's message queue in the wait.
class PlainMainLoop::Waker {
public:
    // Auto-reset: one wait consumes one wake-up; a post() before the wait is not lost.
    Waker() : event_(::CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
    void signal() {
        if (event_.valid()) {
            ::SetEvent(event_.get());
        }
    }

    HANDLE event() const { return event_.get(); }

private:
    UniqueHandle event_;
};

namespace {

// Dispatches every window message queued for this thread, so windows made on the loop's
// thread (the HID backend's device-change window) get their messages.
bool pumpMessages() {
    bool any = false;
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        any = true;
        if (message.message == WM_QUIT) {
            continue;  // the loop's owner decides when to end, not a stray quit message
        }
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return any;
}

}  // namespace

PlainMainLoop::PlainMainLoop() : waker_(std::make_unique<Waker>()) {}

PlainMainLoop::~PlainMainLoop() = default;

void PlainMainLoop::wake() {
    waker_->signal();
}

std::unique_ptr<Subscription> PlainMainLoop::watchReadable(int, std::function<void()>) {
    return nullptr;
}

bool PlainMainLoop::runOnce(std::chrono::milliseconds timeout) {
    bool ran = pumpMessages();
    ran = runPending() > 0 || ran;
    if (ran) {
        return true;
    }
    if (!beginSystemWait()) {
        return runPending() > 0;
    }
    HANDLE event = waker_->event();
    const DWORD waited = ::MsgWaitForMultipleObjectsEx(
        1, &event, static_cast<DWORD>(timeout.count()), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    endSystemWait();
    if (waited == WAIT_OBJECT_0 || waited == WAIT_OBJECT_0 + 1) {
        ran = pumpMessages();
        ran = runPending() > 0 || ran;
    }
    return ran;
}

}  // namespace hid
