// The floor: one thread, poll then read on the hidraw node, one line per report.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "bench/kernel/change_line.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: watch_floor /dev/hidrawN\n");
        return 2;
    }
    const int fd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::perror(argv[1]);
        return 1;
    }
    // Written only after the open succeeds, because hidraw queues reports per open file: one sent
    // after this line waits for the read below.
    kbench::writeReadyLine();
    pollfd device{fd, POLLIN, 0};
    std::uint8_t report[64];
    for (;;) {
        // An interrupted poll falls through to the read, which blocks until a report comes because
        // the descriptor is not O_NONBLOCK.
        if (::poll(&device, 1, -1) < 0 && errno != EINTR) {
            return 1;
        }
        const ssize_t n = ::read(fd, report, sizeof report);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return 1;
        }
        kbench::writeChangeLine(report[0]);
    }
}
