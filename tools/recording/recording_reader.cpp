/*
 * Turns the text of a recording into a checked Recording, or into an error with its line.
 * LineSource cuts the stream into bounded lines, readRecording hands each to Reader::take(), which
 * sorts it by its first characters, and finish() makes the checks that need the whole file. Reader
 * holds the state that ties lines together: the current device, the report limits of each device
 * and the last input time. A device's descriptor must therefore precede its reports. Faults travel
 * as LineFault exceptions and end in readRecording or readDescriptorLine, which return them as
 * values.
 */
#include "tools/recording/recording_reader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <string_view>

#include "platform/hid/descriptor/descriptor_limits.h"
#include "platform/hid/text/printable_text.h"
#include "platform/hid/text/unicode_text.h"
#include "tools/recording/recording_lines.h"
#include "tools/recording/recording_time.h"
#include "tools/recording/report_limits.h"

namespace recording {
namespace {

using hid::descriptor::ReportKind;

// Thrown inside the reader only; readRecording turns it into its result.
struct LineFault {
    std::string message;
};

// Lines of at most kMaxLineBytes from at most kMaxFileBytes, without reading either unbounded.
class LineSource {
public:
    explicit LineSource(std::istream& in) : in_(in) {}

    // The next line without its end, or nullopt at the end of the input. Valid until the
    // next call.
    std::optional<std::string_view> next() {
        // Collects one line across as many buffer refills as it takes. The result is a view of
        // line_, which this clear() empties, so a caller must be done with one line before asking
        // for the next.
        line_.clear();
        for (;;) {
            if (position_ == filled_ && !refill()) {
                // At the end of the input, text still in line_ is a last line without a newline
                // and is returned as a line; the call after that finds nothing and gives nullopt.
                if (line_.empty() && !partial_) {
                    return std::nullopt;
                }
                partial_ = false;
                ++number_;
                return line_;
            }
            const char* start = buffer_.data() + position_;
            const char* end = buffer_.data() + filled_;
            const char* newline = std::find(start, end, '\n');
            line_.append(start, newline);
            position_ = static_cast<std::size_t>(newline - buffer_.data());
            // Checked after each piece of the buffer, so line_ grows past the limit by at most one
            // buffer (16 KiB) before it is refused. number_ goes up before the throw, so that the
            // error names this line.
            if (line_.size() > kMaxLineBytes) {
                ++number_;
                throw LineFault{"line longer than " + std::to_string(kMaxLineBytes) + " bytes"};
            }
            if (newline != end) {
                ++position_;
                partial_ = false;
                ++number_;
                return line_;
            }
            partial_ = !line_.empty();
        }
    }

    std::size_t number() const { return number_; }

private:
    // Overwrites the buffer from its start, so it may be called only once position_ has reached
    // filled_. False means the end of the input.
    bool refill() {
        in_.read(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
        filled_ = static_cast<std::size_t>(in_.gcount());
        position_ = 0;
        // A short read at the end of the file sets only the eof and fail bits; bad() tells a real
        // read error from that.
        if (in_.bad()) {
            throw LineFault{"the file cannot be read"};
        }
        // The sum counts the bytes as read, line ends included: exactly 64 MiB pass, one byte more
        // is refused.
        total_ += filled_;
        if (total_ > kMaxFileBytes) {
            throw LineFault{"the file is larger than " + std::to_string(kMaxFileBytes >> 20) +
                            " MiB"};
        }
        return filled_ > 0;
    }

    std::istream& in_;
    std::array<char, 16 * 1024> buffer_{};
    std::size_t position_ = 0;
    std::size_t filled_ = 0;
    std::size_t total_ = 0;
    std::size_t number_ = 0;
    bool partial_ = false;
    std::string line_;  // kept from line to line, so that no line costs an allocation
};

// For a text of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the result
// is empty.
std::string_view withoutTrailingBlanks(std::string_view text) {
    return text.substr(0, text.find_last_not_of(" \t") + 1);
}

// The words of `text`, into `found`: a recording's lines are split by the million, so the
// caller keeps one vector for all of them.
void splitWords(std::string_view text, std::vector<std::string_view>& found) {
    // The words are views into `text` and last no longer than the line they came from. A run of
    // blanks separates words like a single one and gives no empty words.
    found.clear();
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
            ++i;
        }
        const std::size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t') {
            ++i;
        }
        if (i > start) {
            found.push_back(text.substr(start, i - start));
        }
    }
}

