// The least a hand-over costs: a reading thread polls and reads the node, hands each report to
// the main thread through an eventfd and sleeps until the main thread has written its line.
// Nothing else: no queue, no allocation, no lock. The gap between this and the floor is the
// price of handling reports on the main thread; the gap between ours and this is ours to trim.
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <thread>

#include "bench/kernel/change_line.h"

namespace {

enum Turn : std::uint32_t { kReaders, kMains };

std::atomic<std::uint32_t> turn{kReaders};
std::uint8_t report[64];

void readReports(int device, int handedOver) {
    pollfd readable{device, POLLIN, 0};
    for (;;) {
        if (::poll(&readable, 1, -1) < 0 && errno != EINTR) {
            _exit(1);
        }
        const ssize_t n = ::read(device, report, sizeof report);
        if (n <= 0) {
            continue;
        }
        turn.store(kMains, std::memory_order_release);
        const std::uint64_t one = 1;
        if (::write(handedOver, &one, sizeof one) != sizeof one) {
            _exit(1);
        }
        turn.wait(kMains, std::memory_order_acquire);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: watch_handoff /dev/hidrawN\n");
        return 2;
    }
    const int device = ::open(argv[1], O_RDONLY | O_CLOEXEC);
    const int handedOver = ::eventfd(0, EFD_CLOEXEC);
    if (device < 0 || handedOver < 0) {
        std::perror(argv[1]);
        return 1;
    }
    std::thread reader(readReports, device, handedOver);
    reader.detach();
    kbench::writeReadyLine();
    pollfd woken{handedOver, POLLIN, 0};
    for (;;) {
        if (::poll(&woken, 1, -1) <= 0) {
            continue;
        }
        std::uint64_t count = 0;
        if (::read(handedOver, &count, sizeof count) != sizeof count ||
            turn.load(std::memory_order_acquire) != kMains) {
            continue;
        }
        kbench::writeChangeLine(report[0]);
        turn.store(kReaders, std::memory_order_release);
        turn.notify_one();
    }
}
