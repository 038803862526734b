/*
 * Carries USB/IP bytes between this program and the kernel over a local stream socket.
 * receiveAvailable appends what has arrived to incoming_, nextMessage decodes from there and moves
 * taken_ past each request, and the next receiveAvailable discards the decoded front. A stream
 * keeps no message borders, so a request cut off at the end of one read stays until the rest
 * comes. A failed read or write closes the connection, after which open() is false.
 */
#include "tools/virtual_board/usbip_connection.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "tools/virtual_board/board_error.h"

namespace vboard {
namespace {

// How much one read takes off the socket; requests are a 48-byte header and a few bytes.
constexpr std::size_t kReadChunk = 4096;
// The wait before another try on a full socket: the kernel's receiver reads all the time.
constexpr useconds_t kFullSocketPause = 1000;

}  // namespace

std::pair<UsbipConnection, hid::UniqueFd> UsbipConnection::socketPair() {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        throw BoardError(std::string("socketpair failed: ") + std::strerror(errno));
    }
    // Only this end is made non-blocking. receiveAvailable reads until the socket reports EAGAIN
    // and would hang on an empty one otherwise.
    hid::UniqueFd ours(ends[0]);
    hid::UniqueFd kernels(ends[1]);
    ::fcntl(ours.get(), F_SETFL, ::fcntl(ours.get(), F_GETFL) | O_NONBLOCK);
    return {UsbipConnection(std::move(ours)), std::move(kernels)};
}

UsbipConnection::UsbipConnection(hid::UniqueFd socket) : socket_(std::move(socket)) {}

bool UsbipConnection::receiveAvailable(std::string& failure) {
    // Decoded bytes are removed once per call, not once per message: of 100 bytes with 48 decoded,
    // the 52 left move to the front.
    incoming_.erase(incoming_.begin(), incoming_.begin() + static_cast<std::ptrdiff_t>(taken_));
    taken_ = 0;
    std::uint8_t buffer[kReadChunk];
    for (;;) {
        const ssize_t n = ::read(socket_.get(), buffer, sizeof buffer);
        if (n == 0) {
            failure = kDroppedByHost;
            close();
            return false;
        }
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) {
                return true;  // all read
            }
            failure = std::string("the connection failed: ") + std::strerror(errno);
            close();
            return false;
        }
        incoming_.insert(incoming_.end(), buffer, buffer + n);
    }
}

// Incomplete and Malformed leave taken_ as it was, so another call gives the same result until
// more bytes arrive; a loop over the messages must stop at both.
usbip::Message UsbipConnection::nextMessage() {
    std::size_t used = 0;
    usbip::Message message = usbip::decodeMessage(std::span(incoming_).subspan(taken_), used);
    if (std::holds_alternative<usbip::Submit>(message) ||
        std::holds_alternative<usbip::Unlink>(message)) {
        taken_ += used;
    }
    return message;
}

// A stream socket may take only part of the bytes, so the loop goes on from `sent`, sleeping while
// the socket is full. MSG_NOSIGNAL turns a vanished peer into an error instead of a SIGPIPE that
// would end the program.
bool UsbipConnection::send(const std::vector<std::uint8_t>& bytes) {
    std::size_t sent = 0;
    while (open() && sent < bytes.size()) {
        const ssize_t n =
            ::send(socket_.get(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            ::usleep(kFullSocketPause);
        } else {
            // After a failure in mid-message the kernel could not tell where the next one starts,
            // so nothing more may be sent here.
            close();
        }
    }
    return open();
}

// taken_ must go back to 0 together with the buffer, as nextMessage takes a subspan from it and it
// may not exceed the buffer's size.
void UsbipConnection::close() {
    socket_.reset();
    incoming_.clear();
    taken_ = 0;
}

}  // namespace vboard
