#include "tools/virtual_board/board_options.h"

#include <linux/input.h>

#include <charconv>
#include <cmath>
#include <string>

#include "board/dorlit_board.h"

namespace vboard {
namespace {

constexpr double kFastestSpeed = 1000;
constexpr long long kLatestSecond = 1'000'000'000;

// Seconds in a recording's time: "12", "0.5", "3.000250"; at most six decimals.
std::optional<Microseconds> parseRecordingSeconds(const std::string& text) {
    const auto dot = text.find('.');
    const std::string whole = text.substr(0, dot);
    std::string fraction = dot == std::string::npos ? "" : text.substr(dot + 1);
    const auto digits = [](const std::string& run) {
        return run.find_first_not_of("0123456789") == std::string::npos;
    };
    if (whole.empty() || whole.size() > 10 || !digits(whole) || !digits(fraction) ||
        fraction.size() > 6 || (dot != std::string::npos && fraction.empty())) {
        return std::nullopt;
    }
    const long long seconds = std::stoll(whole);
    fraction.resize(6, '0');
    if (seconds > kLatestSecond) {
        return std::nullopt;
    }
    return Microseconds(seconds * 1'000'000 + std::stoll(fraction));
}

std::optional<double> parseSpeed(const std::string& text) {
    double speed = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, speed);
    if (text.empty() || error != std::errc{} || stop != end || !std::isfinite(speed) ||
        speed <= 0 || speed > kFastestSpeed) {
        return std::nullopt;
    }
    return speed;
}

// The replay's own options; false with `error` set on a mistake.
bool takeReplayOption(const std::string& option, const std::string& text, BoardOptions& options,
                      std::string& error) {
    ReplayTiming& timing = options.replayTiming;
    if (option == "--replay") {
        options.replayFile = text;
    } else if (option == "--speed") {
        const auto speed = parseSpeed(text);
        if (!speed) {
            error = "--speed '" + text + "' is not a number above 0 (at most 1000)";
            return false;
        }
        timing.speed = *speed;
    } else if (option == "--start" || option == "--stop") {
        const auto seconds = parseRecordingSeconds(text);
        if (!seconds) {
            error = option + " '" + text + "' is not a number of seconds (up to six decimals)";
            return false;
        }
        (option == "--start" ? timing.start : timing.stop) = *seconds;
    } else {
        unsigned device = 0;
        const char* end = text.data() + text.size();
        const auto [stop, failure] = std::from_chars(text.data(), end, device);
        if (text.empty() || failure != std::errc{} || stop != end || device > 63) {
            error = "--device '" + text + "' is not a device index from 0 to 63";
            return false;
        }
        options.replayDevice = device;
    }
    return true;
}

bool isReplayOption(const std::string& option) {
    return option == "--replay" || option == "--speed" || option == "--start" ||
           option == "--stop" || option == "--device";
}

}  // namespace

