#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "tools/virtual_board/uhid_transport.h"

namespace kbench {

// The Dorlit board made through /dev/uhid, sending INT1 changes on demand and stamping each.
class UhidBoard {
public:
    // Plugs the board; throws vboard::BoardError when uhid is missing or refuses.
    UhidBoard();

    // The board's /dev/hidrawN once the kernel has made it; empty after `timeout`.
    std::string waitForNode(std::chrono::milliseconds timeout);

    // Sends one input report with this INT1 byte. Returns the CLOCK_MONOTONIC time taken just
    // before the send, or -1 when uhid refused it.
    std::int64_t send(std::uint8_t int1);

    // Takes what the host sent (open and close events of each watcher) off uhid's queue.
    void drain();

private:
    vboard::UhidTransport transport_;
};

}  // namespace kbench
