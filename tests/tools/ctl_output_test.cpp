/*
 * Compares what the output functions of ctl build with the exact text expected, in plain form and
 * as JSON, which the last argument of the formatters selects. A device's string takes two steps:
 * wideToOutput turns UTF-16 into UTF-8 without escaping, and the formatter escapes it when
 * writing, by different rules for plain text and JSON. The steps are tested apart first, then the
 * whole lines of list, strings, leds and watch. Times are fixed values passed in, so the results
 * do not depend on the clock.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <string>

#include "tools/ctl/output/board_lines.h"
#include "tools/ctl/output/device_text.h"
#include "tools/ctl/output/json_text.h"
#include "tools/ctl/output/timestamp.h"

namespace {

// utf8 is the input and need not be valid UTF-8. json is the complete result with its surrounding
// quotes.
struct Escape {
    std::string utf8;
    std::string json;
};

class JsonStrings : public ::testing::TestWithParam<Escape> {};

TEST_P(JsonStrings, AreEscaped) {
    EXPECT_EQ(ctl::jsonString(GetParam().utf8), GetParam().json);
}

INSTANTIATE_TEST_SUITE_P(
    Table, JsonStrings,
    ::testing::Values(Escape{"", R"("")"}, Escape{"DORLIT-0001", R"("DORLIT-0001")"},
                      Escape{"say \"hi\"", R"("say \"hi\"")"}, Escape{"a\\b", R"("a\\b")"},
                      Escape{"line\nnext\ttab", R"("line\nnext\ttab")"},
                      Escape{"\x1b[31mred", R"("\u001b[31mred")"},
                      Escape{std::string("nul\0in", 6), R"("nul\u0000in")"},
                      Escape{"\x7f", R"("\u007f")"},
                      Escape{"\xc2\x9b"
                             "2J",
                             R"("\u009b2J")"},  // C1 CSI
                      Escape{"caf\xc3\xa9 \xe2\x82\xac", "\"caf\xc3\xa9 \xe2\x82\xac\""},
                      Escape{"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},
                      // Not UTF-8: a stray byte, an overlong form, a cut sequence, a surrogate.
                      Escape{"a\xff"
                             "b",
                             R"("a\ufffdb")"},
                      Escape{"\xc0\xaf", R"("\ufffd\ufffd")"},
                      Escape{"\xe2\x82", R"("\ufffd\ufffd")"},
                      Escape{"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"}));

struct Shown {
    std::u16string wide;
    std::string output;
};

class DeviceStrings : public ::testing::TestWithParam<Shown> {};

// Whole, as UTF-8, whatever the script: the Windows-1252 rule is the window's labels' only.
TEST_P(DeviceStrings, AreKeptWhole) {
    EXPECT_EQ(ctl::wideToOutput(GetParam().wide), GetParam().output);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DeviceStrings,
    ::testing::Values(Shown{u"Tolvane", "Tolvane"},
                      Shown{u"caf\u00e9 \u20ac", "caf\xc3\xa9 \xe2\x82\xac"},
                      Shown{u"\u0394\u03bf\u03c1", "\xce\x94\xce\xbf\xcf\x81"},  // Greek
                      Shown{u"\u4e2d\u6587", "\xe4\xb8\xad\xe6\x96\x87"},        // CJK
                      Shown{u"\U0001F600", "\xf0\x9f\x98\x80"},                  // a surrogate pair
                      Shown{u"esc\u001b[2J", "esc\x1b[2J"},  // escaped where written
                      Shown{u"blanks  ", "blanks  "},
                      Shown{std::u16string(1, char16_t{0xD800}), "\xef\xbf\xbd"},  // lone
                      Shown{u"", ""}));

TEST(Timestamp, IsUtcWithMilliseconds) {
    using namespace std::chrono;
    // The sum has millisecond precision, and single digits for month, day and time show that each
    // field is filled up with zeros.
    const auto when = sys_days{2026y / 1 / 2} + 3h + 4min + 5s + 678ms;
    EXPECT_EQ(ctl::utcTimestamp(when), "2026-01-02T03:04:05.678Z");
    // The last millisecond of a year: rounding up anywhere would carry into the next second and so
    // change every field.
    EXPECT_EQ(ctl::utcTimestamp(sys_days{1999y / 12 / 31} + 23h + 59min + 59s + 999ms),
              "1999-12-31T23:59:59.999Z");
}

// Each hex digit is read as a decimal digit. The high byte loses its leading zero and the low byte
// keeps two digits, so 0x0009 is 0.09 and 0x0100 is 1.00.
TEST(VersionText, ShowsBcdDevice) {
    EXPECT_EQ(ctl::versionText(0x0100), "1.00");
    EXPECT_EQ(ctl::versionText(0x1234), "12.34");
    EXPECT_EQ(ctl::versionText(0x0009), "0.09");
}

// The ordinary board that most tests below share; changing a field here changes their expected
// texts.
const ctl::BoardRow kBoard{"/dev/hidraw3", "DORLIT-0001", 0x0100};
// A path with backslashes, and a serial number that holds a quote, a brace and the terminal
// sequence for setting a window title, ESC ]0; up to BEL.
const ctl::BoardRow kHostile{"\\\\?\\hid#vid_04cc&pid_1235#7&1", "\"}\x1b]0;x\x07", 0x0100};

// A column is as wide as its longest entry or heading, plus two blanks. /dev/hidraw10 has 13
// characters, so SERIAL starts after 15. The last column gets no blanks at its end.
TEST(ListOutput, TableHasHeaderAndOneAlignedRowPerBoard) {
    EXPECT_EQ(ctl::formatList({kBoard, {"/dev/hidraw10", "X", 0x0203}}, false),
              "PATH           SERIAL       VERSION\n"
              "/dev/hidraw3   DORLIT-0001  1.00\n"
              "/dev/hidraw10  X            2.03\n");
}

// No boards still give an array, so a reader can parse the output either way. The version is a
// string, which keeps the zeros of 1.00.
TEST(ListOutput, JsonIsOneArrayOfObjects) {
    EXPECT_EQ(ctl::formatList({}, true), "[]\n");
    EXPECT_EQ(ctl::formatList({kBoard, kHostile}, true),
              R"([{"path":"/dev/hidraw3","serial":"DORLIT-0001","version":"1.00"},)"
              R"({"path":"\\\\?\\hid#vid_04cc&pid_1235#7&1","serial":"\"}\u001b]0;x\u0007",)"
              R"("version":"1.00"}])"
              "\n");
}

// ESC has to appear as the four characters \x1b, not as the byte. The quote and the brace stay as
// they are, since they mean nothing special in plain text.
TEST(ListOutput, PlainTextEscapesControlCharactersInSerialNumbers) {
    const std::string text = ctl::formatList({kHostile}, false);
    EXPECT_EQ(text.find('\x1b'), std::string::npos);
    EXPECT_EQ(text.find('\x07'), std::string::npos);
    EXPECT_NE(text.find(R"("}\x1b]0;x\x07)"), std::string::npos) << text;
}

// A device's string in plain text and in JSON: whole in any script, what a terminal would act
// on escaped, blanks kept.
struct WholeString {
    std::string utf8;   // as wideToOutput gives it
    std::string plain;  // in a plain-text line
    std::string json;   // as a JSON string, quotes included
};

class DeviceStringsInOutput : public ::testing::TestWithParam<WholeString> {};

TEST_P(DeviceStringsInOutput, AreWholeInListAndStrings) {
    const WholeString& c = GetParam();
    const ctl::BoardRow board{"/dev/hidraw3", c.utf8, 0x0100};
    // The serial column as wide as its widest entry, in characters (UTF-8's continuation
    // bytes, 10xxxxxx, belong to the character before them), and at least "SERIAL".
    const auto characters = std::count_if(c.plain.begin(), c.plain.end(), [](char byte) {
        // Counted on the plain form, because escaping changes the width: a line feed and a tab are
        // two bytes but eight characters once written as \x0a\x09. The Greek row has ten bytes and
        // six characters.
        return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    });
    const auto pad = [&](std::string text, std::ptrdiff_t used) {
        return text + std::string(static_cast<std::size_t>(std::max<std::ptrdiff_t>(
                                      0, std::max<std::ptrdiff_t>(characters, 6) - used)),
                                  ' ');
    };
    EXPECT_EQ(ctl::formatList({board}, false), "PATH          " + pad("SERIAL", 6) +
                                                   "  VERSION\n/dev/hidraw3  " +
                                                   pad(c.plain, characters) + "  1.00\n");
    EXPECT_EQ(ctl::formatList({board}, true),
              R"([{"path":"/dev/hidraw3","serial":)" + c.json + R"(,"version":"1.00"}])" + "\n");
    // The same string in all four fields checks the escaping behind each label and key.
    const ctl::BoardStrings strings{c.utf8, c.utf8, c.utf8, c.utf8};
    EXPECT_EQ(ctl::formatStrings(board, strings, false),
              "Manufacturer:  " + c.plain + "\nProduct:       " + c.plain +
                  "\nSerial number: " + c.plain + "\nInterface:     " + c.plain + "\n");
    EXPECT_EQ(ctl::formatStrings(board, strings, true),
              R"({"path":"/dev/hidraw3","manufacturer":)" + c.json + R"(,"product":)" + c.json +
                  R"(,"serial":)" + c.json + R"(,"interface":)" + c.json + "}\n");
}

// In plain text even a line feed is written as an escape, so a device's string cannot start a new
// line. The backslash is doubled there, which keeps a device's own \x apart from an escape the
// formatter wrote.
INSTANTIATE_TEST_SUITE_P(
    Table, DeviceStringsInOutput,
    ::testing::Values(
        WholeString{"\xce\x94\xce\xbf\xcf\x81\xce\xbb-1", "\xce\x94\xce\xbf\xcf\x81\xce\xbb-1",
                    "\"\xce\x94\xce\xbf\xcf\x81\xce\xbb-1\""},  // Greek
        WholeString{"\xe4\xb8\xad\xe6\x96\x87-001", "\xe4\xb8\xad\xe6\x96\x87-001",
                    "\"\xe4\xb8\xad\xe6\x96\x87-001\""},  // CJK
        WholeString{"\xf0\x9f\x98\x80 smi", "\xf0\x9f\x98\x80 smi",
                    "\"\xf0\x9f\x98\x80 smi\""},  // an emoji, a surrogate pair in UTF-16
        WholeString{"B\x1b[", R"(B\x1b[)", R"("B\u001b[")"},  // ESC, as a terminal sequence starts
        WholeString{"\n\t", R"(\x0a\x09)", R"("\n\t")"},
        WholeString{"\xc2\x9b"
                    "31m",
                    R"(\u009b31m)", R"("\u009b31m")"},     // C1 CSI
        WholeString{R"(C:\x)", R"(C:\\x)", R"("C:\\x")"},  // a backslash is no escape
        WholeString{"EVB   ", "EVB   ", R"("EVB   ")"}));  // trailing blanks kept

// The byte is hex with two digits in plain text but a decimal number in JSON, which has no hex
// notation.
TEST(LedsOutput, NamesByteAndPins) {
    EXPECT_EQ(ctl::formatLeds(kBoard, 0x05, false), "/dev/hidraw3: LEDs 0x05 (on: P1.16 P1.18)\n");
    EXPECT_EQ(ctl::formatLeds(kBoard, 0x05, true),
              R"({"path":"/dev/hidraw3","serial":"DORLIT-0001","leds":5})"
              "\n");
}

TEST(StringsOutput, PlainAndJson) {
    const ctl::BoardStrings strings{"Tolvane", "Dorlit \"EVB\"", "DORLIT-0001", "HID\x1b"};
    EXPECT_EQ(ctl::formatStrings(kBoard, strings, false),
              "Manufacturer:  Tolvane\n"
              "Product:       Dorlit \"EVB\"\n"
              "Serial number: DORLIT-0001\n"
              "Interface:     HID\\x1b\n");
    EXPECT_EQ(ctl::formatStrings(kBoard, strings, true),
              R"({"path":"/dev/hidraw3","manufacturer":"Tolvane","product":"Dorlit \"EVB\"",)"
              R"("serial":"DORLIT-0001","interface":"HID\u001b"})"
              "\n");
}

struct WatchLine {
    ctl::WatchEvent event;
    std::string text;
    std::string json;
};

class WatchLines : public ::testing::TestWithParam<WatchLine> {};

// The board is passed for each event, but only watching, unplugged and plugged show it.
TEST_P(WatchLines, CarryTimeAndEvent) {
    using namespace std::chrono;
    const auto when = sys_days{2026y / 1 / 2} + 3h + 4min + 5s + 678ms;
    EXPECT_EQ(ctl::formatWatchEvent(when, GetParam().event, kBoard, false), GetParam().text);
    EXPECT_EQ(ctl::formatWatchEvent(when, GetParam().event, kBoard, true), GetParam().json);
}

// The three opening states share the event name "state" and differ in int1: true, false, or null
// when unknown. In plain text the word state is all that sets an opening state apart from a later
// change. The unplugged line leaves out the serial number in plain text, while its JSON keeps it.
INSTANTIATE_TEST_SUITE_P(
    Table, WatchLines,
    ::testing::Values(
        WatchLine{ctl::WatchEvent::InitiallyPressed,
                  "2026-01-02T03:04:05.678Z state INT1 pressed\n",
                  R"({"time":"2026-01-02T03:04:05.678Z","event":"state","int1":true})"
                  "\n"},
        WatchLine{ctl::WatchEvent::InitiallyReleased,
                  "2026-01-02T03:04:05.678Z state INT1 not pressed\n",
                  R"({"time":"2026-01-02T03:04:05.678Z","event":"state","int1":false})"
                  "\n"},
        WatchLine{ctl::WatchEvent::StateUnknown, "2026-01-02T03:04:05.678Z state unknown\n",
                  R"({"time":"2026-01-02T03:04:05.678Z","event":"state","int1":null})"
                  "\n"},
        WatchLine{ctl::WatchEvent::Pressed, "2026-01-02T03:04:05.678Z INT1 pressed\n",
                  R"({"time":"2026-01-02T03:04:05.678Z","event":"pressed","int1":true})"
                  "\n"},
        WatchLine{ctl::WatchEvent::Released, "2026-01-02T03:04:05.678Z INT1 not pressed\n",
                  R"({"time":"2026-01-02T03:04:05.678Z","event":"released","int1":false})"
                  "\n"},
        WatchLine{ctl::WatchEvent::Watching,
                  "2026-01-02T03:04:05.678Z watching /dev/hidraw3 (serial DORLIT-0001)\n",
                  R"({"time":"2026-01-02T03:04:05.678Z","event":"watching",)"
                  R"("path":"/dev/hidraw3","serial":"DORLIT-0001"})"
                  "\n"},
        WatchLine{ctl::WatchEvent::Unplugged, "2026-01-02T03:04:05.678Z unplugged /dev/hidraw3\n",
                  R"({"time":"2026-01-02T03:04:05.678Z","event":"unplugged",)"
                  R"("path":"/dev/hidraw3","serial":"DORLIT-0001"})"
                  "\n"},
        WatchLine{ctl::WatchEvent::Plugged,
                  "2026-01-02T03:04:05.678Z plugged /dev/hidraw3 (serial DORLIT-0001)\n",
                  R"({"time":"2026-01-02T03:04:05.678Z","event":"plugged",)"
                  R"("path":"/dev/hidraw3","serial":"DORLIT-0001"})"
                  "\n"}));

}  // namespace
