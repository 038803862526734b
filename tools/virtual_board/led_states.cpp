#include "tools/virtual_board/led_states.h"

#include <cstdio>

#include "board/dorlit_board.h"

namespace vboard {

std::string describeLedByte(std::uint8_t ledByte) {
    char head[16];
    std::snprintf(head, sizeof head, "LEDs 0x%02X:", ledByte);
    std::string line = head;
    for (int bit = 0; bit < board::kLedCount; ++bit) {
        line += bit == 0 ? " " : ", ";
        line += board::pinName(bit);
        line += (ledByte >> bit) & 1 ? " on" : " off";
    }
    return line;
}

}  // namespace vboard
