#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/hid/hid_backend.h"
#include "platform/hid/hid_device_controller.h"
#include "platform/hid/plain_main_loop.h"
#include "tools/ctl/ctl_options.h"
#include "tools/ctl/ctl_output.h"

namespace ctl {

struct SessionIo {
    std::ostream& out;
    std::ostream& err;  // one line per error, "dorlit-ctl: ..."
    std::function<std::chrono::system_clock::time_point()> now;
    const std::atomic<bool>& stop;  // set when the user interrupts (SIGINT, SIGTERM, Ctrl+C)
    // Why `out` failed, asked once it has; a closed pipe ends watch quietly. May be empty.
    std::function<std::error_code()> outError = {};
};

// The commands over one device controller on `loop`, which runs on the calling thread. The
// controller is made by the first command that needs devices and kept for later commands of
// the same run (script mode), so plug and unplug are followed between them.
class CtlSession {
public:
    CtlSession(hid::HidBackend& backend, hid::PlainMainLoop& loop, SessionIo io);
    CtlSession(const CtlSession&) = delete;
    CtlSession& operator=(const CtlSession&) = delete;
    ~CtlSession();

    // Runs one parsed command and returns its exit status. A command whose output did not reach
    // `out` fails with the I/O status, except watch on a closed pipe, which ends quietly.
    int run(const CtlOptions& options);

    // Script mode: `nextLine` gives command lines (nullopt at the end). Each runs with the
    // options of `base` (--json, --serial, --wait) added, then "# exit N" is written. Returns
    // the first non-zero status, or 0.
    int runScript(const CtlOptions& base,
                  const std::function<std::optional<std::string>()>& nextLine);

private:
    struct Found {
        int index;
        BoardRow row;
    };

    bool startController();
    // The boards that --serial or --path allow, in list order.
    std::vector<Found> findBoards(const CtlOptions& options);
    std::vector<Found> waitForBoards(const CtlOptions& options);
    // The board the options name among `found`, or nullptr after writing the error: none
    // found, or a serial number that more than one board has.
    const Found* pickBoard(const CtlOptions& options, const std::vector<Found>& found, int& status);
    // The named board, claimed, or nullptr after writing the error.
    hid::TJvHidDevice* claimBoard(const CtlOptions& options, BoardRow& row, int& status);
    void release(hid::TJvHidDevice*& device);
    // Whether the system lets the claimed board's reports be read (and written).
    bool opensForReading(const hid::TJvHidDevice& board);
    // Whether the system still lists the board, which the controller learns only later.
    bool stillPresent(const hid::TJvHidDevice& board);
    // Writes `text` to the output now; a failure shows in the stream's state.
    void write(const std::string& text);
    // `status`, or the I/O status where the output failed and nothing else was reported.
    int checkOutput(int status, bool closedPipeEndsQuietly);
    int fail(int status, const std::string& message);
    int noBoard(const CtlOptions& options);

    int runCommand(const CtlOptions& options);
    int list(const CtlOptions& options);
    int leds(const CtlOptions& options);
    int strings(const CtlOptions& options);
    BoardStrings rawStrings(const hid::TJvHidDevice& board);
    int watch(const CtlOptions& options);

    hid::HidBackend& backend_;
    hid::PlainMainLoop& loop_;
    SessionIo io_;
    std::unique_ptr<hid::TJvHidDeviceController> controller_;
    int deviceChanges_ = 0;
    bool outputFailureHandled_ = false;
    std::function<void()> onDeviceChange_;  // what the running command does on a change
};

}  // namespace ctl
