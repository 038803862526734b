/*
 * Holds the constant tables that describe the program's commands and options, from which help and
 * parsing can be driven. Option arrays come first because the command rows refer to them as spans,
 * and shared rows are copied into each array that lists them. The texts are views of string
 * literals, so they last as long as the program and no row owns memory. A row with an empty
 * valueName is a flag; otherwise that text completes the usage error for a missing value. Callers
 * reach the tables through the two functions at the end.
 */
#include "tools/ctl/command_table.h"

#include "board/dorlit_board.h"
#include "tools/ctl/commands/descriptor_command.h"
#include "tools/ctl/commands/devices_command.h"
#include "tools/ctl/commands/get_command.h"
#include "tools/ctl/commands/leds_command.h"
#include "tools/ctl/commands/list_command.h"
#include "tools/ctl/commands/read_command.h"
#include "tools/ctl/commands/record_command.h"
#include "tools/ctl/commands/script_command.h"
#include "tools/ctl/commands/send_command.h"
#include "tools/ctl/commands/strings_command.h"
#include "tools/ctl/commands/watch_command.h"

namespace ctl {
namespace {

// Options that several commands share, with one help.
constexpr OptionRow kRecordOption{"--record", "a file", "FILE",
                                  "add each LED report sent to the recording FILE (one that\n"
                                  "dorlit-ctl record writes), on its clock"};
// Shared by watch, record and read. The row has no type or range: "a number of seconds" only words
// the error "--timeout needs a number of seconds", and nothing in this table checks the number.
constexpr OptionRow kTimeoutOption{"--timeout", "a number of seconds", "S", "end after S seconds"};
// Shared by send, get and read. The two value texts serve different places: the first follows
// "--device needs" in the usage error, the second is the help's placeholder, where the brackets
// mark the serial number as optional.
constexpr OptionRow kDeviceOption{"--device", "VID:PID or VID:PID:SERIAL", "VID:PID[:SERIAL]",
                                  "the HID device with these IDs (hex) and serial number\n"
                                  "(or --path P); these commands pick none on their own"};
// Shared by send and get. The strings command has a --raw of its own, because there it turns off a
// different check; this row would give it the wrong help.
constexpr OptionRow kRawOption{"--raw", "", "",
                               "no check against the device's report descriptor (for\n"
                               "devices whose descriptor lies)"};
// The time limit shown in the help of both send and get. It is text only, so a change of the real
// request limits has to be carried over here by hand.
constexpr std::string_view kRequestBound =
    "--wait, then the request: up to 5 s on Linux (the kernel's bound), 1 s on\n"
    "Windows";

// Each command's own options, in the order its help lists them.
constexpr OptionRow kLedsOptions[] = {kRecordOption};
// --count is written out here, not shared with record and read, because it counts changes, not
// reports. By its help, --count 2 shows the starting state and then ends after two changes.
// --decode differs from the one of read in the same way: it goes by the board's own descriptor.
constexpr OptionRow kWatchOptions[] = {{"--count", "a number", "N",
                                        "end after N INT1 changes (the state at the start, and\n"
                                        "after a replug, is no change)"},
                                       kTimeoutOption,
                                       {"--decode", "", "",
                                        "each input report as its fields (usage = value), by the\n"
                                        "board's own report descriptor"}};
// A separate --raw row from kRawOption: here it concerns the serial number's check against the
// language list, not a report descriptor.
constexpr OptionRow kStringsOptions[] = {
    {"--raw", "", "",
     "as the device answers, without the check of the serial\n"
     "number against the language list (for systems that cannot\n"
     "read that list)"}};
// The rows cannot say that --file and --hex exclude each other; parseDescriptorCommand refuses the
// pair. The quotes in the placeholder matter: an option takes at most one value, so an unquoted
// --hex 05 01 takes 05 and leaves 01 as a separate word.
constexpr OptionRow kDescriptorOptions[] = {
    {"--file", "a file", "F",
     "the bytes of file F, hex as firmware sources write them\n"
     "(0x05, 0x01 or 05 01) or a recording's R: line"},
    {"--hex", "hex bytes", "\"05 01 ..\"", "the bytes given"}};
// The FILE is missing here because it is a plain word, described by CommandWords in the command's
// row. In "record session.rec --timeout 60" session.rec is that word and 60 belongs to the option.
constexpr OptionRow kRecordOptions[] = {{"--count", "a number", "N", "end after N input reports"},
                                        kTimeoutOption};
// parseDevicesCommand reads each of these values as hex and takes a name other than --vid and
// --pid for the usage page. An option added here therefore needs its own case there, or its value
// would silently end up as the usage page filter.
constexpr OptionRow kDevicesOptions[] = {
    {"--vid", "a hex number", "V", "only devices of vendor ID V"},
    {"--pid", "a hex number", "P", "only devices of product ID P"},
    {"--usage-page", "a hex number", "U",
     "only devices with a top-level collection on usage page U"}};
// Without --feature an output report is sent, so there is no flag for that kind.
constexpr OptionRow kSendOptions[] = {
    {"--feature", "", "", "a feature report, by request, instead of an output report"},
    kRawOption,
    kDeviceOption};
// Unlike send, get has a flag for each kind of report it can ask for, and the table itself sets no
// rule between the two. --length counts the ID byte: a report of two data bytes is asked for with
// 3.
constexpr OptionRow kGetOptions[] = {{"--feature", "", "", "a feature report"},
                                     {"--input", "", "", "an input report"},
                                     {"--length", "a number of bytes", "N",
                                      "ask for N bytes, ID byte included (default: the report's\n"
                                      "length by the descriptor)"},
                                     kRawOption,
                                     kDeviceOption};
// --decode has its own row because it goes by the descriptor of whichever device is read, while
// the row of watch speaks of the board's.
constexpr OptionRow kReadOptions[] = {
    {"--count", "a number", "N", "end after N reports"},
    kTimeoutOption,
    {"--decode", "", "", "each report as its fields, by the device's own descriptor"},
    kDeviceOption};
// By the command's summary, options given to script are added to each line it runs, which is how
// --record can apply to a whole script.
constexpr OptionRow kScriptOptions[] = {kRecordOption};

// The strings command's summary names the interface string's index.
static_assert(board::kInterfaceStringIndex == 86);

// clang-format off: one row per command, its fields in the order of CommandEntry
constexpr CommandEntry kCommands[] = {
    {"list",
     "every attached board: path, serial number, version",
     {},
     std::nullopt,
     "dorlit-ctl list --json",
     "--wait, then up to 2.5 s per board for its serial number (every command\n"
     "reads it to find the board)",
     &parseListCommand},
    {"leds",
     "set the eight LEDs: a byte (0 to 255 or 0x00 to 0xFF, bit k\n"
     "is P1.(16+k)) or pins such as P1.18=on P1.16=off, all others\n"
     "off",
     kLedsOptions,
     CommandWords{"VALUE", "a byte, or one or more pins P1.16 to P1.23 with =on or =off", true},
     "dorlit-ctl leds P1.18=on P1.16=off",
     "--wait, then the write: up to 5 s on Linux (the kernel's USB timeout),\n"
     "the HID layer's write bound on Windows",
     &parseLedsCommand},
    {"watch",
     "INT1's state at the start (asked of the board), then one\n"
     "line with a time stamp per INT1 change (and per unplug or\n"
     "plug) until Ctrl+C, SIGTERM, --count, --timeout or a closed\n"
     "pipe",
     kWatchOptions, std::nullopt, "dorlit-ctl watch --count 2 --timeout 60",
     "--timeout (without it, until Ctrl+C); INT1's state is asked once per\n"
     "claim, up to 5 s on Linux and 1 s on Windows",
     &parseWatchCommand},
    {"strings",
     "manufacturer, product, serial number and interface (86)\n"
     "as the window shows them",
     kStringsOptions, std::nullopt, "dorlit-ctl --serial DORLIT-0001 strings",
     "--wait, then up to 2.5 s for each of the four strings; a string the board\n"
     "leaves unanswered ends the reads (status 1, as for a refused one)",
     &parseStringsCommand},
    {"descriptor",
     "the report descriptor of the board (or of any HID device with\n"
     "--path): its items, each report's bit layout and the mistakes\n"
     "that make hosts refuse or misread it; exit 1 where it has\n"
     "errors, 2 where it cannot be read",
     kDescriptorOptions, std::nullopt, "dorlit-ctl descriptor --hex \"06 00 FF 09 01 A1 01 C0\"",
     "--wait, then up to 2.5 s to read the board's descriptor", &parseDescriptorCommand},
    {"record",
     "the board's input reports, as they arrive, into FILE (default\n"
     "standard output) as a recording that dorlit-virtual-board\n"
     "--replay and Linux's HID replayer play; until Ctrl+C,\n"
     "--count, --timeout or an unplug. With --path, any HID device\n"
     "at that path (on Linux)",
     kRecordOptions,
     CommandWords{"FILE",
                  "where the recording goes; - or none: standard output (a name\n"
                  "that starts with - goes after --: record -- -x.rec)"},
     "dorlit-ctl record session.rec --timeout 60",
     "--timeout, --count or Ctrl+C; the header's strings up to 1 s each on Linux",
     &parseRecordCommand},
    {"devices",
     "every HID device the system lists, not only boards: path,\n"
     "VID:PID and release, bus, usage page and usage, interface,\n"
     "strings, and how far it opens",
     kDevicesOptions, std::nullopt, "dorlit-ctl devices --usage-page FF00 --json",
     "no device is asked anything on Linux; Windows asks each for its\n"
     "strings, up to its own bound each",
     &parseDevicesCommand},
    {"send",
     "one output report (or feature report) to any HID device,\n"
     "report ID first (00 where it numbers none), checked against\n"
     "its report descriptor and padded with zeros to the report's\n"
     "length; prints what was sent",
     kSendOptions, CommandWords{"BYTE", "hex bytes: 02 11 22, 0x02 0x11 or 021122", true},
     "dorlit-ctl --path /dev/hidraw3 send --feature 03 11 22", kRequestBound, &parseSendCommand},
    {"get",
     "one feature or input report of any HID device, by request: its\n"
     "bytes in hex, report ID first",
     kGetOptions,
     CommandWords{"ID", "the report ID, 0 to 255 or 0x00 to 0xFF (0 where it numbers none)"},
     "dorlit-ctl get --feature 3 --device 04CC:1235", kRequestBound, &parseGetCommand},
    {"read",
     "the input reports of any HID device as they come, one line\n"
     "with a time stamp each, report ID first where it numbers its\n"
     "reports, until Ctrl+C, SIGTERM, --count, --timeout, a closed\n"
     "pipe or an unplug",
     kReadOptions, std::nullopt, "dorlit-ctl --path /dev/hidraw3 read --count 2",
     "--timeout (without it, until Ctrl+C)", &parseReadCommand},
    {"script",
     "for test rigs: runs each line of standard input as a command\n"
     "(the options given here added) and writes \"# exit N\" after it",
     kScriptOptions, std::nullopt,
     "printf 'leds 0x01\\nwatch --count 1\\n' | dorlit-ctl --json script",
     "each line its own, until standard input ends", &parseScriptCommand},
};
// clang-format on

constexpr OptionRow kCommonOptions[] = {
    {"--serial", "a serial number", "S",
     "use the board with serial number S, refused where more than\n"
     "one board has it (without --serial or --path: the first)"},
    {"--path", "a device path", "P",
     "use the board at device path P, as list shows it (devices,\n"
     "send, get, read: any HID device there)"},
    {"--json", "", "", "JSON output (watch: one object per line)"},
    {"--wait", "a number of seconds", "S", "wait up to S seconds for a board to be plugged in"},
};

}  // namespace

// The span takes its length from the array, so a new row shows up without a count to update. It
// views static storage and stays valid for the whole run.
std::span<const CommandEntry> commandTable() {
    return kCommands;
}

// Kept apart from the commands' own arrays so that these rows need no repeating there. Commands
// see them as CommonOptions in run, not among the arguments their parser reads: descriptor and
// devices, for example, take --path and --json that way.
std::span<const OptionRow> commonOptionRows() {
    return kCommonOptions;
}

}  // namespace ctl