// A decimal or hex number of at most `limit`; nullopt for anything else.
std::optional<unsigned long> number(std::string_view text, int base, unsigned long limit) {
    unsigned long value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, base);
    // from_chars stops at the first character that is no digit of the base, so comparing `stop`
    // with the end refuses tails: in base 16, "0x1f" stops at the x. For an unsigned value it
    // takes no sign either.
    if (text.empty() || error != std::errc{} || stop != end || value > limit) {
        return std::nullopt;
    }
    return value;
}

Microseconds parseTimeOf(std::string_view text) {
    const auto time = parseTime(text);
    if (!time) {
        throw LineFault{"time '" + hid::printableExcerpt(text) +
                        "' is not <seconds>.<microseconds, six digits>"};
    }
    return *time;
}

// "<len> <hh> ...", into `bytes`: the count must agree with the bytes, each two hex digits.
void parseBytes(std::span<const std::string_view> tokens, std::size_t limit, std::string_view what,
                std::vector<std::uint8_t>& bytes) {
    if (tokens.empty()) {
        throw LineFault{"no length of the " + std::string(what)};
    }
    const auto length = number(tokens[0], 10, kMaxLineBytes);
    if (!length) {
        throw LineFault{"length '" + hid::printableExcerpt(tokens[0]) + "' of the " +
                        std::string(what) + " is not a decimal number"};
    }
    if (*length > limit) {
        throw LineFault{std::string(what) + " of " + std::to_string(*length) +
                        " bytes, over the limit of " + std::to_string(limit)};
    }
    // The first token is the count itself: "3 01 02 ff" has four tokens, and 3 equals 4 - 1.
    if (*length != tokens.size() - 1) {
        throw LineFault{"length " + std::to_string(*length) + " of the " + std::string(what) +
                        " disagrees with its " + std::to_string(tokens.size() - 1) + " bytes"};
    }
    bytes.clear();
    for (const std::string_view token : tokens.subspan(1)) {
        // The size is tested besides the value, since number() alone would take "5" and "0ff",
        // both within 0xFF.
        const auto byte = token.size() == 2 ? number(token, 16, 0xFF) : std::nullopt;
        if (!byte) {
            throw LineFault{"'" + hid::printableExcerpt(token) + "' in the " + std::string(what) +
                            " is not a two-digit hex byte"};
        }
        bytes.push_back(static_cast<std::uint8_t>(*byte));
    }
}

// readDescriptorLine's rule, failing with a LineFault.
std::vector<std::uint8_t> parseDescriptor(std::string_view rest, std::size_t limit) {
    std::vector<std::string_view> tokens;
    splitWords(rest, tokens);
    std::vector<std::uint8_t> descriptor;
    parseBytes(tokens, limit, "report descriptor", descriptor);
    // A line of just "0" agrees with its count in parseBytes and gives no bytes; for a descriptor
    // that is refused here.
    if (descriptor.empty()) {
        throw LineFault{"an empty report descriptor"};
    }
    return descriptor;
}

// "<sec>.<usec> <len> <hh> ...": the time, and the bytes into `bytes`; `tokens` is room for the
// line's words.
Microseconds parseTimedReport(std::string_view rest, std::size_t limit, std::string_view what,
                              std::vector<std::string_view>& tokens,
                              std::vector<std::uint8_t>& bytes) {
    splitWords(rest, tokens);
    if (tokens.empty()) {
        throw LineFault{"no time of the " + std::string(what)};
    }
    // "1.000250 2 01 7f" gives 1000250 microseconds and the bytes 01 7f: the first word is the
    // time, and parseBytes gets the rest, starting at the length.
    const Microseconds time = parseTimeOf(tokens[0]);
    parseBytes(std::span(tokens).subspan(1), limit, what, bytes);
    return time;
}

