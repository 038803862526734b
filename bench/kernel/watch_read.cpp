// `dorlit-ctl read`'s path: the Linux backend's channel read on the calling thread, by the
// command's own loop, each report made into the command's line before the change line is
// written; no controller and no thread of ours.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/kernel/change_line.h"
#include "platform/hid/hid_backend.h"
#include "tools/ctl/input/input_report_loop.h"
#include "tools/ctl/output/read_report_format.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: watch_read /dev/hidrawN\n");
        return 2;
    }
    const std::string path = argv[1];
    const std::unique_ptr<hid::HidBackend> backend = hid::makeSystemBackend({});
    std::unique_ptr<hid::HidChannel> channel;
    std::vector<std::uint8_t> descriptor;
    for (const hid::ListedDevice& device : backend->listDevices()) {
        if (device.path == path) {
            if (auto details = backend->describeDevice(device)) {
                descriptor = std::move(details->reportDescriptor);
            }
            channel = backend->open(device, hid::OpenMode::ReadWrite);
        }
    }
    if (!channel) {
        std::fprintf(stderr, "watch_read: cannot open %s\n", path.c_str());
        return 1;
    }
    const ctl::ReadReportFormat format(descriptor, false, false);
    kbench::writeReadyLine();
    ctl::readInputReports(
        *channel, [] { return true; }, std::nullopt,
        [&](std::span<const std::uint8_t> report) {
            const std::string line = format.line(std::chrono::system_clock::now(), report);
            // The line is built as the command builds it; the benchmark reads the change line.
            if (!line.empty() && report.size() > 1) {
                kbench::writeChangeLine(report[1]);
            }
        });
    return 1;
}
