// The peer of `dorlit-ctl leds` and `send`: hidapi's open, one output report, close.
//   peer_write BYTE...              the first board with the Dorlit IDs (as leds finds it)
//   peer_write --path PATH BYTE...  the device at PATH (as send --path opens it)
// BYTEs in hex, report ID first.
#include <hidapi/hidapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
    int first = 1;
    const char* path = nullptr;
    if (argc > 2 && std::strcmp(argv[1], "--path") == 0) {
        path = argv[2];
        first = 3;
    }
    std::vector<unsigned char> report;
    for (int i = first; i < argc; ++i) {
        report.push_back(static_cast<unsigned char>(std::strtoul(argv[i], nullptr, 16)));
    }
    if (report.empty() || hid_init() != 0) {
        std::fprintf(stderr, "usage: peer_write [--path PATH] BYTE...\n");
        return 2;
    }
    hid_device* device = path != nullptr ? hid_open_path(path) : hid_open(0x04cc, 0x1235, nullptr);
    if (device == nullptr) {
        std::fprintf(stderr, "peer_write: cannot open the device\n");
        return 1;
    }
    const int written = hid_write(device, report.data(), report.size());
    hid_close(device);
    hid_exit();
    if (written < 0) {
        std::fprintf(stderr, "peer_write: the write failed\n");
        return 1;
    }
    std::printf("%d bytes written\n", written);
    return 0;
}