class Reader {
public:
    Reader(std::vector<std::string>& warnings, OutputReports outputs)
        : warnings_(warnings), keepOutputs_(outputs == OutputReports::Keep) {}

    // Takes one line and throws a LineFault for what is wrong in it. Order counts: the byte-order
    // mark and the CR go before the blank test, and the blank test comes before front(), which
    // needs a line that is not empty.
    void take(std::string_view line, std::size_t lineNumber) {
        number_ = lineNumber;
        if (lineNumber == 1) {
            line = hid::withoutByteOrderMark(line);  // as editors on Windows save UTF-8
        }
        if (line.ends_with('\r')) {
            line.remove_suffix(1);  // a CR LF line end
        }
        if (line.find_first_not_of(" \t") == std::string_view::npos) {
            return;
        }
        if (line.front() == '#') {
            takeComment(line);
            return;
        }
        // The space may be missing only where nothing follows the colon: "N:" is a line with an
        // empty text, "N:x" is refused.
        if (line.size() < 2 || line[1] != ':' || (line.size() > 2 && line[2] != ' ')) {
            throw LineFault{"not a recording line (a letter, ':' and a space)"};
        }
        // Texts keep their trailing blanks, which a device's name may well have; other tools
        // leave blanks after numbers.
        const std::string_view text = line.size() > 3 ? line.substr(3) : std::string_view{};
        const std::string_view rest = withoutTrailingBlanks(text);
        switch (line.front()) {
            case lines::kDevice: {
                const auto index = number(rest, 10, kMaxDevices - 1);
                if (!index) {
                    throw LineFault{"device index '" + hid::printableExcerpt(rest) +
                                    "' is not from 0 to " + std::to_string(kMaxDevices - 1)};
                }
                // Only selects the device; its entry is made by the first line that goes through
                // device(). Without a D: line everything belongs to device 0, where current_
                // starts.
                current_ = static_cast<unsigned>(*index);
                return;
            }
            case lines::kDescriptor:
                takeDescriptor(rest);
                return;
            case lines::kName:
                // A later N: or P: line for the same device replaces the earlier one; unlike with
                // R:, a repeat is no error.
                device().header.name = hid::printableText(text);
                return;
            case lines::kPhysicalPath:
                device().header.physicalPath = hid::printableText(text);
                return;
            case lines::kIdentity:
                takeIdentity(rest);
                return;
            case lines::kInput:
                takeInput(rest);
                return;
            case lines::kFilteredBytes:
                return;  // the bytes as the device sent them; E: has what the system gave
            default:
                // Counted here and not reported one by one: finish() makes a single warning of
                // them, which names the first.
                if (unknownLines_++ == 0) {
                    firstUnknown_ = number_;
                    unknownLetter_ = line.front();
                }
        }
    }

    // To be called once, after the last line, since it moves the recording out. The warning about
    // skipped lines is added first and so reaches the caller even when a fault follows.
    Recording finish(std::size_t lastLine) {
        if (unknownLines_ > 0) {
            warnings_.push_back(ReadError{
                firstUnknown_, "skipped " + std::to_string(unknownLines_) +
                                   " line(s) of unknown kinds, the first '" +
                                   hid::printableText(std::string(1, unknownLetter_)) + ":'"}
                                    .text());
        }
        if (recording_.devices.empty()) {
            throw LineFault{"no report descriptor (R:) in the file"};
        }
        // A device has an entry as soon as a higher index is used: a file with lines for device 2
        // alone also has entries 0 and 1, and fails at 0. The blame goes to the device's own first
        // line, or to the last line of the file where it has none.
        for (std::size_t i = 0; i < recording_.devices.size(); ++i) {
            if (!limits_[i]) {
                lastLine_ = firstLines_[i] != 0 ? firstLines_[i] : lastLine;
                throw LineFault{"device " + std::to_string(i) +
                                " has no report descriptor (R:) in the file"};
            }
        }
        return std::move(recording_);
    }

