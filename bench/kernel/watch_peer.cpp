// The peer: hidapi's blocking hid_read loop on the same node, one line per report.
#include <hidapi/hidapi.h>

#include <cstdint>
#include <cstdio>

#include "bench/kernel/change_line.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: watch_peer /dev/hidrawN\n");
        return 2;
    }
    if (hid_init() != 0) {
        return 1;
    }
    hid_device* device = hid_open_path(argv[1]);
    if (device == nullptr) {
        std::fprintf(stderr, "hid_open_path %s failed\n", argv[1]);
        return 1;
    }
    kbench::writeReadyLine();
    std::uint8_t report[64];
    for (;;) {
        // Devices opened by hidapi block by default, so this sleeps until a report arrives. A
        // result of 0 carries no report and is skipped; a negative one ends the loop.
        const int n = hid_read(device, report, sizeof report);
        if (n < 0) {
            break;
        }
        if (n > 0) {
            kbench::writeChangeLine(report[0]);
        }
    }
    // Reached only after a failed read, hence the exit status of 1.
    hid_close(device);
    hid_exit();
    return 1;
}