std::optional<BoardOptions> parseBoardOptions(const std::vector<std::string>& arguments,
                                              std::string& error) {
    BoardOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        const auto value = [&]() -> const std::string* {
            if (i + 1 >= arguments.size()) {
                error = option + " needs a value";
                return nullptr;
            }
            return &arguments[++i];
        };
        if (option == "--help" || option == "-h") {
            options.showHelp = true;
        } else if (option == "--version") {
            options.showVersion = true;
        } else if (option == "--unplugged") {
            options.startUnplugged = true;
        } else if (option == "--lines") {
            options.lineCommands = true;
        } else if (option == "--skip-pauses") {
            options.replayTiming.skipPauses = true;
        } else if (option == "--loop") {
            options.replayTiming.loop = true;
        } else if (isReplayOption(option)) {
            const std::string* text = value();
            if (text == nullptr || !takeReplayOption(option, *text, options, error)) {
                return std::nullopt;
            }
        } else if (option == "--transport" || option == "--serial" || option == "--udc" ||
                   option == "--bus" || option == "--uhid-device" || option == "--configfs" ||
                   option == "--udc-class" || option == "--vhci" || option == "--fault") {
            const std::string* text = value();
            if (text == nullptr) {
                return std::nullopt;
            }
            if (option == "--transport") {
                if (*text == "uhid") {
                    options.transport = TransportKind::Uhid;
                } else if (*text == "gadget") {
                    options.transport = TransportKind::Gadget;
                } else if (*text == "usbip") {
                    options.transport = TransportKind::Usbip;
                } else {
                    error = "unknown transport " + *text + " (uhid, gadget or usbip)";
                    return std::nullopt;
                }
            } else if (option == "--bus") {
                if (*text == "usb") {
                    options.uhidBus = BUS_USB;
                } else if (*text == "bluetooth") {
                    options.uhidBus = BUS_BLUETOOTH;
                } else if (*text == "virtual") {
                    options.uhidBus = BUS_VIRTUAL;
                } else {
                    error = "unknown bus " + *text + " (usb, bluetooth or virtual)";
                    return std::nullopt;
                }
            } else if (option == "--fault") {
                const auto fault = boardFaultNamed(*text);
                if (!fault) {
                    error = "unknown fault " + *text + " (" + std::string(boardFaultNames()) + ")";
                    return std::nullopt;
                }
                options.fault = *fault;
            } else if (option == "--vhci") {
                options.vhciDirectory = *text;
            } else if (option == "--serial") {
                options.serialNumber = *text;
            } else if (option == "--udc") {
                options.udcName = *text;
            } else if (option == "--uhid-device") {
                options.uhidDevice = *text;
            } else if (option == "--configfs") {
                options.gadgetPaths.configfs = *text;
            } else {
                options.gadgetPaths.udcClass = *text;
            }
        } else {
            error = "unknown option " + option + " (see --help)";
            return std::nullopt;
        }
    }
    // The gadget can leave its function unread; only USB/IP answers the strings itself.
    const bool faultPlayable = options.fault == BoardFault::Good ||
                               options.transport == TransportKind::Usbip ||
                               (options.fault == BoardFault::OutputNeverTaken &&
                                options.transport == TransportKind::Gadget);
    if (!faultPlayable) {
        error = "--fault " + std::string(boardFaultName(options.fault)) +
                " needs --transport usbip" +
                (options.fault == BoardFault::OutputNeverTaken ? " or gadget" : "");
        return std::nullopt;
    }
    const ReplayTiming& timing = options.replayTiming;
    if (!options.replayFile && (timing.speed != 1.0 || timing.skipPauses || timing.loop ||
                                timing.start || timing.stop || options.replayDevice)) {
        error = "--speed, --skip-pauses, --loop, --start, --stop and --device apply to --replay";
        return std::nullopt;
    }
    return options;
}

const char* boardUsage() {
    // Built once: the board's identity comes from board/.
    static const std::string text =
        "usage: dorlit-virtual-board [options]\n"
        "A virtual Dorlit board (USB HID " +
        board::usbId() +
        ") for trying Zephan_HID without hardware.\n"
        "It prints every LED byte the host sends and sends INT1 reports on request.\n"
        "\n"
        "  --transport uhid    through /dev/uhid (default; needs the uhid module and access)\n"
        "  --transport gadget  a USB gadget through configfs on a UDC (dummy_hcd or a real\n"
        "                      device port); serves the USB string descriptors as well\n"
        "  --transport usbip   the whole USB device played over a local socket on usbip's\n"
        "                      virtual host controller (needs vhci-hcd); answers every USB\n"
        "                      request itself, so it can misbehave (--fault)\n"
        "  --fault NAME        start misbehaving: good, output-never-taken (usbip, gadget),\n"
        "                      strings-never-answered, strings-stalled (usbip)\n"
        "  --serial TEXT       serial number string (default DORLIT-0001)\n"
        "  --udc NAME          gadget: the UDC to bind to (default: the first one)\n"
        "  --bus usb|bluetooth|virtual   uhid: the bus the device claims (default usb)\n"
        "  --unplugged         start unplugged (plug with the plug command or the u key)\n"
        "  --lines             read line commands even when standard input is a terminal\n"
        "  --uhid-device PATH  --configfs PATH  --udc-class PATH  --vhci PATH   system paths\n"
        "  --help, --version\n"
        "\n"
        "  --replay FILE       be the device of a recording (dorlit-ctl record, or Linux's HID\n"
        "                      recorder) instead: its descriptor, name, IDs and (gadget) USB\n"
        "                      strings; its input reports play on their recorded timing once\n"
        "                      the host has read the device for a second; each output report\n"
        "                      the host sends is printed as a recording's '# O:' line\n"
        "  --speed X           play X times as fast (default 1)\n"
        "  --skip-pauses       a wait over one second becomes one second\n"
        "  --loop              start again after the last report, until Ctrl+C\n"
        "  --start S --stop S  play only the reports from S to S seconds of the recording\n"
        "  --device N          the device of a recording that holds several\n"
        "\n"
        "On a terminal: space = INT1 press / release, u = unplug / plug, q = quit.\n"
        "Otherwise one command per line on standard input: press, release,\n"
        "input HH [HH...], unplug, plug, fault NAME, quit, help. Ctrl+C or SIGTERM ends it\n"
        "cleanly.\n";
    return text.c_str();
}

}  // namespace vboard
