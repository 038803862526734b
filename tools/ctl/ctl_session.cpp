#include "tools/ctl/ctl_session.h"

#include <algorithm>
#include <array>
#include <sstream>

#include "board/dorlit_board.h"
#include "tools/ctl/device_text.h"
#include "tools/ctl/exit_status.h"
#include "tools/ctl/standard_output.h"

namespace ctl {
namespace {

constexpr auto kStartUpLimit = std::chrono::seconds(10);
constexpr auto kLoopSlice = std::chrono::milliseconds(50);

bool isBoard(const hid::TJvHidDevice& device) {
    return board::isBoard(device.VendorID(), device.ProductID());
}

// The error line's text for a board at `path` where `failed` went wrong; where the user lacks
// the rights to the board, what grants them instead.
std::string failureText(bool accessDenied, const std::string& failed, const std::string& path) {
    return accessDenied ? board::accessDeniedText(terminalSafe(path)) : failed + terminalSafe(path);
}

}  // namespace

CtlSession::CtlSession(hid::HidBackend& backend, hid::PlainMainLoop& loop, SessionIo io)
    : backend_(backend), loop_(loop), io_(std::move(io)) {}

CtlSession::~CtlSession() = default;

int CtlSession::fail(int status, const std::string& message) {
    io_.err << "dorlit-ctl: " << message << std::endl;
    return status;
}

int CtlSession::noBoard(const CtlOptions& options) {
    if (options.serial) {
        return fail(kNoBoard, "no Dorlit board (" + board::usbId() + ") with serial number '" +
                                  terminalSafe(*options.serial) + "' is attached");
    }
    if (options.path) {
        return fail(kNoBoard, "no Dorlit board (" + board::usbId() + ") is attached at '" +
                                  terminalSafe(*options.path) + "'");
    }
    return fail(kNoBoard, "no Dorlit board (" + board::usbId() + ") is attached");
}

void CtlSession::write(const std::string& text) {
    io_.out << text << std::flush;
}

int CtlSession::checkOutput(int status, bool closedPipeEndsQuietly) {
    if (io_.out.good() || outputFailureHandled_) {
        return status;
    }
    outputFailureHandled_ = true;
    const std::error_code error = io_.outError ? io_.outError() : std::error_code();
    if (closedPipeEndsQuietly && error == std::errc::broken_pipe) {
        return status;  // the reader has seen what it wanted, as after `watch | head -n 3`
    }
    if (status != kSuccess) {
        return status;  // its own error line is written already: one line per failure
    }
    return fail(kIoError, outputFailureMessage(error));
}

bool CtlSession::startController() {
    if (controller_) {
        return true;
    }
    if (!backend_.servicesPresent()) {
        return false;
    }
    controller_ = std::make_unique<hid::TJvHidDeviceController>(backend_, loop_);
    controller_->OnDeviceChange = [this] {
        ++deviceChanges_;
        if (onDeviceChange_) {
            onDeviceChange_();
        }
    };
    // The start-up rescan raises OnDeviceChange once the loop runs.
    loop_.runUntil([this] { return deviceChanges_ > 0; }, kStartUpLimit);
    return true;
}

std::vector<CtlSession::Found> CtlSession::findBoards(const CtlOptions& options) {
    std::vector<Found> found;
    controller_->OnEnumerate = [&](hid::TJvHidDevice* device, int index) {
        if (isBoard(*device)) {
            // Read while the device is visited; the object keeps a serial number it got.
            BoardRow row{device->DevicePath(), wideToOutput(device->ReadSerialString()),
                         device->Attributes().VersionNumber};
            if ((!options.serial || row.serial == *options.serial) &&
                (!options.path || row.path == *options.path)) {
                found.push_back({index, std::move(row)});
            }
        }
        return true;
    };
    controller_->EnumerateDevices();
    controller_->OnEnumerate = nullptr;
    return found;
}

std::vector<CtlSession::Found> CtlSession::waitForBoards(const CtlOptions& options) {
    const auto deadline = std::chrono::steady_clock::now() + options.wait;
    for (;;) {
        auto found = findBoards(options);
        if (!found.empty() || io_.stop || std::chrono::steady_clock::now() >= deadline) {
            return found;
        }
        const int seen = deviceChanges_;
        while (deviceChanges_ == seen && !io_.stop && std::chrono::steady_clock::now() < deadline) {
            loop_.runOnce(kLoopSlice);
        }
    }
}

const CtlSession::Found* CtlSession::pickBoard(const CtlOptions& options,
                                               const std::vector<Found>& found, int& status) {
    if (found.empty()) {
        status = noBoard(options);
        return nullptr;
    }
    // Two boards may share a serial number, or the narrow-text rule may make two into one
    // text: a command for one of them must not reach the other.
    if (options.serial && found.size() > 1) {
        std::string paths;
        for (const Found& board : found) {
            paths += (paths.empty() ? "" : ", ") + terminalSafe(board.row.path);
        }
        status = fail(kUsageError, "more than one board has serial number '" +
                                       terminalSafe(*options.serial) + "' (" + paths +
                                       "); pick one with --path");
        return nullptr;
    }
    return &found.front();
}

hid::TJvHidDevice* CtlSession::claimBoard(const CtlOptions& options, BoardRow& row, int& status) {
    if (!startController()) {
        status = fail(kIoError, "the system's HID services are not available");
        return nullptr;
    }
    const auto found = waitForBoards(options);
    const Found* picked = pickBoard(options, found, status);
    if (picked == nullptr) {
        return nullptr;
    }
    hid::TJvHidDevice* device = nullptr;
    if (!controller_->ClaimDeviceAt(picked->index, device)) {
        status = fail(kIoError, "cannot claim the board at " + terminalSafe(picked->row.path));
        return nullptr;
    }
    row = picked->row;
    return device;
}

void CtlSession::release(hid::TJvHidDevice*& device) {
    if (device != nullptr) {
        controller_->ReleaseDevice(device);
        device = nullptr;
    }
}

bool CtlSession::opensForReading(const hid::TJvHidDevice& board) {
    // The claim starts reading only where the device opens for reading and writing, and says
    // nothing where it does not: ask the system the same question.
    return backend_.open({board.InstanceId(), board.DevicePath()}, hid::OpenMode::ReadWrite) !=
           nullptr;
}

bool CtlSession::stillPresent(const hid::TJvHidDevice& board) {
    // The controller learns of an unplug only from the main loop; the system's list is current.
    if (!board.Attached()) {
        return false;
    }
    const auto listed = backend_.listDevices();
    return std::any_of(listed.begin(), listed.end(), [&](const hid::ListedDevice& device) {
        return device.instanceId == board.InstanceId();
    });
}

int CtlSession::run(const CtlOptions& options) {
    return checkOutput(runCommand(options), options.command == Command::Watch);
}

int CtlSession::runCommand(const CtlOptions& options) {
    switch (options.command) {
        case Command::Help:
            write(usageText());
            return kSuccess;
        case Command::Version:
            write(std::string("dorlit-ctl ") + ZEPHAN_CTL_VERSION + "\n");
            return kSuccess;
        case Command::List:
            return list(options);
        case Command::Leds:
            return leds(options);
        case Command::Strings:
            return strings(options);
        case Command::Watch:
            return watch(options);
        case Command::Script:
            return fail(kUsageError, "script runs from the command line only");
    }
    return kUsageError;
}

int CtlSession::list(const CtlOptions& options) {
    if (!startController()) {
        return fail(kIoError, "the system's HID services are not available");
    }
    const auto found = waitForBoards(options);
    std::vector<BoardRow> rows;
    for (const Found& board : found) {
        rows.push_back(board.row);
    }
    if (rows.empty()) {
        if (options.json) {
            write(formatList(rows, true));
        }
        return noBoard(options);
    }
    write(formatList(rows, options.json));
    return kSuccess;
}

int CtlSession::leds(const CtlOptions& options) {
    int status = kSuccess;
    BoardRow row;
    hid::TJvHidDevice* board = claimBoard(options, row, status);
    if (board == nullptr) {
        return status;
    }
    const board::OutputReport report = board::ledReport(options.leds);
    std::uint32_t written = 0;
    const bool ok = board->WriteReport(report.data(), board::kOutputReportLength, written);
    const bool accessDenied = board->AccessDenied();
    release(board);
    if (!ok) {
        return fail(kIoError,
                    failureText(accessDenied, "cannot write the LED report to ", row.path));
    }
    write(formatLeds(row, options.leds, options.json));
    return kSuccess;
}

int CtlSession::strings(const CtlOptions& options) {
    int status = kSuccess;
    BoardRow row;
    hid::TJvHidDevice* board = claimBoard(options, row, status);
    if (board == nullptr) {
        return status;
    }
    BoardStrings strings;
    if (options.raw) {
        strings = rawStrings(*board);
    } else {
        strings.manufacturer = wideToOutput(board->ReadVendorString());
        strings.product = wideToOutput(board->ReadProductString());
        strings.serial = wideToOutput(board->ReadSerialString());
        strings.interfaceName =
            narrowToOutput(board->ReadIndexedString(board::kInterfaceStringIndex));
    }
    // A board unplugged during the reads answers nothing, which is no answer of the board.
    const bool gone = !stillPresent(*board);
    release(board);
    if (gone) {
        return fail(kIoError, "the board at " + terminalSafe(row.path) +
                                  " was unplugged while its strings were read");
    }
    write(formatStrings(row, strings, options.json));
    return kSuccess;
}

BoardStrings CtlSession::rawStrings(const hid::TJvHidDevice& board) {
    // A channel of its own, opened as the device object opens its query channel.
    const hid::ListedDevice listed{board.InstanceId(), board.DevicePath()};
    auto channel = backend_.open(listed, hid::OpenMode::ReadWrite);
    if (!channel) {
        channel = backend_.open(listed, hid::OpenMode::QueryOnly);
    }
    const auto read = [&](hid::StringRequest request) -> std::string {
        std::array<char16_t, hid::kStringBufferChars> buffer{};
        if (!channel || !channel->readString(request, buffer)) {
            return {};
        }
        const auto end = std::find(buffer.begin(), buffer.end(), u'\0');
        return wideToOutput(std::u16string_view(buffer.data(), end - buffer.begin()));
    };
    return {read({hid::StringKind::Manufacturer, 0}), read({hid::StringKind::Product, 0}),
            read({hid::StringKind::SerialNumber, 0}),
            read({hid::StringKind::Indexed, board::kInterfaceStringIndex})};
}

int CtlSession::watch(const CtlOptions& options) {
    if (!startController()) {
        return fail(kIoError, "the system's HID services are not available");
    }
    std::optional<int> failed;  // the status of an error that ends the watch
    // Reading starts with a claim only when a data handler is set by then.
    std::optional<bool> lastPressed;  // unknown until the first report of each claim
    unsigned changes = 0;
    controller_->OnDeviceData = [&](hid::TJvHidDevice*, std::uint8_t, const std::uint8_t* data,
                                    std::uint16_t size) {
        const std::optional<bool> pressed = board::int1Pressed(data, size);
        if (!pressed || lastPressed == pressed) {
            return;  // no INT1 byte (not from the board), or no change
        }
        // The first report of a claim tells where INT1 stands, not that it moved.
        WatchEvent event = *pressed ? WatchEvent::InitiallyPressed : WatchEvent::InitiallyReleased;
        if (lastPressed) {
            event = *pressed ? WatchEvent::Pressed : WatchEvent::Released;
            ++changes;
        }
        lastPressed = pressed;
        write(formatWatchEvent(io_.now(), event, {}, options.json));
    };
    const auto cannotRead = [&](hid::TJvHidDevice*& board, const BoardRow& row) {
        const bool accessDenied = board->AccessDenied();
        release(board);
        return fail(kIoError,
                    failureText(accessDenied, "cannot read the board's reports from ", row.path));
    };

    int status = kSuccess;
    BoardRow row;
    hid::TJvHidDevice* board = claimBoard(options, row, status);
    if (board != nullptr && !opensForReading(*board)) {
        status = cannotRead(board, row);
    }
    if (board == nullptr) {
        controller_->OnDeviceData = nullptr;
        return status;
    }
    write(formatWatchEvent(io_.now(), WatchEvent::Watching, row, options.json));

    // Follow the board through unplug and replug: release it when it goes, claim it (or the
    // board the options name) again when it comes back.
    onDeviceChange_ = [&] {
        if (board != nullptr && !board->Attached()) {
            release(board);
            lastPressed.reset();
            write(formatWatchEvent(io_.now(), WatchEvent::Unplugged, row, options.json));
        }
        if (board != nullptr || failed) {
            return;
        }
        const auto found = findBoards(options);
        if (found.empty()) {
            return;  // not back yet
        }
        int pickStatus = kSuccess;
        const Found* picked = pickBoard(options, found, pickStatus);
        if (picked == nullptr) {
            failed = pickStatus;
        } else if (controller_->ClaimDeviceAt(picked->index, board)) {
            row = picked->row;
            if (!opensForReading(*board)) {
                failed = cannotRead(board, row);
                return;
            }
            write(formatWatchEvent(io_.now(), WatchEvent::Plugged, row, options.json));
        }
    };

    const auto deadline = options.timeout ? std::chrono::steady_clock::now() + *options.timeout
                                          : std::chrono::steady_clock::time_point::max();
    bool timedOut = false;
    while (!io_.stop && !failed && io_.out.good() &&
           !(options.count && changes >= *options.count)) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            timedOut = true;
            break;
        }
        loop_.runOnce(std::min<std::chrono::milliseconds>(
            kLoopSlice, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) +
                            std::chrono::milliseconds(1)));
    }
    onDeviceChange_ = nullptr;
    release(board);
    controller_->OnDeviceData = nullptr;
    if (failed) {
        return *failed;
    }
    return timedOut && options.count ? kWatchTimeout : kSuccess;
}

int CtlSession::runScript(const CtlOptions& base,
                          const std::function<std::optional<std::string>()>& nextLine) {
    int result = kSuccess;
    while (!io_.stop && io_.out.good()) {
        const auto line = nextLine();
        if (!line) {
            break;
        }
        std::istringstream split(*line);
        std::vector<std::string> words;
        for (std::string word; split >> word;) {
            words.push_back(word);
        }
        if (words.empty() || words.front().front() == '#') {
            continue;
        }
        int status = kSuccess;
        const auto parsed = parseArguments(words);
        if (const auto* error = std::get_if<UsageError>(&parsed)) {
            status = fail(kUsageError, error->message);
        } else {
            CtlOptions options = std::get<CtlOptions>(parsed);
            options.json = options.json || base.json;
            if (!options.serial && !options.path) {
                options.serial = base.serial;
                options.path = base.path;
            }
            if (options.wait.count() == 0) {
                options.wait = base.wait;
            }
            status = run(options);
        }
        write("# exit " + std::to_string(status) + "\n");
        if (result == kSuccess) {
            result = status;
        }
    }
    return checkOutput(result, false);
}

}  // namespace ctl
