// libFuzzer target: any bytes as the standard input of dorlit-ctl script. The first byte sets
// the line limit and the size of the pieces the input comes in (small, so that short inputs
// reach the overlong path too). Besides the sanitizers' checks: the splitter gives every line
// as it is, cut at the limit; an error quotes a bounded excerpt on one line; and the words of a
// line, quoted again as a shell would, split back to the same words.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tests/tools/fuzz/line_splitting_check.h"
#include "tools/ctl/input/script_words.h"

namespace {

using fuzz_check::require;

// `word` in single quotes, a single quote in it as '\''.
std::string shellQuoted(const std::string& word) {
    std::string quoted = "'";
    for (const char c : word) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

void checkLine(const std::string& line) {
    const auto split = ctl::splitScriptLine(line);
    if (const auto* error = std::get_if<ctl::ScriptLineError>(&split)) {
        // The excerpt's 80 characters take at most 4 bytes each, after a short reason.
        require(!error->message.empty() && error->message.size() < 100 + 4 * 80 + 3);
        require(error->message.find('\n') == std::string::npos);
        return;
    }
    const auto& words = std::get<std::vector<std::string>>(split);
    std::string again;
    for (const std::string& word : words) {
        again += (again.empty() ? "" : " ") + shellQuoted(word);
    }
    const auto back = ctl::splitScriptLine(again);
    require(std::holds_alternative<std::vector<std::string>>(back));
    require(std::get<std::vector<std::string>>(back) == words);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::size_t limit = 1 + data[0] % 128;
    const std::size_t piece = 1 + data[0] / 128 * 7;
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    for (const hid::SplitLine& line : fuzz_check::checkedLines(input, limit, piece)) {
        if (!line.overlong) {
            checkLine(line.text);
        }
    }
    // The real limit too, where no line of a fuzzer's input reaches it.
    for (const hid::SplitLine& line :
         fuzz_check::checkedLines(input, ctl::kMaxScriptLineBytes, 4096)) {
        checkLine(line.text);
    }
    return 0;
}
