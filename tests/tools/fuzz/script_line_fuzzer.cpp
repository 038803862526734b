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
        fuzz_check::requireShortErrorLine(error->message);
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
    fuzz_check::forEachLine(data, size, ctl::kMaxScriptLineBytes, 4096,
                            [](const hid::SplitLine& line) {
                                if (!line.overlong) {
                                    checkLine(line.text);
                                }
                            });
    return 0;
}
