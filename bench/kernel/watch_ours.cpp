// Our report path: the controller on the Linux backend with the plain main loop, as the
// command-line tool runs it; the data handler writes one line per report.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "bench/kernel/change_line.h"
#include "platform/hid/devices/hid_device_controller.h"
#include "platform/hid/hid_backend.h"
#include "platform/hid/main_loop/plain_main_loop.h"

int main(int argc, char** argv) {
    using namespace std::chrono_literals;
    if (argc != 2) {
        std::fprintf(stderr, "usage: watch_ours /dev/hidrawN\n");
        return 2;
    }
    const std::string path = argv[1];
    hid::PlainMainLoop loop;
    hid::TJvHidDeviceController controller(hid::makeSystemBackend({}), loop);
    bool listed = false;
    controller.OnDeviceChange = [&] { listed = true; };
    controller.OnDeviceData = [](hid::TJvHidDevice*, std::uint8_t, const std::uint8_t* data,
                                 std::uint16_t size) {
        if (size > 0) {
            kbench::writeChangeLine(data[0]);
        }
    };
    loop.runUntil([&] { return listed; }, 10s);

    hid::TJvHidDevice* board = nullptr;
    for (int i = 0; i < controller.Count() && board == nullptr; ++i) {
        if (controller.DeviceAt(i)->DevicePath() == path) {
            controller.ClaimDeviceAt(i, board);
        }
    }
    if (board == nullptr) {
        std::fprintf(stderr, "watch_ours: cannot claim %s\n", path.c_str());
        return 1;
    }
    kbench::writeReadyLine();
    for (;;) {
        loop.runOnce(1s);
    }
}