    // Where finish() puts the blame, when it does.
    std::size_t blamedLine() const { return lastLine_; }

private:
    // The device that the latest D: line names, made on its first line.
    RecordedDevice& device() {
        // The three vectors grow together, so that current_ is a valid index into each of them
        // after this call. take() keeps current_ below kMaxDevices, which bounds the growth.
        if (current_ >= recording_.devices.size()) {
            recording_.devices.resize(current_ + 1);
            limits_.resize(current_ + 1);
            firstLines_.resize(current_ + 1, 0);
        }
        // 0 stands for "no line yet", which works because lines count from 1.
        if (firstLines_[current_] == 0) {
            firstLines_[current_] = number_;
        }
        return recording_.devices[current_];
    }

    // A comment with none of the three known starts is ignored without a warning. The clock origin
    // holds for the whole file; USB strings and output reports belong to the current device.
    void takeComment(std::string_view line) {
        if (line.starts_with(lines::kClockOrigin)) {
            if (recording_.clockOrigin) {
                throw LineFault{"a second clock origin (# T:)"};
            }
            recording_.clockOrigin =
                parseTimeOf(withoutTrailingBlanks(line.substr(lines::kClockOrigin.size())));
        } else if (line.starts_with(lines::kUsbString)) {
            takeUsbString(line.substr(lines::kUsbString.size()));
        } else if (line.starts_with(lines::kOutput)) {
            takeOutput(line.substr(lines::kOutput.size()));
        }
    }

    void takeUsbString(std::string_view rest) {
        // "product Foot Pedal" is split at its first space only: the kind is "product", the text
        // "Foot Pedal". With no space the whole rest is the kind and the text is empty.
        const std::string_view kind = rest.substr(0, rest.find(' '));
        const std::string text =
            hid::printableText(kind.size() < rest.size() ? rest.substr(kind.size() + 1) : "");
        DeviceHeader& header = device().header;
        if (kind == lines::kManufacturer) {
            header.manufacturer = text;
        } else if (kind == lines::kProduct) {
            header.product = text;
        } else if (kind == lines::kSerialNumber) {
            header.serialNumber = text;
        } else {
            throw LineFault{"unknown USB string '" + hid::printableExcerpt(kind) + "' (" +
                            std::string(lines::kManufacturer) + ", " +
                            std::string(lines::kProduct) + " or " +
                            std::string(lines::kSerialNumber) + ")"};
        }
    }

    void takeDescriptor(std::string_view rest) {
        RecordedDevice& target = device();
        if (limits_[current_]) {
            throw LineFault{"a second report descriptor (R:) for device " +
                            std::to_string(current_)};
        }
        std::vector<std::uint8_t> descriptor =
            parseDescriptor(rest, hid::descriptor::kMaxKernelDescriptorBytes);
        // Worked out once here, so that each later report is checked against these limits without
        // going through the descriptor again.
        limits_[current_] = reportLimits(descriptor);
        if (!limits_[current_]) {
            throw LineFault{"a report descriptor that the kernel would refuse"};
        }
        target.header.reportDescriptor = std::move(descriptor);
    }

    void takeIdentity(std::string_view rest) {
        splitWords(rest, tokens_);
        std::array<unsigned long, 3> values{};
        for (std::size_t i = 0; i < values.size(); ++i) {
            const auto value = i < tokens_.size() ? number(tokens_[i], 16, 0xFFFF) : std::nullopt;
            // A wrong word count fails in the first round, before a field of the header is
            // written: "3 1234 00ab" is taken, "3 1234" is not.
            if (!value || tokens_.size() != values.size()) {
                throw LineFault{"identity '" + hid::printableExcerpt(rest) +
                                "' is not <bus> <vendor> <product> in hex"};
            }
            values[i] = *value;
        }
        DeviceHeader& header = device().header;
        header.bus = static_cast<std::uint16_t>(values[0]);
        header.vendorId = static_cast<std::uint16_t>(values[1]);
        header.productId = static_cast<std::uint16_t>(values[2]);
    }

    // The limits of the current device's descriptor, which must have come before `what`.
    const ReportLimits& limitsBefore(const char* what) {
        // Called for its effect: it makes the entries for current_. Without it, limits_[current_]
        // could lie outside the vector when a report is the first line of its device.
        device();
        const auto& limits = limits_[current_];
        if (!limits) {
            throw LineFault{std::string(what) + " before the report descriptor (R:) of device " +
                            std::to_string(current_)};
        }
        return *limits;
    }

