/*
 * Spells out an LED byte by testing one bit after another: 0x05 is binary 101, so bits 0 and 2
 * read "on".
 */
#include "tools/virtual_board/led_states.h"

#include "board/dorlit_board.h"
#include "platform/hid/text/hex_text.h"

namespace vboard {

std::string describeLedByte(std::uint8_t ledByte) {
    std::string line = "LEDs " + hid::hexNumber(ledByte, 2) + ":";
    for (int bit = 0; bit < board::kLedCount; ++bit) {
        line += bit == 0 ? " " : ", ";
        line += board::pinName(bit);
        line += (ledByte >> bit) & 1 ? " on" : " off";
    }
    return line;
}

}  // namespace vboard
