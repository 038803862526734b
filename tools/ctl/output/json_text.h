#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace ctl {

// The JSON values of the output, their members in the order they are added.
using Json = nlohmann::ordered_json;

// `value` as one line of JSON text, '\n' included. Every control character (C0, DEL, C1) in a
// string is escaped, so an untrusted device string can neither end a string early nor reach a
// terminal as a control sequence; each byte that is not part of valid UTF-8 becomes U+FFFD, so
// the output is always valid JSON.
std::string jsonLine(const Json& value);

// `utf8` as a JSON string literal, quotes included, by the same rule.
std::string jsonString(std::string_view utf8);

}  // namespace ctl
