#pragma once

#include <cstdint>

namespace kbench {

// The one line a watcher writes per change: the INT1 byte and the CLOCK_MONOTONIC time in
// nanoseconds taken just before the write. The benchmark, in the same guest, subtracts the
// board's send time from it. One write(2) per line, unbuffered, as a watcher would print.
void writeChangeLine(std::uint8_t value);

// Written once the watcher has its device open, so no change sent after it is missed.
void writeReadyLine();

// The same clock as the lines, for the board's send times.
std::int64_t monotonicNanoseconds();

}  // namespace kbench
