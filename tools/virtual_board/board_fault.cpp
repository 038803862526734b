/*
 * Translates faults to their spellings and back by a linear search of one table; the joined list
 * for messages is a separate literal that has to be kept in step with it.
 */
#include "tools/virtual_board/board_fault.h"

#include <array>
#include <utility>

namespace vboard {
namespace {

constexpr std::array<std::pair<BoardFault, std::string_view>, 4> kNames{{
    {BoardFault::Good, "good"},
    {BoardFault::OutputNeverTaken, "output-never-taken"},
    {BoardFault::StringsNeverAnswered, "strings-never-answered"},
    {BoardFault::StringsStalled, "strings-stalled"},
}};

}  // namespace

std::optional<BoardFault> boardFaultNamed(std::string_view name) {
    for (const auto& [fault, text] : kNames) {
        if (text == name) {
            return fault;
        }
    }
    return std::nullopt;
}

std::string_view boardFaultName(BoardFault fault) {
    for (const auto& [candidate, text] : kNames) {
        if (candidate == fault) {
            return text;
        }
    }
    // Reached only by a value that has no row in kNames, such as a cast integer.
    return "good";
}

std::string_view boardFaultNames() {
    return "good, output-never-taken, strings-never-answered, strings-stalled";
}

}  // namespace vboard
