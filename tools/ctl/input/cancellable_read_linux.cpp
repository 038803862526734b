#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "platform/hid/linux/unique_fd.h"
#include "tools/ctl/input/cancellable_read.h"

namespace ctl {

// The read waits in poll() on the descriptor and on a pipe that cancel() writes to.
struct CancellableRead::System {
    int fd;
    hid::UniqueFd wakeRead;
    hid::UniqueFd wakeWrite;
};

CancellableRead::CancellableRead(int fd) : system_(std::make_unique<System>()) {
    system_->fd = fd;
    std::array<int, 2> wake{-1, -1};
    if (::pipe2(wake.data(), O_CLOEXEC | O_NONBLOCK) == 0) {
        system_->wakeRead.reset(wake[0]);
        system_->wakeWrite.reset(wake[1]);
    }
}

CancellableRead::~CancellableRead() = default;

std::optional<std::size_t> CancellableRead::read(std::span<char> buffer) {
    if (!system_->wakeRead) {
        return std::nullopt;  // no way to wake a read: read nothing rather than hang
    }
    std::array<pollfd, 2> waits{pollfd{system_->fd, POLLIN, 0},
                                pollfd{system_->wakeRead.get(), POLLIN, 0}};
    for (;;) {
        if (::poll(waits.data(), waits.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return 0;
        }
        if (waits[1].revents != 0) {
            return std::nullopt;
        }
        const ssize_t got = ::read(system_->fd, buffer.data(), buffer.size());
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        return got < 0 ? 0 : static_cast<std::size_t>(got);
    }
}

void CancellableRead::cancel() {
    if (system_->wakeWrite) {
        const char byte = 1;
        // A full pipe is woken already.
        [[maybe_unused]] const ssize_t written = ::write(system_->wakeWrite.get(), &byte, 1);
    }
}

}  // namespace ctl
