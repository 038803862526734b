#include <windows.h>

#include <condition_variable>
#include <cstring>
#include <mutex>

#include "tools/ctl/exit_status.h"
#include "tools/ctl/input/interrupt_watch.h"

namespace ctl {
namespace {

// The console calls its handler with no context on a thread of its own, so the one watch of
// the process is found here.
struct Registry {
    std::mutex mutex;
    std::condition_variable ended;
    std::atomic<bool>* stop = nullptr;  // under mutex; nullptr: no watch
    hid::PlainMainLoop* loop = nullptr;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

BOOL WINAPI onConsoleControl(DWORD) {
    Registry& watch = registry();
    std::unique_lock lock(watch.mutex);
    if (watch.stop == nullptr) {
        return FALSE;  // the system's default: end the process
    }
    *watch.stop = true;
    watch.loop->post([] {});  // wakes the loop so the command sees the flag now
    if (!watch.ended.wait_for(lock, InterruptWatch::kGrace,
                              [&] { return watch.stop == nullptr; })) {
        // The main thread is inside a device call: end with whatever the system still holds.
        DWORD written = 0;
        ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), kForcedEndLine,
                    static_cast<DWORD>(std::strlen(kForcedEndLine)), &written, nullptr);
        ::TerminateProcess(::GetCurrentProcess(), kInterrupted);
    }
    return TRUE;
}

}  // namespace

struct InterruptWatch::System {};

InterruptWatch::InterruptWatch(hid::PlainMainLoop& loop)
    : loop_(loop), system_(std::make_unique<System>()) {
    {
        std::lock_guard lock(registry().mutex);
        registry().stop = &stop_;
        registry().loop = &loop_;
    }
    ::SetConsoleCtrlHandler(&onConsoleControl, TRUE);
}

InterruptWatch::~InterruptWatch() {
    {
        std::lock_guard lock(registry().mutex);
        registry().stop = nullptr;
        registry().loop = nullptr;
    }
    registry().ended.notify_all();
    ::SetConsoleCtrlHandler(&onConsoleControl, FALSE);
}

}  // namespace ctl
