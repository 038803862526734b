#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tools/recording/recording.h"

namespace recording {

// A file is refused beyond these, before anything is made from it.
inline constexpr std::size_t kMaxLineBytes = 64 * 1024;
inline constexpr std::size_t kMaxFileBytes = 64 * 1024 * 1024;
inline constexpr unsigned kMaxDevices = 64;

struct ReadError {
    std::size_t line = 0;  // 1 for the first line
    std::string message;

    // "line 12: <message>"
    std::string text() const;
};

// Whether readRecording keeps the output reports (# O:) that it checks: nothing plays them, and
// a recording may hold millions.
enum class OutputReports { Check, Keep };

// Reads a whole recording: the Linux HID recorder's lines, also as other tools write them
// (padded seconds, trailing blanks, D: and B: lines, decode comments, a byte-order mark), and
// our comment lines. Returns the first error, or the recording with every device checked: a
// descriptor of at most hid::descriptor::kMaxKernelDescriptorBytes that the kernel would take,
// before any report; each length agrees with its bytes; input times never go backwards; every
// input and output report passes reportFault() against the descriptor (its ID defined for its
// kind where reports are numbered, absent where not; some data, no more than its report's).
// `warnings` gets one line for lines of unknown kinds, which are skipped. Time linear in the
// file; memory about the reports' bytes and 12 bytes a report, no more.
std::variant<Recording, ReadError> readRecording(std::istream& in,
                                                 std::vector<std::string>& warnings,
                                                 OutputReports outputs);

// The report descriptor of an R: line, from what follows "R:": its length in decimal, then
// that many bytes of two hex digits each, at least one and at most `limit`. The bytes, or what
// is wrong with them (one line, without the line's number). Nothing is checked beyond that:
// readRecording applies the kernel's rule besides, dorlit-ctl shows any descriptor's problems.
std::variant<std::vector<std::uint8_t>, std::string> readDescriptorLine(std::string_view rest,
                                                                        std::size_t limit);

}  // namespace recording
