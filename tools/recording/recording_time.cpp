/*
 * Writes and reads the "<sec>.<usec>" times of a recording, as whole microseconds so that no
 * rounding creeps in.
 */
#include "tools/recording/recording_time.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace recording {

std::string formatTime(Microseconds time) {
    const long long us = time.count() < 0 ? 0 : time.count();
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%06lld", us / 1000000, us % 1000000);
    return text;
}

std::optional<Microseconds> parseTime(std::string_view text) {
    const auto dot = text.find('.');
    if (dot == std::string_view::npos || dot == 0 || text.size() - dot - 1 != 6) {
        return std::nullopt;
    }
    long long seconds = 0;
    long long micro = 0;
    const char* secondsEnd = text.data() + dot;
    const char* end = text.data() + text.size();
    const char* firstDigit = text.data();
    // Stops before the last digit, so that "000" still leaves a 0 to parse. "0012.000250" becomes
    // 12 seconds and 250, which is 12000250 microseconds.
    while (firstDigit + 1 < secondsEnd && *firstDigit == '0') {
        ++firstDigit;  // padded seconds, however long
    }
    const auto whole = std::from_chars(firstDigit, secondsEnd, seconds);
    const auto part = std::from_chars(secondsEnd + 1, end, micro);
    const auto digitsOnly = [](std::string_view run) {
        return std::all_of(run.begin(), run.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    // from_chars takes a minus sign for signed numbers, so "1.-00005" would pass without the digit
    // test. The bound on the seconds keeps the product below within 64 bits.
    if (!digitsOnly(text.substr(0, dot)) || !digitsOnly(text.substr(dot + 1)) ||
        whole.ec != std::errc{} || whole.ptr != secondsEnd || part.ec != std::errc{} ||
        part.ptr != end || seconds > 100'000'000'000) {
        return std::nullopt;
    }
    return Microseconds(seconds * 1'000'000 + micro);
}

}  // namespace recording
