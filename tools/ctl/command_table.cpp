#include "tools/ctl/command_table.h"

#include "board/dorlit_board.h"
#include "tools/ctl/commands/descriptor_command.h"
#include "tools/ctl/commands/leds_command.h"
#include "tools/ctl/commands/list_command.h"
#include "tools/ctl/commands/record_command.h"
#include "tools/ctl/commands/script_command.h"
#include "tools/ctl/commands/strings_command.h"
#include "tools/ctl/commands/watch_command.h"

namespace ctl {

std::vector<CommandEntry> commandTable() {
    // clang-format off: one row per command, its fields in the order of CommandEntry
    return {
        {"list",
         "  list               every attached board: path, serial number, version\n",
         {},
         "--wait, then up to 2.5 s per board for its serial number (every command\n"
         "           reads it to find the board)",
         false,
         &parseListCommand},
        {"leds",
         "  leds VALUE         set the eight LEDs: a byte (0 to 255 or 0x00 to 0xFF, bit k\n"
         "                     is P1.(16+k)) or pins such as P1.18=on P1.16=off, all others\n"
         "                     off\n",
         {{"--record", "a file",
           "  --record FILE      leds, script: add each LED report sent to the recording FILE\n"
           "                     (one that dorlit-ctl record writes), on its clock\n"}},
         "--wait, then the write: up to 5 s on Linux (the kernel's USB timeout),\n"
         "           the HID layer's write bound on Windows",
         true,
         &parseLedsCommand},
        {"watch",
         "  watch              INT1's state at the start (asked of the board), then one\n"
         "                     line with a time stamp per INT1 change (and per unplug or\n"
         "                     plug) until Ctrl+C, SIGTERM, --count, --timeout or a closed\n"
         "                     pipe\n",
         {{"--count", "a number",
           "  --count N          watch: end after N INT1 changes (the state at the start, and\n"
           "                     after a replug, is no change)\n"},
          {"--timeout", "a number of seconds",
           "  --timeout S        watch, record: end after S seconds\n"},
          {"--decode", "",
           "  --decode           watch: each input report as its fields (usage = value), by\n"
           "                     the board's own report descriptor\n"}},
         "--timeout (without it, until Ctrl+C); INT1's state is asked once per\n"
         "           claim, up to 5 s on Linux and 1 s on Windows",
         false,
         &parseWatchCommand},
        {"strings",
         "  strings            manufacturer, product, serial number and interface (" +
             std::to_string(board::kInterfaceStringIndex) +
             ")\n"
             "                     as the window shows them; with --raw as the device answers,\n"
             "                     without the check of the serial number against the\n"
             "                     language list (for systems that cannot read that list)\n",
         {{"--raw", "", ""}},
         "--wait, then up to 2.5 s for each of the four strings; a string the board\n"
         "           leaves unanswered ends the reads (status 1, as for a refused one)",
         false,
         &parseStringsCommand},
        {"descriptor",
         "  descriptor         the report descriptor of the board (or of any HID device with\n"
         "                     --path): its items, each report's bit layout and the mistakes\n"
         "                     that make hosts refuse or misread it; exit 1 where it has\n"
         "                     errors, 2 where it cannot be read\n",
         {{"--file", "a file",
           "  --file F           descriptor: the bytes of file F, hex as firmware sources\n"
           "                     write them (0x05, 0x01 or 05 01) or a recording's R: line\n"},
          {"--hex", "hex bytes", "  --hex \"05 01 ..\"   descriptor: the bytes given\n"}},
         "--wait, then up to 2.5 s to read the board's descriptor",
         false,
         &parseDescriptorCommand},
        {"record",
         "  record [FILE]      the board's input reports, as they arrive, into FILE (default\n"
         "                     standard output) as a recording that dorlit-virtual-board\n"
         "                     --replay and Linux's HID replayer play; until Ctrl+C,\n"
         "                     --count, --timeout or an unplug. With --path, any HID device\n"
         "                     at that path (on Linux)\n",
         {{"--count", "a number", "  --count N          record: end after N input reports\n"},
          {"--timeout", "a number of seconds", ""}},
         "--timeout, --count or Ctrl+C; the header's strings up to 1 s each on Linux",
         true,
         &parseRecordCommand},
        {"script",
         "  script             for test rigs: runs each line of standard input as a command\n"
         "                     (the options given here added) and writes \"# exit N\" after it\n",
         {{"--record", "a file",
           "  --record FILE      leds, script: add each LED report sent to the recording FILE\n"
           "                     (one that dorlit-ctl record writes), on its clock\n"}},
         "each line its own, until standard input ends",
         false,
         &parseScriptCommand},
    };
    // clang-format on
}

std::vector<OptionSpec> commonOptionSpecs() {
    return {
        {"--serial", "a serial number",
         "  --serial S         use the board with serial number S, refused where more than\n"
         "                     one board has it (without --serial or --path: the first)\n"},
        {"--path", "a device path",
         "  --path P           use the board at device path P, as list shows it\n"},
        {"--json", "", "  --json             JSON output (watch: one object per line)\n"},
        {"--wait", "a number of seconds",
         "  --wait S           wait up to S seconds for a board to be plugged in\n"},
    };
}

}  // namespace ctl
