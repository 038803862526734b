#pragma once

// The fixture of dorlit-ctl's command tests: the commands on a simulated system, run on the
// test thread as the program's main thread.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

#include <array>
#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <streambuf>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "board/dorlit_board.h"
#include "board/simulated_board.h"
#include "platform/hid/main_loop/plain_main_loop.h"
#include "platform/hid/sim/simulated_backend.h"
#include "tools/ctl/ctl_session.h"
#include "tools/ctl/exit_status.h"

namespace ctl_test {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// An output stream that another thread may read while the session writes to it, and that can
// fail as a full disk or a closed pipe does.
class SharedText : private std::streambuf {
public:
    SharedText() : stream(this) {}
    std::ostream stream;

    // Every write after `lines` whole lines fails with `error`.
    void failAfter(int lines, std::errc error) {
        std::lock_guard lock(mutex_);
        linesAccepted_ = lines;
        error_ = std::make_error_code(error);
    }

    std::error_code error() const {
        std::lock_guard lock(mutex_);
        return failed_ ? error_ : std::error_code();
    }

    std::string text() const {
        std::lock_guard lock(mutex_);
        return text_;
    }

    // Forgets what was written, for the next command of a test.
    void clear() {
        std::lock_guard lock(mutex_);
        text_.clear();
    }

    // Waits (up to a generous limit, only against hangs) until `part` has been written.
    bool waitFor(const std::string& part) const {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (text().find(part) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(2ms);
        }
        return true;
    }

    int lineCount() const {
        const std::string all = text();
        return static_cast<int>(std::count(all.begin(), all.end(), '\n'));
    }

private:
    int_type overflow(int_type c) override {
        if (c != traits_type::eof()) {
            std::lock_guard lock(mutex_);
            if (error_ && std::count(text_.begin(), text_.end(), '\n') >= linesAccepted_) {
                failed_ = true;
                return traits_type::eof();
            }
            text_ += static_cast<char>(c);
        }
        return c;
    }

    mutable std::mutex mutex_;
    std::string text_;
    int linesAccepted_ = 0;
    std::error_code error_;
    bool failed_ = false;
};

// Script lines on a pipe, as standard input brings them; the writing end stays open until
// end(), as a terminal or a rig that has not finished does.
class ScriptPipe {
public:
    ScriptPipe() {
        std::array<int, 2> ends{-1, -1};
#ifdef _WIN32
        EXPECT_EQ(::_pipe(ends.data(), 65536, _O_BINARY), 0);
#else
        EXPECT_EQ(::pipe(ends.data()), 0);
#endif
        readEnd = ends[0];
        writeEnd_ = ends[1];
    }
    ScriptPipe(const ScriptPipe&) = delete;
    ScriptPipe& operator=(const ScriptPipe&) = delete;
    ~ScriptPipe() {
        end();
        ::close(readEnd);
    }

    // Lines that fit the pipe's buffer, so this never blocks.
    void write(const std::string& text) {
        EXPECT_EQ(::write(writeEnd_, text.data(), static_cast<unsigned>(text.size())),
                  static_cast<int>(text.size()));
    }
    void end() {
        if (writeEnd_ >= 0) {
            ::close(std::exchange(writeEnd_, -1));
        }
    }

    int readEnd = -1;

private:
    int writeEnd_ = -1;
};

inline std::chrono::system_clock::time_point fixedTime() {
    using namespace std::chrono;
    return sys_days{2026y / 1 / 2} + 3h + 4min + 5s + 678ms;
}

// dorlit-ctl's commands on a simulated system, run on the test thread as the program's main
// thread; a "board" thread plays the user at the board where a command waits for one.
class CtlSessionTest : public ::testing::Test {
protected:
    hid::sim::SimulatedBackend sim;
    hid::PlainMainLoop loop;
    SharedText out;
    SharedText err;
    ScriptPipe script;  // script's standard input
    std::atomic<bool> stop{false};
    ctl::CtlSession session{sim.sharedHandle(), loop, io()};
    std::thread board;

    ~CtlSessionTest() override {
        if (board.joinable()) {
            board.join();
        }
    }

    ctl::SessionIo io() {
        return {out.stream,    err.stream, &fixedTime, stop, [this] { return out.error(); },
                script.readEnd};
    }

    int run(std::vector<std::string> arguments) { return runOn(session, std::move(arguments)); }

    // The command's reading thread opens a channel of its own once the board is claimed; a
    // report the board sends before that is lost, as on a real system. The board thread waits,
    // asking the device on the main thread, where the command runs the loop.
    bool readingBegun() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            auto answer = std::make_shared<std::promise<bool>>();
            std::future<bool> begun = answer->get_future();
            loop.post([this, answer] { answer->set_value(claimedDeviceReads()); });
            if (begun.wait_until(deadline) == std::future_status::ready && begun.get()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // Main thread: whether a device the command holds is being read.
    bool claimedDeviceReads() {
        const hid::TJvHidDeviceController* controller = session.controller();
        for (int i = 0; controller != nullptr && i < controller->Count(); ++i) {
            if (controller->DeviceAt(i)->ReadingBegun()) {
                return true;
            }
        }
        return false;
    }

    static int runOn(ctl::CtlSession& on, std::vector<std::string> arguments) {
        auto parsed = ctl::parseArguments(arguments);
        if (const auto* error = std::get_if<ctl::UsageError>(&parsed)) {
            ADD_FAILURE() << error->message;
            return -1;
        }
        return on.run(std::get<ctl::Invocation>(parsed));
    }

    static hid::sim::DeviceProfile boardAt(std::string path, std::u16string serial) {
        auto profile = board::simulatedBoard(std::move(serial));
        profile.path = std::move(path);
        return profile;
    }

    // One error line on stderr containing `part`, nothing else.
    void expectOneErrorLine(const std::string& part) {
        EXPECT_EQ(err.lineCount(), 1) << err.text();
        EXPECT_NE(err.text().find("dorlit-ctl: " + part), std::string::npos) << err.text();
    }
};

}  // namespace ctl_test
