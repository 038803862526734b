#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <system_error>

#include "platform/hid/devices/hid_device_controller.h"
#include "platform/hid/hid_backend.h"
#include "platform/hid/main_loop/plain_main_loop.h"
#include "tools/ctl/ctl_options.h"
#include "tools/ctl/output/command_output.h"
#include "tools/recording/output_appender.h"

namespace ctl {

struct SessionIo {
    std::ostream& out;
    std::ostream& err;  // one line per error, "dorlit-ctl: ..."
    std::function<std::chrono::system_clock::time_point()> now;
    const std::atomic<bool>& stop;  // set when the user interrupts (SIGINT, SIGTERM, Ctrl+C)
    // Why `out` failed, asked once it has; a closed pipe ends watch quietly. May be empty.
    std::function<std::error_code()> outError = {};
    int in = -1;  // the C runtime's descriptor of script's command lines; -1: none
};

// What the commands of one run share: the system's HID services, the main loop on the calling
// thread, the output, and one device controller. The controller is made by the first command
// that needs devices and kept for later commands of the same run (script), so plug and unplug
// are followed between them.
class CtlSession {
public:
    // How long a command's wait runs the loop before it looks at its own ends again (deadlines,
    // counts); an interrupt or a device change wakes the loop sooner.
    static constexpr std::chrono::milliseconds kLoopSlice{50};

    // `backend` is shared with the controller's threads; `loop` must outlive the session.
    CtlSession(std::shared_ptr<hid::HidBackend> backend, hid::PlainMainLoop& loop, SessionIo io);
    CtlSession(const CtlSession&) = delete;
    CtlSession& operator=(const CtlSession&) = delete;
    ~CtlSession();

    // Runs one parsed command and returns its exit status. A command whose output did not
    // reach `out` fails with the I/O status, unless it ends quietly on a closed pipe and
    // `mayEndQuietly` (a line of a script may not: the lines after it would go unrun).
    int run(Invocation& invocation, bool mayEndQuietly = true);

    // Runs the main loop until `done` gives true or `timeout` (where given) has passed; true
    // when the timeout passed first.
    bool runUntil(const std::function<bool()>& done,
                  std::optional<std::chrono::milliseconds> timeout);

    // The controller, started at the first call; nullptr where the system has no HID services.
    hid::TJvHidDeviceController* controller();

    // What the running command does on a device change (empty: nothing). Main thread.
    void setOnDeviceChange(std::function<void()> onChange) {
        onDeviceChange_ = std::move(onChange);
    }
    // Device changes seen so far, for waits that end at the next one.
    int deviceChanges() const { return deviceChanges_; }

    hid::HidBackend& backend() { return *backend_; }
    // For a worker thread that may outlive the call that made it.
    std::shared_ptr<hid::HidBackend> sharedBackend() const { return backend_; }
    hid::PlainMainLoop& loop() { return loop_; }
    CommandOutput& output() { return output_; }
    bool stopRequested() const { return io_.stop; }
    const std::atomic<bool>& stopFlag() const { return io_.stop; }
    std::chrono::system_clock::time_point now() const { return io_.now(); }
    int input() const { return io_.in; }

    // Where commands add the output reports they send (script --record); nullptr: nowhere.
    recording::OutputAppender* outputRecording() const { return outputRecording_; }
    void setOutputRecording(recording::OutputAppender* appender) { outputRecording_ = appender; }

private:
    std::shared_ptr<hid::HidBackend> backend_;
    hid::PlainMainLoop& loop_;
    SessionIo io_;
    CommandOutput output_;
    std::unique_ptr<hid::TJvHidDeviceController> controller_;
    int deviceChanges_ = 0;
    std::function<void()> onDeviceChange_;
    recording::OutputAppender* outputRecording_ = nullptr;
};

}  // namespace ctl
