/*
 * Runs argument lists through ctl::parseArguments and checks which side of the returned variant
 * comes back: an Invocation to run or a UsageError to print. Tables of rows drive the tests, so a
 * new case is usually one more row. The values of one command are reached by dynamic_cast from
 * invocation.command, and the common options are read straight from the Invocation. The later
 * tests call readPlainCommandLine, the short route for ordinary lines, and hold its result against
 * the route through CLI11. Nothing here runs a command; the tests stop at what was parsed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "tools/ctl/command_table.h"
#include "tools/ctl/commands/help_command.h"
#include "tools/ctl/commands/leds_command.h"
#include "tools/ctl/commands/record_command.h"
#include "tools/ctl/commands/strings_command.h"
#include "tools/ctl/commands/watch_command.h"
#include "tools/ctl/ctl_options.h"
#include "tools/ctl/input/led_value.h"

namespace {

using namespace std::chrono_literals;

struct Accepted {
    // The defaults let a row name only its leading values. A row that needs a later one has to
    // spell out those before it: "watch --timeout=0.001" gives 0, false, "" and 0 to reach
    // timeoutMs, which is 1.
    Accepted(std::vector<std::string> a, std::string c, int l = 0, bool j = false,
             std::string s = "", unsigned n = 0, long long t = 0, long long w = 0)
        : arguments(std::move(a)),
          command(std::move(c)),
          leds(l),
          json(j),
          serial(std::move(s)),
          count(n),
          timeoutMs(t),
          waitMs(w) {}

    std::vector<std::string> arguments;
    std::string command;  // the table's name, or --help, --version
    // 0 stands both for the byte 0 and for a command other than leds, so the command name is what
    // tells the two apart.
    int leds;
    bool json;
    bool raw = false;
    std::string serial;  // empty: none
    std::string path;    // empty: none
    unsigned count;      // 0: none
    // Whole milliseconds, though the line gives seconds: 2.5 becomes 2500. 0 means that no timeout
    // was given.
    long long timeoutMs;
    // Milliseconds too, so "--wait 10" is 10000. Unlike the timeout, the parsed wait is no
    // optional: a line without --wait has to come out as 0.
    long long waitMs;
};

class AcceptedArguments : public ::testing::TestWithParam<Accepted> {};

TEST_P(AcceptedArguments, ParseTo) {
    const Accepted& expected = GetParam();
    const auto parsed = ctl::parseArguments(expected.arguments);
    // An assertion and not an expectation, because std::get below throws when the variant holds
    // the other type. The message of the UsageError is read only on failure, when it says why the
    // line was refused.
    ASSERT_TRUE(std::holds_alternative<ctl::Invocation>(parsed))
        << std::get<ctl::UsageError>(parsed).message;
    const auto& invocation = std::get<ctl::Invocation>(parsed);
    EXPECT_EQ(invocation.name, expected.command);
    const ctl::CommonOptions& options = invocation.common;
    EXPECT_EQ(options.json, expected.json);
    // value_or makes a missing option equal to an empty one. That loses nothing, as an empty
    // --serial= or --path= is refused, which the table of refused lines checks.
    EXPECT_EQ(options.serial.value_or(""), expected.serial);
    EXPECT_EQ(options.path.value_or(""), expected.path);
    EXPECT_EQ(options.wait.count(), expected.waitMs);
    // Each command's own options, where it has them.
    const auto* leds = dynamic_cast<const ctl::LedsCommand*>(invocation.command.get());
    // A failed cast counts as 0, so this also demands that rows for other commands leave leds at
    // its default.
    EXPECT_EQ(leds != nullptr ? leds->leds() : 0, expected.leds);
    const auto* strings = dynamic_cast<const ctl::StringsCommand*>(invocation.command.get());
    // The null test has to come first, as it keeps raw() from being called through a null pointer
    // when the command is not strings.
    EXPECT_EQ(strings != nullptr && strings->raw(), expected.raw);
    const auto* watch = dynamic_cast<const ctl::WatchCommand*>(invocation.command.get());
    const auto* record = dynamic_cast<const ctl::RecordCommand*>(invocation.command.get());
    // Plain values, not a std::optional picked by ?:, which GCC 12 takes for uninitialized
    // once optimised.
    unsigned count = 0;
    long long timeoutMs = 0;
    // Watch and record each bring their own options object, hence the two branches. For other
    // commands both numbers stay 0, and the comparisons below then require that the row expects
    // none.
    if (watch != nullptr) {
        count = watch->options().count.value_or(0);
        timeoutMs = watch->options().timeout.value_or(0ms).count();
    } else if (record != nullptr) {
        count = record->options().count.value_or(0);
        timeoutMs = record->options().timeout.value_or(0ms).count();
    }
    EXPECT_EQ(count, expected.count);
    EXPECT_EQ(timeoutMs, expected.timeoutMs);
}

// The leds rows take in both ends of a byte, the hex prefix in either case, and lists of pins.
// P1.16 and P1.23 are bits 0 and 7, so together they give 0x01 | 0x80 = 0x81. A "--" between two
// pins changes nothing in that sum. Turning a pin off, as in P1.16=off, leaves a bit clear that
// was clear from the start.
INSTANTIATE_TEST_SUITE_P(
    Table, AcceptedArguments,
    ::testing::Values(
        Accepted{{"list"}, "list"}, Accepted{{"--json", "list"}, "list", 0, true},
        Accepted{{"list", "--json", "--serial", "AB-1"}, "list", 0, true, "AB-1"},
        Accepted{{"--serial=AB-1", "strings"}, "strings", 0, false, "AB-1"},
        [] {
            // The constructor takes no path, so the row is built in a lambda that is called on the
            // spot and sets the field afterwards.
            Accepted path{{"leds", "1", "--path", "/dev/hidraw3"}, "leds", 1};
            path.path = "/dev/hidraw3";
            return path;
        }(),
        [] {
            // raw is set the same way, as it is not a constructor parameter either.
            Accepted raw{{"strings", "--raw"}, "strings"};
            raw.raw = true;
            return raw;
        }(),
        Accepted{{"leds", "0"}, "leds", 0}, Accepted{{"leds", "255"}, "leds", 255},
        Accepted{{"leds", "0x5a"}, "leds", 0x5A}, Accepted{{"leds", "0XFF"}, "leds", 0xFF},
        Accepted{{"leds", "007"}, "leds", 7},
        // Pins start from all off; bit k is P1.(16+k).
        Accepted{{"leds", "P1.18=on"}, "leds", 0x04},
        Accepted{{"leds", "P1.16=on", "P1.23=on"}, "leds", 0x81},
        Accepted{{"leds", "P1.18=on", "P1.16=off"}, "leds", 0x04},
        Accepted{{"leds", "p1.17=1", "P1.22=0"}, "leds", 0x02},
        Accepted{{"leds", "P1.16=on", "--", "P1.23=on"}, "leds", 0x81},
        Accepted{{"watch", "--count", "3", "--timeout", "2.5"}, "watch", 0, false, "", 3, 2500},
        Accepted{{"watch", "--timeout=0.001"}, "watch", 0, false, "", 0, 1},
        Accepted{{"--wait", "10", "list"}, "list", 0, false, "", 0, 0, 10000},
        Accepted{{"record", "--count", "5", "--timeout", "1.5"}, "record", 0, false, "", 5, 1500},
        // --help and --version win over anything else on the line, even mistakes.
        Accepted{{"leds", "999", "--help"}, "--help"}, Accepted{{"-h"}, "--help"},
        Accepted{{"--bogus", "--version"}, "--version"}));

// Only a part of the message is kept, so the wording around it can change without touching the
// row. The part should still be enough to tell this mistake from others.
struct Refused {
    std::vector<std::string> arguments;
    std::string messagePart;
};

class RefusedArguments : public ::testing::TestWithParam<Refused> {};

TEST_P(RefusedArguments, GiveOneLineUsageError) {
    const auto parsed = ctl::parseArguments(GetParam().arguments);
    // Stops here if the line was accepted, since there would be no message to read.
    ASSERT_TRUE(std::holds_alternative<ctl::UsageError>(parsed));
    const std::string& message = std::get<ctl::UsageError>(parsed).message;
    EXPECT_NE(message.find(GetParam().messagePart), std::string::npos) << message;
    // Holds for each row, whatever its text: an error has to fit on one line, even when it quotes
    // a word from the command line.
    EXPECT_EQ(message.find('\n'), std::string::npos);
}

// Many rows sit just past a limit. 256 and 0x100 are one more than a byte holds, and P1.15 and
// P1.24 are the neighbours of the LED pins P1.16 to P1.23. 1.2345 has one decimal more than the
// 0.001 accepted above. The 8194 zeros given to send are 4097 bytes at two digits each, one over
// 4096. When moving a limit, move its row here and the accepted row on the other side together.
INSTANTIATE_TEST_SUITE_P(
    Table, RefusedArguments,
    ::testing::Values(
        Refused{{}, "no command"}, Refused{{"--json"}, "no command"},
        Refused{{"blink"}, "unknown command 'blink'"},
        // A word quoted back is cut to what an error line can hold.
        Refused{{std::string(5000, 'x')}, "unknown command '" + std::string(80, 'x') + "...'"},
        Refused{{"list", std::string(5000, 'y')}, "argument '" + std::string(80, 'y') + "...'"},
        Refused{{"list", "--colour"}, "unknown option '--colour'"},
        Refused{{"list", "extra"}, "unexpected argument 'extra'"},
        Refused{{"--serial"}, "--serial needs"}, Refused{{"--serial=", "list"}, "--serial needs"},
        Refused{{"--json=yes", "list"}, "--json takes no value"},
        Refused{{"list", "--path"}, "--path needs"}, Refused{{"--path=", "list"}, "--path needs"},
        Refused{{"leds", "1", "--serial", "A-1", "--path", "/dev/hidraw0"}, "give one of them"},
        Refused{{"leds"}, "leds needs a value"}, Refused{{"leds", "256"}, "'256' is not a byte"},
        Refused{{"leds", "-1"}, "'-1' is not a byte"},
        Refused{{"leds", "0x"}, "'0x' is not a byte"},
        Refused{{"leds", "0x100"}, "'0x100' is not a byte"},
        Refused{{"leds", "12abc"}, "'12abc' is not a byte"},
        Refused{{"leds", " 5"}, "is not a byte"}, Refused{{"leds", "1", "2"}, "not '2' as well"},
        Refused{{"leds", "P1.24=on"}, "names no LED pin"},
        Refused{{"leds", "P1.15=on"}, "names no LED pin"},
        Refused{{"leds", "P1.x=on"}, "names no LED pin"}, Refused{{"leds", "P1.18"}, "=on or =off"},
        Refused{{"leds", "P1.18=maybe"}, "=on or =off"},
        Refused{{"leds", "P1.18=on", "P1.18=off"}, "P1.18 is set more than once"},
        Refused{{"leds", "P1.18=on", "5"}, "names no LED pin"},
        Refused{{"watch", "--count", "0"}, "--count '0'"},
        Refused{{"watch", "--count", "-2"}, "--count '-2'"},
        Refused{{"watch", "--count"}, "--count needs"},
        Refused{{"watch", "--timeout", "0"}, "--timeout '0'"},
        Refused{{"watch", "--timeout", "1.2345"}, "--timeout '1.2345'"},
        Refused{{"watch", "--timeout", "1e3"}, "--timeout '1e3'"},
        Refused{{"watch", "--timeout", "86401"}, "--timeout '86401'"},
        Refused{{"list", "--wait", "soon"}, "--wait 'soon'"},
        Refused{{"list", "--count", "2"}, "--count applies to watch, record and read only"},
        Refused{{"leds", "1", "--timeout", "2"},
                "--timeout applies to watch, record and read only"},
        Refused{{"record", "--count", "0"}, "--count '0'"},
        Refused{{"record", "a.rec", "b.rec"}, "record takes one FILE, not also 'b.rec'"},
        Refused{{"record", "-x"}, "unknown option '-x'"},
        Refused{{"record", "--record", "a.rec"}, "--record applies to leds and script only"},
        Refused{{"leds", "1", "--record"}, "--record needs a file"},
        // A value given twice would silently replace the first.
        Refused{{"descriptor", "--hex", "05 01", "--hex", "09 02"}, "--hex given twice"},
        Refused{{"watch", "--count", "1", "--count=2"}, "--count given twice"},
        Refused{{"--wait", "1", "list", "--wait", "2"}, "--wait given twice"},
        Refused{{"leds", "1", "--record", "a.rec", "--record", "b.rec"}, "--record given twice"},
        Refused{{"--count", "2", "watch"}, "--count goes after watch"},
        Refused{{"list", "--", "-x"}, "unexpected argument '-x'"},
        Refused{{"leds", "1", "--", "--record"}, "not '--record' as well"},
        // The commands for any HID device.
        Refused{{"devices", "--vid", "12345"}, "--vid takes a number in hex up to FFFF"},
        Refused{{"devices", "--usage-page", "zz"}, "--usage-page takes a number in hex"},
        Refused{{"devices", "extra"}, "unexpected argument 'extra'"},
        Refused{{"send"}, "no report bytes given"},
        Refused{{"send", "0"}, "not whole hex bytes: '0'"},
        Refused{{"send", "02", "1g"}, "not a hex byte: '1g'"},
        Refused{{"send", "0x"}, "not whole hex bytes: '0x'"},
        Refused{{"send", "--device", "04CC", "01"}, "--device takes VID:PID"},
        Refused{{"send", "--device", "04CC:12345", "01"}, "--device takes VID:PID"},
        Refused{{"send", "--device", "x:1", "01"}, "--device takes VID:PID"},
        Refused{{"send", "--", std::string(8194, '0')}, "more than 4096 bytes"},
        Refused{{"get", "3"}, "get takes one of --feature and --input"},
        Refused{{"get", "--feature", "--input", "3"}, "get takes one of --feature and --input"},
        Refused{{"get", "--feature"}, "get takes one report ID"},
        Refused{{"get", "--feature", "256"}, "the report ID is a number from 0 to 255"},
        Refused{{"get", "--input", "0x1FF"}, "the report ID is a number from 0 to 255"},
        Refused{{"get", "--feature", "3", "--length", "0"}, "--length takes a number of bytes"},
        Refused{{"get", "--feature", "3", "--length", "4097"}, "--length takes a number of bytes"},
        Refused{{"read", "--count", "0"}, "--count '0'"},
        Refused{{"read", "now"}, "unexpected argument 'now'"}));

// One row type serves both commands. A row fills in the field of its own command, and the other
// one stays empty and is not compared.
struct Files {
    std::vector<std::string> arguments;
    std::string recordingOut;  // record's FILE; empty: standard output
    std::string recordingIn;   // --record of leds; empty: none
};

class RecordingFiles : public ::testing::TestWithParam<Files> {};

TEST_P(RecordingFiles, AreTakenFromTheCommandLine) {
    const auto parsed = ctl::parseArguments(GetParam().arguments);
    ASSERT_TRUE(std::holds_alternative<ctl::Invocation>(parsed))
        << std::get<ctl::UsageError>(parsed).message;
    const auto& command = std::get<ctl::Invocation>(parsed).command;
    // No file comes out as "", so "record" and "record -" look alike here: both write to standard
    // output.
    if (const auto* record = dynamic_cast<const ctl::RecordCommand*>(command.get())) {
        EXPECT_EQ(record->options().file.value_or(""), GetParam().recordingOut);
    }
    // The test compares something only when one of the two casts succeeds, so a row with another
    // command would pass without checking a file.
    if (const auto* leds = dynamic_cast<const ctl::LedsCommand*>(command.get())) {
        EXPECT_EQ(leds->recordFile().value_or(""), GetParam().recordingIn);
    }
}

// The two leds rows show that --record may stand before or after the value, with a blank or with
// "=". The last row shows that "--" also ends the rule that --help wins: there it is the name of a
// file.
INSTANTIATE_TEST_SUITE_P(
    Table, RecordingFiles,
    ::testing::Values(Files{{"record"}, "", ""}, Files{{"record", "-"}, "", ""},
                      Files{{"record", "session.rec"}, "session.rec", ""},
                      Files{{"leds", "--record", "s.rec", "4"}, "", "s.rec"},
                      Files{{"leds", "4", "--record=s.rec"}, "", "s.rec"},
                      // "--" ends the options: a name may start with -.
                      Files{{"record", "--", "-x"}, "-x", ""},
                      Files{{"record", "--count", "1", "--", "--help"}, "--help", ""}));

// The parameter is a row of the program's own command table, so a command added there is tested
// without an edit here.
class CommandHelp : public ::testing::TestWithParam<ctl::CommandEntry> {};

// Each command's --help is its own: its usage, its options and its example, and no option that
// only other commands take.
TEST_P(CommandHelp, ShowsThatCommandOnly) {
    const ctl::CommandEntry& command = GetParam();
    const auto parsed = ctl::parseArguments({std::string(command.name), "--help"});
    ASSERT_TRUE(std::holds_alternative<ctl::Invocation>(parsed))
        << std::get<ctl::UsageError>(parsed).message;
    const auto* help =
        dynamic_cast<const ctl::HelpCommand*>(std::get<ctl::Invocation>(parsed).command.get());
    // parseArguments answers a request for help with a HelpCommand in place of the named command.
    // Without this stop a wrong class would be a null pointer in the next line.
    ASSERT_NE(help, nullptr);
    const std::string& text = help->text();
    // The blank after the name keeps a longer name that starts the same way from matching.
    EXPECT_NE(text.find("Usage: dorlit-ctl " + std::string(command.name) + " "), std::string::npos)
        << text;
    // The example has to be a line of its own, indented by two blanks and with nothing after it.
    EXPECT_NE(text.find("Example:\n  " + std::string(command.example) + "\n"), std::string::npos)
        << text;
    // An option counts as listed only at the start of a line, after two blanks and with a blank
    // behind it. A mention in running text does not count, and neither does a longer option that
    // begins with the same letters.
    const auto listed = [&](std::string_view option) {
        return text.find("\n  " + std::string(option) + " ") != std::string::npos;
    };
    // Goes through the options of the whole table, the command's own included, so one loop checks
    // both that its options are shown and that foreign ones are missing.
    for (const ctl::CommandEntry& other : ctl::commandTable()) {
        for (const ctl::OptionRow& option : other.options) {
            // Options are matched by name, because several commands can take the same one. --count
            // is met in the rows of watch, record and read: the help of watch has to show it each
            // time, and the help of list never.
            const bool own =
                std::any_of(command.options.begin(), command.options.end(),
                            [&](const auto& mine) { return mine.name == option.name; });
            EXPECT_EQ(listed(option.name), own) << option.name << " in\n" << text;
        }
    }
}

// The command's name becomes the end of the test's name. GoogleTest takes only letters, digits and
// underscores there and wants no name twice, so a command with a hyphen in its name would need it
// replaced here.
INSTANTIATE_TEST_SUITE_P(Table, CommandHelp, ::testing::ValuesIn(ctl::commandTable()),
                         [](const auto& row) { return std::string(row.param.name); });

// The program's --help lists every command and each one's time limit; help comes before any
// mistake on the line, and a command's help also where --help comes before its name.
TEST(ProgramHelp, ListsTheCommandsAndTheirTimeLimits) {
    // The second line has an unknown option before -h and still has to give the full help, not an
    // error.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--help"}, {"--bogus", "-h"}}) {
        const auto parsed = ctl::parseArguments(arguments);
        ASSERT_TRUE(std::holds_alternative<ctl::Invocation>(parsed));
        const auto* help =
            dynamic_cast<const ctl::HelpCommand*>(std::get<ctl::Invocation>(parsed).command.get());
        ASSERT_NE(help, nullptr);
        const std::string& text = help->text();
        EXPECT_NE(text.find("Time limits on a board that does not answer:\n"), std::string::npos);
        for (const ctl::CommandEntry& command : ctl::commandTable()) {
            EXPECT_NE(text.find("\n  " + std::string(command.name) + " "), std::string::npos)
                << command.name;
            // A time limit can run over several lines in the table, and only its first line is
            // looked for. Where there is no line break, find gives npos and substr takes the whole
            // text.
            EXPECT_NE(text.find(command.bound.substr(0, command.bound.find('\n'))),
                      std::string::npos)
                << command.name;
        }
    }
    const auto parsed = ctl::parseArguments({"--help", "watch"});
    ASSERT_TRUE(std::holds_alternative<ctl::Invocation>(parsed));
    const auto* help =
        dynamic_cast<const ctl::HelpCommand*>(std::get<ctl::Invocation>(parsed).command.get());
    ASSERT_NE(help, nullptr);
    EXPECT_NE(help->text().find("Usage: dorlit-ctl watch "), std::string::npos);
}

// Bit k stands for P1.(16+k), and the lowest bit comes first: 0x05 is bits 0 and 2, so P1.16 and
// P1.18 with one blank between them. No bit at all gives the word none, not an empty string.
TEST(PinsOn, NamesTheLitPinsInBitOrder) {
    EXPECT_EQ(ctl::pinsOn(0x00), "none");
    EXPECT_EQ(ctl::pinsOn(0x05), "P1.16 P1.18");
    EXPECT_EQ(ctl::pinsOn(0x80), "P1.23");
}

using Options = std::vector<std::pair<std::string, std::string>>;

// What readPlainCommandLine should make of a line, before any value is judged. Options are pairs
// of name and value as text, and a flag such as --json has an empty value.
struct PlainCase {
    std::vector<std::string> arguments;
    std::string command;
    Options common;
    // In the order of the command's table, not of the line: "--timeout 5 --count 2" comes out with
    // --count first.
    Options own;
    // The words that are neither options, their values nor the command, in the order typed.
    std::vector<std::string> words;
};

class PlainLine : public ::testing::TestWithParam<PlainCase> {};

// The lines scripts write are read without CLI11's set-up. They must come out as CLI11 reads
// them: the same line with a closing "--" goes through CLI11.
TEST_P(PlainLine, ReadsAsCli11Does) {
    const PlainCase& line = GetParam();
    const auto plain = ctl::readPlainCommandLine(line.arguments);
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(plain->command, line.command);
    EXPECT_EQ(plain->commonOptions, line.common);
    // The extra parentheses are needed: without them the macro would take the comma between the
    // braces as the start of another argument.
    EXPECT_EQ(plain->arguments, (ctl::CommandArguments{line.own, line.words}));

    // With no word after it, the closing "--" leaves the meaning of the line as it was.
    auto throughCli11 = line.arguments;
    throughCli11.push_back("--");
    // Makes sure that the second parse really takes the other route. If the plain reader took this
    // line too, the comparison below would set one route against itself.
    ASSERT_FALSE(ctl::readPlainCommandLine(throughCli11).has_value());
    auto quick = ctl::parseArguments(line.arguments);
    auto full = ctl::parseArguments(throughCli11);
    // Both routes have to agree on accepting or refusing the line. This also guards the std::get
    // calls on full below, which would throw on the wrong type.
    ASSERT_EQ(quick.index(), full.index());
    if (const auto* invocation = std::get_if<ctl::Invocation>(&quick)) {
        const auto& other = std::get<ctl::Invocation>(full);
        EXPECT_EQ(invocation->name, other.name);
        EXPECT_EQ(invocation->common, other.common);
        // Dereferencing gives typeid the object, so it compares the classes of the two commands
        // and not the type of the pointers.
        EXPECT_EQ(typeid(*invocation->command), typeid(*other.command));
    } else {
        // Refused lines such as "leds 256" come here, and the user has to see the same words
        // whichever route read the line.
        EXPECT_EQ(std::get<ctl::UsageError>(quick).message,
                  std::get<ctl::UsageError>(full).message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, PlainLine,
    ::testing::Values(
        PlainCase{{"list"}, "list", {}, {}, {}},
        PlainCase{{"leds", "0x5a"}, "leds", {}, {}, {"0x5a"}},
        PlainCase{{"--json", "leds", "P1.18=on", "P1.16=off"},
                  "leds",
                  {{"--json", ""}},
                  {},
                  {"P1.18=on", "P1.16=off"}},
        // Options every command takes come in their table's order, wherever they stand.
        PlainCase{{"leds", "1", "--wait", "2", "--serial", "A 1"},
                  "leds",
                  {{"--serial", "A 1"}, {"--wait", "2"}},
                  {},
                  {"1"}},
        PlainCase{{"--path", "/dev/hidraw0", "send", "--feature", "03", "11"},
                  "send",
                  {{"--path", "/dev/hidraw0"}},
                  {{"--feature", ""}},
                  {"03", "11"}},
        PlainCase{{"watch", "--timeout", "5", "--count", "2"},
                  "watch",
                  {},
                  {{"--count", "2"}, {"--timeout", "5"}},
                  {}},
        PlainCase{
            {"leds", "1", "--record", "out.jsonl"}, "leds", {}, {{"--record", "out.jsonl"}}, {"1"}},
        // A value the command's parser or the common options refuse is still a plain line.
        PlainCase{{"--wait", "soon", "list"}, "list", {{"--wait", "soon"}}, {}, {}},
        PlainCase{{"leds", "256"}, "leds", {}, {}, {"256"}}));

class NotPlainLine : public ::testing::TestWithParam<std::vector<std::string>> {};

// Everything else goes to CLI11, which reads and judges it.
TEST_P(NotPlainLine, GoesToCli11) {
    EXPECT_FALSE(ctl::readPlainCommandLine(GetParam()).has_value());
}

// An empty result is no refusal: --help is a good line and still goes to CLI11. The rows that send
// a line there include help and version, a value joined with "=", an option given twice, a value
// that is missing, empty or starts with "-", an own option ahead of its command, an unknown
// command and a wrong number of words. "--serial list leds 1" is among them because the value is
// itself the name of a command.
INSTANTIATE_TEST_SUITE_P(
    Table, NotPlainLine,
    ::testing::Values(
        std::vector<std::string>{}, std::vector<std::string>{"--help"},
        std::vector<std::string>{"leds", "--help"}, std::vector<std::string>{"leds", "-h"},
        std::vector<std::string>{"--version"},
        std::vector<std::string>{"--path=/dev/hidraw0", "list"},
        std::vector<std::string>{"--json", "--json", "list"},
        std::vector<std::string>{"list", "--serial"},
        std::vector<std::string>{"--serial", "", "list"},
        std::vector<std::string>{"--serial", "-x", "list"},
        std::vector<std::string>{"--serial", "list", "leds", "1"},
        std::vector<std::string>{"leds", "-1"}, std::vector<std::string>{"leds", "1", "--", "2"},
        std::vector<std::string>{"lsit"}, std::vector<std::string>{"--count", "1", "watch"},
        std::vector<std::string>{"send", "--device", "04cc:1235", "--device", "04cc:1235", "00"},
        std::vector<std::string>{"record", "a", "b"}, std::vector<std::string>{"leds"},
        std::vector<std::string>{"list", "leds"}, std::vector<std::string>{"list", "extra"},
        std::vector<std::string>{"--feature", "send", "00"}));

}  // namespace
