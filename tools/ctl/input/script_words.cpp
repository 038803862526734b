/*
 * Splits a script line into words in one pass from left to right, one character at a time. The
 * open quote, the word so far and whether a word has begun are the whole state. Quotes are tested
 * first, so blanks and # lose their meaning inside them. An error returns no words, even if some
 * were complete.
 */
#include "tools/ctl/input/script_words.h"

#include "platform/hid/text/printable_text.h"

namespace ctl {
namespace {

// The blanks of a shell, and the others that splitting on whitespace took before quotes did.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// The characters a backslash escapes inside double quotes.
bool escapedInDoubleQuotes(char c) {
    return c == '\\' || c == '"' || c == '$' || c == '`';
}

ScriptLineError refusedLine(const std::string& what, std::string_view line) {
    return {what + ": " + hid::printableExcerpt(line)};
}

}  // namespace

std::variant<std::vector<std::string>, ScriptLineError> splitScriptLine(std::string_view line) {
    enum class Quote { None, Single, Double };
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;  // a quote pair starts a word even if nothing is between them
    Quote quote = Quote::None;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quote == Quote::Single) {
            if (c == '\'') {
                quote = Quote::None;
            } else {
                word += c;
            }
        } else if (quote == Quote::Double) {
            if (c == '"') {
                quote = Quote::None;
            } else if (c == '\\' && i + 1 < line.size() && escapedInDoubleQuotes(line[i + 1])) {
                // Taking the next character here keeps an escaped quote from closing the word's
                // quotes. Before other characters the backslash stays: "a\n" in double quotes
                // gives a, backslash, n.
                word += line[++i];
            } else {
                word += c;
            }
        } else if (isBlank(c)) {
            if (inWord) {
                words.push_back(std::move(word));
                // A moved-from string has no specified content, so it is emptied before the next
                // word.
                word.clear();
                inWord = false;
            }
        } else if (c == '#' && !inWord) {
            // Only reached between words: a#b stays one word.
            break;
        } else {
            // Set before the character is examined, so a quote pair counts as a word. Quoted parts
            // join their neighbours: a'b c'd gives "ab cd".
            inWord = true;
            if (c == '\'') {
                quote = Quote::Single;
            } else if (c == '"') {
                quote = Quote::Double;
            } else if (c == '\\') {
                // Keeps the ++i below within the line.
                if (i + 1 == line.size()) {
                    return refusedLine("the line ends in a backslash, which escapes nothing", line);
                }
                word += line[++i];
            } else {
                word += c;
            }
        }
    }
    if (quote != Quote::None) {
        return refusedLine(quote == Quote::Single ? "a single quote is not closed"
                                                  : "a double quote is not closed",
                           line);
    }
    // The last word has no blank after it to end it.
    if (inWord) {
        words.push_back(std::move(word));
    }
    return words;
}

}  // namespace ctl