    void checkReport(const ReportLimits& limits, ReportKind kind) {
        if (const auto fault = reportFault(limits, kind, bytes_)) {
            throw LineFault{*fault};
        }
    }

    void takeInput(std::string_view rest) {
        const ReportLimits& limits = limitsBefore("an input report (E:)");
        // parseTimedReport fills bytes_, which checkReport() and add() then read, so these steps
        // must keep their order. The report is added last, after each check has passed.
        const Microseconds time =
            parseTimedReport(rest, limits.largestInput, "input report", tokens_, bytes_);
        checkReport(limits, ReportKind::Input);
        // All devices of a file share one clock.
        if (time < lastInputTime_) {
            // Equal times pass, only a step back comes here: after a report of device 0 at
            // 5.100000, one of device 1 at 5.000000 is refused.
            throw LineFault{"time " + formatTime(time) + " goes back from " +
                            formatTime(lastInputTime_)};
        }
        lastInputTime_ = time;
        recording_.devices[current_].inputReports.add(time, bytes_);
    }

    // Appended by other programs as they write, so not always in time order. Checked always,
    // kept only where asked for: nothing plays them.
    void takeOutput(std::string_view rest) {
        const ReportLimits& limits = limitsBefore("an output report (# O:)");
        // The length is held only to the line limit here; its size against the descriptor is left
        // to checkReport(). lastInputTime_ is neither read nor set, so the time of an output has
        // no effect on the order of the inputs.
        const Microseconds time =
            parseTimedReport(rest, kMaxLineBytes, "output report", tokens_, bytes_);
        checkReport(limits, ReportKind::Output);
        if (keepOutputs_) {
            recording_.devices[current_].outputReports.add(time, bytes_);
        }
    }

    std::vector<std::string>& warnings_;
    bool keepOutputs_;
    std::size_t number_ = 0;  // of the line being taken
    // Room for one line's words and bytes, kept from line to line.
    std::vector<std::string_view> tokens_;
    std::vector<std::uint8_t> bytes_;
    Recording recording_;
    // By device index, in step with recording_.devices. An empty entry means that no acceptable R:
    // line has come for that device, which is how a second R: and a report that comes too early
    // are told.
    std::vector<std::optional<ReportLimits>> limits_;
    std::vector<std::size_t> firstLines_;
    unsigned current_ = 0;
    Microseconds lastInputTime_{0};
    std::size_t unknownLines_ = 0;
    std::size_t firstUnknown_ = 0;
    char unknownLetter_ = 0;
    // Set by finish() only where a device lacks its descriptor; otherwise it stays 0, which
    // readRecording raises to 1.
    std::size_t lastLine_ = 0;
};

}  // namespace

std::string ReadError::text() const {
    return "line " + std::to_string(line) + ": " + message;
}

std::variant<std::vector<std::uint8_t>, std::string> readDescriptorLine(std::string_view rest,
                                                                        std::size_t limit) {
    try {
        return parseDescriptor(rest, limit);
    } catch (const LineFault& fault) {
        return fault.message;
    }
}

std::variant<Recording, ReadError> readRecording(std::istream& in,
                                                 std::vector<std::string>& warnings,
                                                 OutputReports outputs) {
    LineSource source(in);
    Reader reader(warnings, outputs);
    try {
        while (const auto line = source.next()) {
            reader.take(*line, source.number());
        }
    } catch (const LineFault& fault) {
        return ReadError{source.number(), fault.message};
    }
    // A try block of its own, since the line to blame differs: while reading it is the line that
    // LineSource counted last, here it is the one finish() chose. An empty file has no line, so
    // the count is raised to 1 for its error.
    try {
        return reader.finish(std::max<std::size_t>(source.number(), 1));
    } catch (const LineFault& fault) {
        return ReadError{std::max<std::size_t>(reader.blamedLine(), 1), fault.message};
    }
}

}  // namespace recording
