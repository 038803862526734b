/*
 * Turns the argument list into a BoardOptions or one line of error text. A single table of rows
 * feeds the CLI11 parser, the help and the check of the options' form, and small functions then
 * convert the values, returning a Mistake where a text does not fit. parseBoardOptions runs the
 * stages in order and stops at the first failure: parsing, left-over words, option form, values,
 * and last the combinations, which can only be judged once all values are in. Requests for help or
 * the version return before the later checks.
 */
#include "tools/virtual_board/board_options.h"

#include <linux/input.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "board/dorlit_board.h"
#include "tools/command_line/command_line_options.h"

namespace vboard {
namespace {

// Slower than a hundredth would stretch a second of the recording past a minute and a half;
// the schedule saturates anyway (replay_schedule.h).
constexpr double kSlowestSpeed = 0.01;
constexpr double kFastestSpeed = 1000;
// A billion seconds is 10^15 microseconds, well inside 64 bits, so the multiplication in
// parseRecordingSeconds cannot overflow.
constexpr long long kLatestSecond = 1'000'000'000;

using Mistake = std::optional<std::string>;  // a usage error line; nullopt where none

// Seconds in a recording's time: "12", "0.5", "3.000250"; at most six decimals.
std::optional<Microseconds> parseRecordingSeconds(const std::string& text) {
    // Without a dot, find gives npos and substr takes the entire text as the whole part.
    const auto dot = text.find('.');
    const std::string whole = text.substr(0, dot);
    std::string fraction = dot == std::string::npos ? "" : text.substr(dot + 1);
    const auto digits = [](const std::string& run) {
        return run.find_first_not_of("0123456789") == std::string::npos;
    };
    // Only digits pass, so signs, exponents and spaces are refused. An empty run counts as digits,
    // hence the separate tests that refuse ".5" and "5.". The limit of ten digits keeps stoll from
    // throwing for a number out of range.
    if (whole.empty() || whole.size() > 10 || !digits(whole) || !digits(fraction) ||
        fraction.size() > 6 || (dot != std::string::npos && fraction.empty())) {
        return std::nullopt;
    }
    const long long seconds = std::stoll(whole);
    // Zeros added on the right turn the decimals into microseconds: "3.25" has the fraction "25",
    // which becomes "250000", and the result is 3 * 1'000'000 + 250000 = 3250000. A number without
    // decimals gets "000000".
    fraction.resize(6, '0');
    if (seconds > kLatestSecond) {
        return std::nullopt;
    }
    return Microseconds(seconds * 1'000'000 + std::stoll(fraction));
}

Mistake takeSpeed(const std::string& text, BoardOptions& options) {
    double speed = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, speed);
    // from_chars ignores the locale and stops at the first character it cannot use, so comparing
    // stop with end refuses "2x". It also reads "nan" and "inf"; the isfinite test is needed
    // because a NaN compares false with both bounds and would pass them.
    if (text.empty() || error != std::errc{} || stop != end || !std::isfinite(speed) ||
        speed < kSlowestSpeed || speed > kFastestSpeed) {
        return "--speed '" + text + "' is not a number above 0 (at least 0.01, at most 1000)";
    }
    options.replayTiming.speed = speed;
    return std::nullopt;
}

// The result is stored before it is tested, so a mistake leaves `into` empty. `name` serves the
// message alone, which lets --start and --stop share this function.
Mistake takeRecordingSeconds(const std::string& name, const std::string& text,
                             std::optional<Microseconds>& into) {
    into = parseRecordingSeconds(text);
    if (!into) {
        return name + " '" + text + "' is not a number of seconds (up to six decimals)";
    }
    return std::nullopt;
}

Mistake takeDevice(const std::string& text, BoardOptions& options) {
    unsigned device = 0;
    const char* end = text.data() + text.size();
    const auto [stop, failure] = std::from_chars(text.data(), end, device);
    // For an unsigned type from_chars accepts no minus sign, so "-1" fails here instead of
    // wrapping to a large index.
    if (text.empty() || failure != std::errc{} || stop != end || device > 63) {
        return "--device '" + text + "' is not a device index from 0 to 63";
    }
    options.replayDevice = device;
    return std::nullopt;
}

// Names have to match exactly, case included. An unknown one leaves options.transport as it was,
// and the caller gives up on the whole command line.
Mistake takeTransport(const std::string& text, BoardOptions& options) {
    if (text == "uhid") {
        options.transport = TransportKind::Uhid;
    } else if (text == "gadget") {
        options.transport = TransportKind::Gadget;
    } else if (text == "usbip") {
        options.transport = TransportKind::Usbip;
    } else {
        return "unknown transport " + text + " (uhid, gadget or usbip)";
    }
    return std::nullopt;
}

// Translates the name to the bus number that linux/input.h defines, the numbering the kernel's HID
// and input layers use.
Mistake takeBus(const std::string& text, BoardOptions& options) {
    if (text == "usb") {
        options.uhidBus = BUS_USB;
    } else if (text == "bluetooth") {
        options.uhidBus = BUS_BLUETOOTH;
    } else if (text == "virtual") {
        options.uhidBus = BUS_VIRTUAL;
    } else {
        return "unknown bus " + text + " (usb, bluetooth or virtual)";
    }
    return std::nullopt;
}

// Checks the name alone. Whether the chosen transport can play the fault is decided in
// parseBoardOptions, after both values are in, so the two options may come in either order.
Mistake takeFault(const std::string& text, BoardOptions& options) {
    const auto fault = boardFaultNamed(text);
    if (!fault) {
        return "unknown fault " + text + " (" + std::string(boardFaultNames()) + ")";
    }
    options.fault = *fault;
    return std::nullopt;
}

// The options, in the order the help lists them; the replay's under their own heading.
struct BoardOption {
    // Names, value words and help text in the form command_line::addOption and optionMistake take.
    command_line::OptionRow row;
    bool replay = false;
};

// The --serial help names the default serial number; the rows view it, so it lives as long.
const std::string& serialHelp() {
    static const std::string help =
        "serial number string (default " + std::string(board::kSerialNumber) + ")";
    return help;
}

// takeValues looks the options up by the names spelled here, so a row added or renamed needs the
// same change there. The table is built on first use and then lives to the end of the program, so
// references to it stay valid.
const std::vector<BoardOption>& boardOptionTable() {
    static const std::vector<BoardOption> table = {
        {{"--transport", "a value", "NAME",
          "uhid (default): through /dev/uhid (needs the uhid module\n"
          "and access); gadget: a USB gadget through configfs on a UDC\n"
          "(dummy_hcd or a real device port), which serves the USB\n"
          "string descriptors as well; usbip: the whole USB device\n"
          "played over a local socket on usbip's virtual host\n"
          "controller (needs vhci-hcd), answering every USB request\n"
          "itself, so it can misbehave (--fault)"}},
        {{"--fault", "a value", "NAME",
          "start misbehaving: good, output-never-taken (usbip,\n"
          "gadget), strings-never-answered, strings-stalled (usbip)"}},
        {{"--descriptor", "a value", "FILE",
          "present this report descriptor instead of the board's,\n"
          "with the board's IDs and strings: hex bytes or a firmware\n"
          "source's array, as dorlit-ctl descriptor --file reads it.\n"
          "uhid and usbip answer the host's requests for its reports:\n"
          "a feature report keeps what the host last set (zeros at\n"
          "first), an input report is the one last sent; a request for\n"
          "a report it does not define is refused. The gadget cannot:\n"
          "there the kernel's HID function answers GET_REPORT with\n"
          "zeros and refuses SET_REPORT"}},
        {{"--serial", "a value", "TEXT", serialHelp()}},
        {{"--udc", "a value", "NAME", "gadget: the UDC to bind to (default: the first one)"}},
        {{"--bus", "a value", "NAME",
          "uhid: the bus the device claims: usb (default),\nbluetooth or virtual"}},
        {{"--unplugged", "", "", "start unplugged (plug with the plug command or the u key)"}},
        {{"--lines", "", "", "read line commands even when standard input is a terminal"}},
        {{"--uhid-device", "a value", "DEV", "the system's uhid device (default /dev/uhid)"}},
        {{"--configfs", "a value", "PATH", "where configfs is mounted"}},
        {{"--udc-class", "a value", "PATH", "the system's folder of UDCs"}},
        {{"--vhci", "a value", "PATH", "the system's folder of the vhci-hcd controller"}},
        {{"--replay", "a value", "FILE",
          "be the device of a recording (dorlit-ctl record, or Linux's\n"
          "HID recorder) instead: its descriptor, name, IDs and\n"
          "(gadget) USB strings; its input reports play on their\n"
          "recorded timing once the host has read the device for a\n"
          "second; each output report the host sends is printed as a\n"
          "recording's '# O:' line"},
         true},
        {{"--speed", "a value", "X", "play X times as fast (default 1), from 0.01 to 1000"}, true},
        {{"--skip-pauses", "", "", "a wait over one second becomes one second"}, true},
        {{"--loop", "", "", "start again after the last report, until Ctrl+C"}, true},
        {{"--start", "a value", "S", "play only the reports from S seconds of the recording"},
         true},
        {{"--stop", "a value", "S", "play only the reports up to S seconds of the recording"},
         true},
        {{"--device", "a value", "N", "the device of a recording that holds several"}, true},
    };
    return table;
}

// Copies the rows without their replay mark, for optionMistake, which knows nothing of the help's
// headings.
std::vector<command_line::OptionRow> boardOptionRows() {
    std::vector<command_line::OptionRow> rows;
    for (const BoardOption& option : boardOptionTable()) {
        rows.push_back(option.row);
    }
    return rows;
}

// What the options given on `app` make of `options`; the first value that is not one.
Mistake takeValues(const CLI::App& app, BoardOptions& options) {
    // Gives the option's value, or nullopt where the command line does not have it. Flags go
    // through it too, and for them only has_value() counts.
    const auto given = [&](const char* name) { return command_line::valueOf(app, name); };
    const auto text = [&](const char* name, auto& into) {
        // An absent option leaves `into` alone, so the default set in BoardOptions stands. The
        // generic parameter lets one lambda fill members of different types, as long as a string
        // can be assigned to them.
        if (auto value = given(name)) {
            into = std::move(*value);
        }
    };
    // These texts are taken as they are: whether a file, folder or device of that name exists is
    // not looked at here.
    text("--serial", options.serialNumber);
    text("--udc", options.udcName);
    text("--uhid-device", options.uhidDevice);
    text("--configfs", options.gadgetPaths.configfs);
    text("--udc-class", options.gadgetPaths.udcClass);
    text("--vhci", options.vhciDirectory);
    text("--replay", options.replayFile);
    text("--descriptor", options.descriptorFile);
    // Flags are assigned outright, so one that is absent becomes false whatever the member's
    // default is.
    options.startUnplugged = given("--unplugged").has_value();
    options.lineCommands = given("--lines").has_value();
    options.replayTiming.skipPauses = given("--skip-pauses").has_value();
    options.replayTiming.loop = given("--loop").has_value();
    using Take = Mistake (*)(const std::string&, BoardOptions&);
    // Mistakes are found in the order of this list, not of the command line: with both a bad --bus
    // and a bad --fault, the fault is reported. The first pair spells out its type so that the
    // braced ones after it can take the same.
    for (const auto& [name, take] : {std::pair<const char*, Take>{"--transport", &takeTransport},
                                     {"--fault", &takeFault},
                                     {"--bus", &takeBus},
                                     {"--speed", &takeSpeed},
                                     {"--device", &takeDevice}}) {
        if (const auto value = given(name)) {
            if (auto mistake = take(*value, options)) {
                return mistake;
            }
        }
    }
    // The pairs hold pointers to the two members, so takeRecordingSeconds writes straight into the
    // replay timing.
    for (const auto& [name, into] : {std::pair{"--start", &options.replayTiming.start},
                                     std::pair{"--stop", &options.replayTiming.stop}}) {
        if (const auto value = given(name)) {
            if (auto mistake = takeRecordingSeconds(name, *value, *into)) {
                return mistake;
            }
        }
    }
    return std::nullopt;
}

// The command line as CLI11 reads it. It refuses nothing; parseBoardOptions says what is
// wrong, in its own words.
std::unique_ptr<CLI::App> makeApp() {
    auto app = std::make_unique<CLI::App>(
        "A virtual Dorlit board (USB HID " + board::usbId() +
            ") for trying Zephan_HID without hardware.\n"
            "It prints every LED byte the host sends and sends INT1 reports on request.\n"
            "With --descriptor it is a device of any report descriptor.",
        "dorlit-virtual-board");
    command_line::useUnixSyntax(*app);
    command_line::setHelpLayout(*app);
    // Words CLI11 does not know stay with the app instead of raising its own error;
    // parseBoardOptions collects them through leftOver.
    app->allow_extras();
    // Help and version both surface as exceptions thrown from parse, which parseBoardOptions turns
    // into showHelp and showVersion.
    app->set_help_flag("-h,--help", "this help");
    app->set_version_flag("--version", std::string(), "the version");
    for (const BoardOption& option : boardOptionTable()) {
        // The group is the heading under which the help lists the option.
        command_line::addOption(*app, option.row)->group(option.replay ? "Replay" : "Options");
    }
    app->footer(
        "On a terminal: space = INT1 press / release, u = unplug / plug, q = quit.\n"
        "Otherwise one command per line on standard input: press, release,\n"
        "input HH [HH...], unplug, plug, fault NAME, quit, help. Ctrl+C or SIGTERM ends\n"
        "it cleanly. With numbered reports, input's first byte is the report ID.");
    return app;
}

}  // namespace

