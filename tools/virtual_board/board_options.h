#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "board/dorlit_board.h"
#include "tools/virtual_board/board_fault.h"
#include "tools/virtual_board/gadget_transport.h"
#include "tools/virtual_board/replay_schedule.h"

namespace vboard {

enum class TransportKind { Uhid, Gadget, Usbip };

struct BoardOptions {
    TransportKind transport = TransportKind::Uhid;
    std::string serialNumber{board::kSerialNumber};
    std::string udcName;           // gadget: empty takes the first UDC
    std::uint16_t uhidBus = 0x03;  // BUS_USB
    std::string uhidDevice = "/dev/uhid";
    GadgetPaths gadgetPaths;
    std::string vhciDirectory = "/sys/devices/platform/vhci_hcd.0";
    BoardFault fault = BoardFault::Good;
    bool startUnplugged = false;
    bool lineCommands = false;  // line commands even when standard input is a terminal
    bool showHelp = false;
    bool showVersion = false;
    // --descriptor: present the report descriptor of this file instead of the board's.
    std::optional<std::string> descriptorFile;
    // --replay: play this recording instead of being the Dorlit board.
    std::optional<std::string> replayFile;
    ReplayTiming replayTiming;
    std::optional<unsigned> replayDevice;  // --device: the device of a file with several
};

// Parses the command line (without the program name); nullopt with `error` set on a mistake.
// --help and --version win over everything else. An option that takes a value may be given
// once; --speed runs from 0.01 to 1000; --descriptor does not go with --replay, which brings
// its own descriptor.
std::optional<BoardOptions> parseBoardOptions(const std::vector<std::string>& arguments,
                                              std::string& error);

// The help text.
std::string boardUsage();

}  // namespace vboard
