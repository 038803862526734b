#pragma once

#include <string>

#include "platform/hid/sim/simulated_backend.h"

// The Dorlit board on the simulated HID system, for the tests, the benchmarks and the renderer.
// The shipped programs never link it.
namespace board {

// The identity, report lengths, descriptor and strings of board/dorlit_board.h, with
// `serialNumber` where given.
hid::sim::DeviceProfile simulatedBoard();
hid::sim::DeviceProfile simulatedBoard(std::u16string serialNumber);

}  // namespace board
