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

// Thrown inside the reader only; readRecording turns it into its result.
struct LineFault {
    std::string message;
};

// Lines of at most kMaxLineBytes from at most kMaxFileBytes, without reading either unbounded.
class LineSource {
public:
    explicit LineSource(std::istream& in) : in_(in) {}

    // The next line without its end, or nullopt at the end of the input.
    std::optional<std::string> next() {
        std::string line;
        for (;;) {
            if (position_ == filled_ && !refill()) {
                if (line.empty() && !partial_) {
                    return std::nullopt;
                }
                partial_ = false;
                ++number_;
                return line;
            }
            const char* start = buffer_.data() + position_;
            const char* end = buffer_.data() + filled_;
            const char* newline = std::find(start, end, '\n');
            line.append(start, newline);
            position_ = static_cast<std::size_t>(newline - buffer_.data());
            if (line.size() > kMaxLineBytes) {
                ++number_;
                throw LineFault{"line longer than " + std::to_string(kMaxLineBytes) + " bytes"};
            }
            if (newline != end) {
                ++position_;
                partial_ = false;
                ++number_;
                return line;
            }
            partial_ = !line.empty();
        }
    }

    std::size_t number() const { return number_; }

private:
    bool refill() {
        in_.read(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
        filled_ = static_cast<std::size_t>(in_.gcount());
        position_ = 0;
        if (in_.bad()) {
            throw LineFault{"the file cannot be read"};
        }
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
};

std::string_view withoutTrailingBlanks(std::string_view text) {
    return text.substr(0, text.find_last_not_of(" \t") + 1);
}

std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> found;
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
    return found;
}

// A decimal or hex number of at most `limit`; nullopt for anything else.
std::optional<unsigned long> number(std::string_view text, int base, unsigned long limit) {
    unsigned long value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, base);
    if (text.empty() || error != std::errc{} || stop != end || value > limit) {
        return std::nullopt;
    }
    return value;
}

Microseconds parseTimeOf(std::string_view text) {
    const auto time = parseTime(text);
    if (!time) {
        throw LineFault{"time '" + hid::printableText(text) +
                        "' is not <seconds>.<microseconds, six digits>"};
    }
    return *time;
}