// `arguments` comes without the program's name. `error` is written only where the result is
// nullopt.
std::optional<BoardOptions> parseBoardOptions(const std::vector<std::string>& arguments,
                                              std::string& error) {
    const std::unique_ptr<CLI::App> app = makeApp();
    BoardOptions options;
    try {
        // CLI11's vector overload takes the arguments last first, hence the reverse iterators. In
        // the given order, an option's value would be read ahead of its name.
        app->parse(std::vector<std::string>(arguments.rbegin(), arguments.rend()));
    } catch (const CLI::CallForHelp&) {
        // No value has been converted yet, so the other members keep their defaults and a bad
        // value elsewhere on the line does not get in the way of the help.
        options.showHelp = true;
        return options;
    } catch (const CLI::CallForVersion&) {
        // Asked for both, the help answers, whichever came first.
        const bool helpToo = std::find_if(arguments.begin(), arguments.end(), [](const auto& word) {
                                 return word == "--help" || word == "-h";
                             }) != arguments.end();
        (helpToo ? options.showHelp : options.showVersion) = true;
        return options;
    } catch (const CLI::ParseError& failure) {
        // CallForHelp and CallForVersion derive from ParseError as well, so this handler has to
        // stay after theirs.
        error = failure.what();
        return std::nullopt;
    }
    // Tested before the values, so a misspelled option is reported even where another option's
    // value is wrong too. Only the first such word is named.
    if (const auto left = command_line::leftOver(*app); !left.empty()) {
        error = "unknown option " + left.front() + " (see --help)";
        return std::nullopt;
    }
    if (auto mistake = command_line::optionMistake(*app, boardOptionRows())) {
        error = *mistake;
        return std::nullopt;
    }
    if (auto mistake = takeValues(*app, options)) {
        error = *mistake;
        return std::nullopt;
    }
    // The gadget can leave its function unread; only USB/IP answers the strings itself.
    const bool faultPlayable = options.fault == BoardFault::Good ||
                               options.transport == TransportKind::Usbip ||
                               (options.fault == BoardFault::OutputNeverTaken &&
                                options.transport == TransportKind::Gadget);
    // USB/IP plays every fault, the gadget only output-never-taken, and uhid none but good. So
    // strings-stalled with the gadget is refused with a message naming usbip alone, while
    // output-never-taken over uhid gets "usbip or gadget".
    if (!faultPlayable) {
        error = "--fault " + std::string(boardFaultName(options.fault)) +
                " needs --transport usbip" +
                (options.fault == BoardFault::OutputNeverTaken ? " or gadget" : "");
        return std::nullopt;
    }
    if (options.replayFile && options.descriptorFile) {
        error = "--descriptor does not go with --replay: a recording brings its own descriptor";
        return std::nullopt;
    }
    const ReplayTiming& timing = options.replayTiming;
    // This looks at the resulting values, so ReplayTiming's defaults have to agree with it: with a
    // default speed other than 1, every start without --replay would end in this error. start and
    // stop are optionals, so "--start 0" counts as given.
    if (!options.replayFile && (timing.speed != 1.0 || timing.skipPauses || timing.loop ||
                                timing.start || timing.stop || options.replayDevice)) {
        error = "--speed, --skip-pauses, --loop, --start, --stop and --device apply to --replay";
        return std::nullopt;
    }
    return options;
}

// Builds a fresh app that parses nothing, so the usage text comes from the same table as the
// parser and the two cannot drift apart.
std::string boardUsage() {
    return makeApp()->help();
}

}  // namespace vboard
