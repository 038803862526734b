#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "tools/ctl/exit_status.h"
#include "tools/ctl/input/interrupt_watch.h"

namespace ctl {

// The signals are blocked in every thread (threads inherit the mask of the one that makes
// them) and taken by one thread in sigwait, which can post to the loop as a handler cannot.
struct InterruptWatch::System {
    sigset_t signals{};
    std::mutex mutex;
    std::condition_variable ending;
    bool ended = false;  // under mutex
    std::thread thread;
};

InterruptWatch::InterruptWatch(hid::PlainMainLoop& loop)
    : loop_(loop), system_(std::make_unique<System>()) {
    System& system = *system_;
    sigemptyset(&system.signals);
    sigaddset(&system.signals, SIGINT);
    sigaddset(&system.signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &system.signals, nullptr);
    system.thread = std::thread([this, &system] {
        int signal = 0;
        while (sigwait(&system.signals, &signal) != 0) {
        }
        std::unique_lock lock(system.mutex);
        if (system.ended) {
            return;
        }
        stop_ = true;
        loop_.post([] {});  // wakes the loop so the command sees the flag now
        if (!system.ending.wait_for(lock, kGrace, [&] { return system.ended; })) {
            [[maybe_unused]] const ssize_t written =
                ::write(STDERR_FILENO, kForcedEndLine, std::strlen(kForcedEndLine));
            ::_exit(kInterrupted);
        }
    });
}

InterruptWatch::~InterruptWatch() {
    {
        std::lock_guard lock(system_->mutex);
        system_->ended = true;
    }
    system_->ending.notify_all();
    // Ends a sigwait still waiting; a thread past it has seen `ended`.
    pthread_kill(system_->thread.native_handle(), SIGTERM);
    system_->thread.join();
}

}  // namespace ctl