// "<len> <hh> ...": the count must agree with the bytes, each two hex digits.
std::vector<std::uint8_t> parseBytes(std::span<const std::string_view> tokens, std::size_t limit,
                                     std::string_view what) {
    if (tokens.empty()) {
        throw LineFault{"no length of the " + std::string(what)};
    }
    const auto length = number(tokens[0], 10, kMaxLineBytes);
    if (!length) {
        throw LineFault{"length '" + hid::printableText(tokens[0]) + "' of the " +
                        std::string(what) + " is not a decimal number"};
    }
    if (*length > limit) {
        throw LineFault{std::string(what) + " of " + std::to_string(*length) +
                        " bytes, over the limit of " + std::to_string(limit)};
    }
    if (*length != tokens.size() - 1) {
        throw LineFault{"length " + std::to_string(*length) + " of the " + std::string(what) +
                        " disagrees with its " + std::to_string(tokens.size() - 1) + " bytes"};
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(*length);
    for (const std::string_view token : tokens.subspan(1)) {
        const auto byte = token.size() == 2 ? number(token, 16, 0xFF) : std::nullopt;
        if (!byte) {
            throw LineFault{"'" + hid::printableText(token) + "' in the " + std::string(what) +
                            " is not a two-digit hex byte"};
        }
        bytes.push_back(static_cast<std::uint8_t>(*byte));
    }
    return bytes;
}

// readDescriptorLine's rule, failing with a LineFault.
std::vector<std::uint8_t> parseDescriptor(std::string_view rest, std::size_t limit) {
    std::vector<std::uint8_t> descriptor = parseBytes(words(rest), limit, "report descriptor");
    if (descriptor.empty()) {
        throw LineFault{"an empty report descriptor"};
    }
    return descriptor;
}

TimedReport parseTimedReport(std::string_view rest, std::size_t limit, std::string_view what) {
    const auto tokens = words(rest);
    if (tokens.empty()) {
        throw LineFault{"no time of the " + std::string(what)};
    }
    TimedReport report;
    report.time = parseTimeOf(tokens[0]);
    report.bytes = parseBytes(std::span(tokens).subspan(1), limit, what);
    return report;
}

class Reader {
public:
    explicit Reader(std::vector<std::string>& warnings) : warnings_(warnings) {}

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
                    throw LineFault{"device index '" + hid::printableText(rest) +
                                    "' is not from 0 to " + std::to_string(kMaxDevices - 1)};
                }
                current_ = static_cast<unsigned>(*index);
                return;
            }
            case lines::kDescriptor:
                takeDescriptor(rest);
                return;
            case lines::kName:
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
                if (unknownLines_++ == 0) {
                    firstUnknown_ = number_;
                    unknownLetter_ = line.front();
                }
        }
    }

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
        if (current_ >= recording_.devices.size()) {
            recording_.devices.resize(current_ + 1);
            limits_.resize(current_ + 1);
            firstLines_.resize(current_ + 1, 0);
        }
        if (firstLines_[current_] == 0) {
            firstLines_[current_] = number_;
        }
        return recording_.devices[current_];
    }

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
            // Appended by other programs as they write, so not always in time order.
            device().outputReports.push_back(parseTimedReport(line.substr(lines::kOutput.size()),
                                                              kMaxLineBytes, "output report"));
        }
    }

    void takeUsbString(std::string_view rest) {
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
            throw LineFault{"unknown USB string '" + hid::printableText(kind) + "' (" +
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
        limits_[current_] = reportLimits(descriptor);
        if (!limits_[current_]) {
            throw LineFault{"a report descriptor that the kernel would refuse"};
        }
        target.header.reportDescriptor = std::move(descriptor);
    }

    void takeIdentity(std::string_view rest) {
        const auto tokens = words(rest);
        std::array<unsigned long, 3> values{};
        for (std::size_t i = 0; i < values.size(); ++i) {
            const auto value = i < tokens.size() ? number(tokens[i], 16, 0xFFFF) : std::nullopt;
            if (!value || tokens.size() != values.size()) {
                throw LineFault{"identity '" + hid::printableText(rest) +
                                "' is not <bus> <vendor> <product> in hex"};
            }
            values[i] = *value;
        }
        DeviceHeader& header = device().header;
        header.bus = static_cast<std::uint16_t>(values[0]);
        header.vendorId = static_cast<std::uint16_t>(values[1]);
        header.productId = static_cast<std::uint16_t>(values[2]);
    }

    void takeInput(std::string_view rest) {
        RecordedDevice& target = device();
        const auto& limits = limits_[current_];
        if (!limits) {
            throw LineFault{"an input report (E:) before the report descriptor (R:) of device " +
                            std::to_string(current_)};
        }
        TimedReport report = parseTimedReport(rest, limits->largestInput, "input report");
        if (report.bytes.empty()) {
            throw LineFault{"an input report of no bytes"};
        }
        // All devices of a file share one clock.
        if (report.time < lastInputTime_) {
            throw LineFault{"time " + formatTime(report.time) + " goes back from " +
                            formatTime(lastInputTime_)};
        }
        lastInputTime_ = report.time;
        target.inputReports.push_back(std::move(report));
    }

    std::vector<std::string>& warnings_;
    std::size_t number_ = 0;  // of the line being taken
    Recording recording_;
    std::vector<std::optional<ReportLimits>> limits_;
    std::vector<std::size_t> firstLines_;
    unsigned current_ = 0;
    Microseconds lastInputTime_{0};
    std::size_t unknownLines_ = 0;
    std::size_t firstUnknown_ = 0;
    char unknownLetter_ = 0;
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
                                                 std::vector<std::string>& warnings) {
    LineSource source(in);
    Reader reader(warnings);
    try {
        while (const auto line = source.next()) {
            reader.take(*line, source.number());
        }
    } catch (const LineFault& fault) {
        return ReadError{source.number(), fault.message};
    }
    try {
        return reader.finish(std::max<std::size_t>(source.number(), 1));
    } catch (const LineFault& fault) {
        return ReadError{std::max<std::size_t>(reader.blamedLine(), 1), fault.message};
    }
}

}  // namespace recording
