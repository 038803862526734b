#include "tools/virtual_board/board_options.h"

#include <linux/input.h>

#include <string>

#include "board/dorlit_board.h"

namespace vboard {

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
        } else if (option == "--unplugged") {
            options.startUnplugged = true;
        } else if (option == "--lines") {
            options.lineCommands = true;
        } else if (option == "--transport" || option == "--serial" || option == "--udc" ||
                   option == "--bus" || option == "--uhid-device" || option == "--configfs" ||
                   option == "--udc-class") {
            const std::string* text = value();
            if (text == nullptr) {
                return std::nullopt;
            }
            if (option == "--transport") {
                if (*text == "uhid") {
                    options.transport = TransportKind::Uhid;
                } else if (*text == "gadget") {
                    options.transport = TransportKind::Gadget;
                } else {
                    error = "unknown transport " + *text + " (uhid or gadget)";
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
        "  --serial TEXT       serial number string (default DORLIT-0001)\n"
        "  --udc NAME          gadget: the UDC to bind to (default: the first one)\n"
        "  --bus usb|bluetooth|virtual   uhid: the bus the device claims (default usb)\n"
        "  --unplugged         start unplugged (plug with the plug command or the u key)\n"
        "  --lines             read line commands even when standard input is a terminal\n"
        "  --uhid-device PATH  --configfs PATH  --udc-class PATH   other system paths\n"
        "\n"
        "On a terminal: space = INT1 press / release, u = unplug / plug, q = quit.\n"
        "Otherwise one command per line on standard input: press, release,\n"
        "input HH [HH...], unplug, plug, quit, help. Ctrl+C or SIGTERM ends it cleanly.\n";
    return text.c_str();
}

}  // namespace vboard
