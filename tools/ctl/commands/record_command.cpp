/*
 * Records one HID device's input reports. It finds the device, reads a header over a short-lived
 * channel and writes it, then claims the device and lets the session's loop deliver reports. Each
 * report goes from the controller's data handler to onReport, which stamps, writes and counts it.
 * The loop ends on a stop request, an unplug, failed output, a reached count or the timeout, and
 * finish() turns that into an exit status. The helpers use the session and options pointers that
 * run() stores first.
 */
#include "tools/ctl/commands/record_command.h"

#include <algorithm>

#include "board/dorlit_board.h"
#include "platform/hid/text/printable_text.h"
#include "tools/ctl/ctl_options.h"
#include "tools/ctl/exit_status.h"
#include "tools/ctl/output/device_text.h"
#include "tools/recording/recording_writer.h"

namespace ctl {
namespace {

// Goes into the header as the board's bus where the system names cannot be read.
constexpr std::uint16_t kUsbBus = 3;

// Any HID device at `path`, waiting up to --wait for one to be plugged in there.
std::optional<FoundBoard> findDeviceAt(CtlSession& session, const CommonOptions& options) {
    // The deadline is tested only after a listing, so a zero wait still looks once.
    const auto deadline = std::chrono::steady_clock::now() + options.wait;
    hid::TJvHidDeviceController& controller = *session.controller();
    for (;;) {
        std::optional<FoundBoard> found;
        controller.OnEnumerate = [&](hid::TJvHidDevice* device, int index) {
            if (device->DevicePath() != *options.path) {
                return true;
            }
            // The index is kept because run() later fetches the device from the controller by it.
            found =
                FoundBoard{index, {device->DevicePath(), {}, device->Attributes().VersionNumber}};
            return false;
        };
        controller.EnumerateDevices();
        // The handler refers to this pass's local result, so it must not stay set once the pass is
        // over.
        controller.OnEnumerate = nullptr;
        if (found || session.stopRequested() || std::chrono::steady_clock::now() >= deadline) {
            return found;
        }
        // Runs the loop in slices until the device change count moves, so the devices are listed
        // again only when something changed. A passed deadline or a stop request also leads to one
        // last listing before giving up.
        const int seen = session.deviceChanges();
        while (session.deviceChanges() == seen && !session.stopRequested() &&
               std::chrono::steady_clock::now() < deadline) {
            session.loop().runOnce(CtlSession::kLoopSlice);
        }
    }
}

}  // namespace

ParsedCommand parseRecordCommand(const CommandArguments& arguments) {
    RecordOptions options;
    for (const auto& [name, value] : arguments.options) {
        if (auto error = takeRunLimit(options, name, value)) {
            return *error;
        }
    }
    if (arguments.words.size() > 1) {
        return UsageError{"record takes one FILE, not also '" + arguments.words[1] + "'"};
    }
    // "-" leaves the file unset, exactly as if no FILE was given, so the lines go to standard
    // output.
    if (!arguments.words.empty() && arguments.words.front() != "-") {
        options.file = arguments.words.front();
    }
    return std::make_unique<RecordCommand>(std::move(options));
}

int RecordCommand::run(CtlSession& session, const CommonOptions& common) {
    session_ = &session;
    common_ = &common;
    hid::TJvHidDeviceController* controller = session.controller();
    if (controller == nullptr) {
        return noHidServices(session);
    }
    int status = kSuccess;
    const auto found = findDevice(status);
    if (!found) {
        return status;
    }
    const hid::TJvHidDevice& device = *controller->DeviceAt(found->index);
    hid::OpenRefusal refusal = hid::OpenRefusal::None;
    auto channel = session.backend().open({device.InstanceId(), device.DevicePath()},
                                          hid::OpenMode::ReadWrite, refusal);
    if (!channel) {
        return session.output().fail(kIoError,
                                     failureText(refusal == hid::OpenRefusal::AccessDenied,
                                                 "cannot read the reports of ", found->row.path));
    }
    std::vector<std::string> notes;
    const auto header = readHeader(device, *channel, notes, status);
    // The channel serves the header only; the reports come through the claim made below.
    channel.reset();
    if (!header) {
        return status;
    }
    if (options_.file) {
        // Emptied, then written at its end only: leds and script --record add their lines at
        // the end meanwhile, which a write at our own offset would overwrite.
        std::ofstream(*options_.file, std::ios::binary | std::ios::trunc).close();
        // A failed open is not reported here: writeLine() then writes nothing, finished() is true
        // from the start, and finish() reports the error.
        file_.open(*options_.file, std::ios::binary | std::ios::app);
    }
    // The zero point of the input lines' times; the header stores it as time since the epoch.
    origin_ = session.now();
    writeLine(recording::formatHeader(
        *header, std::chrono::duration_cast<recording::Microseconds>(origin_.time_since_epoch()),
        notes));

    // Reading starts with a claim only when a data handler is set by then.
    controller->OnDeviceData = [this](hid::TJvHidDevice* from, std::uint8_t reportId,
                                      const std::uint8_t* data, std::uint16_t size) {
        onReport(*from, reportId, data, size);
    };
    device_ = claimFound(session, *found);
    if (!device_) {
        status = session.output().fail(
            kIoError, "cannot claim the device at " + hid::printableText(found->row.path));
    } else {
        // Each device change rechecks the claimed device, and finished() picks the flag up to end
        // the loop.
        session.setOnDeviceChange([this] { unplugged_ = !device_.device().Attached(); });
        // finish() must run before the release below, as its unplug message takes the path from
        // the claim.
        status = finish(session.runUntil([this] { return finished(); }, options_.timeout));
        session.setOnDeviceChange(nullptr);
    }
    // The claim ends first and the data handler is cleared after it; the handler holds a pointer
    // to this command, so it must not remain on the controller when the command is gone.
    device_.release();
    controller->OnDeviceData = nullptr;
    return status;
}

std::optional<FoundBoard> RecordCommand::findDevice(int& status) {
    // With --path any device will do, so the board search and its choice among several boards are
    // skipped.
    if (common_->path) {
        auto found = findDeviceAt(*session_, *common_);
        if (!found) {
            status =
                session_->output().fail(kNoBoard, "no HID device is attached at '" +
                                                      hid::printableText(*common_->path) + "'");
        }
        return found;
    }
    const auto found = waitForBoards(*session_, *common_);
    const FoundBoard* picked = pickBoard(*session_, *common_, found, status);
    return picked != nullptr ? std::optional<FoundBoard>(*picked) : std::nullopt;
}

std::optional<recording::DeviceHeader> RecordCommand::readHeader(const hid::TJvHidDevice& device,
                                                                 hid::HidChannel& channel,
                                                                 std::vector<std::string>& notes,
                                                                 int& status) {
    recording::DeviceHeader header;
    header.vendorId = device.VendorID();
    header.productId = device.ProductID();
    header.manufacturer = channelString(channel, {hid::StringKind::Manufacturer, 0});
    header.product = channelString(channel, {hid::StringKind::Product, 0});
    header.serialNumber = channelString(channel, {hid::StringKind::SerialNumber, 0});
    // A failed read may leave partial bytes; clearing them makes an empty descriptor the one sign
    // of "none" tested below.
    if (!channel.readReportDescriptor(header.reportDescriptor)) {
        header.reportDescriptor.clear();
    }
    notes.push_back("dorlit-ctl record of " + device.DevicePath());
    // A rebuilt descriptor has the board's reports but not its bytes: the published one is the
    // board's own, and a replay then makes the device the firmware describes.
    const bool rebuilt = !header.reportDescriptor.empty() && channel.reportDescriptorRebuilt();
    if (rebuilt && !isBoard(device)) {
        notes.push_back(
            "The report descriptor is rebuilt from the parsed form this system keeps: the same "
            "reports and bits, the items perhaps in another order.");
    }
    // The board's descriptor is replaced both when missing and when rebuilt. Another device has no
    // published one to fall back on: a missing descriptor ends the command, while a rebuilt one is
    // kept with the note added above.
    if (header.reportDescriptor.empty() || (rebuilt && isBoard(device))) {
        if (!isBoard(device)) {
            status = session_->output().fail(
                kIoError, "this system gives no report descriptor of " +
                              hid::printableText(device.DevicePath()) +
                              " (Windows keeps only its parsed form): of devices other than the "
                              "Dorlit board (" +
                              board::usbId() + ") no recording can be made here");
            return std::nullopt;
        }
        header.reportDescriptor = board::reportDescriptor();
        notes.push_back(
            "The report descriptor is the Dorlit board's published one: this system "
            "gives no raw descriptor.");
    }
    hid::SystemNames names;
    // Without system names the name is put together from the strings: "Acme" and "Pad" give "Acme
    // Pad", and an empty manufacturer gives "Pad" with no leading space. A device other than the
    // board gets bus 0.
    if (channel.readSystemNames(names)) {
        header.name = names.name;
        header.physicalPath = names.physicalPath;
        header.bus = names.bus;
    } else {
        // As Linux names a USB HID device: its manufacturer and product strings.
        header.name =
            header.manufacturer + (header.manufacturer.empty() ? "" : " ") + header.product;
        header.bus = isBoard(device) ? kUsbBus : 0;
    }
    return header;
}

void RecordCommand::onReport(const hid::TJvHidDevice& device, std::uint8_t reportId,
                             const std::uint8_t* data, std::uint16_t size) {
    // The system hands over reports with the ID byte first, 0 where the device numbers none;
    // numbered reports never use ID 0, so a 0 is no byte of the report.
    std::vector<std::uint8_t> bytes;
    if (reportId != 0) {
        bytes.push_back(reportId);
    }
    bytes.insert(bytes.end(), data, data + size);
    // After a failed write further reports are dropped, so they neither count toward --count nor
    // move the last time.
    if (bytes.empty() || lineFailed()) {
        return;
    }
    // The time the system gave the report, not the later one its handler runs at: reports go
    // over in batches, and the main thread may be busy. Never before the recording's start or
    // the report before, whatever the system clock does meanwhile.
    const auto age = std::chrono::steady_clock::now() - device.ReportTakenAt();
    // The report's age comes from the steady clock and is taken off the session's present time. At
    // 20 ms after the start, a report taken 5 ms ago gets 15 ms; if the line before had 16 ms, it
    // gets 16 ms too, so times never run backwards.
    const auto time = std::max(lastTime_, std::chrono::duration_cast<recording::Microseconds>(
                                              session_->now() - age - origin_));
    lastTime_ = time;
    writeLine(recording::formatInput(time, bytes));
    ++reports_;
}

void RecordCommand::writeLine(const std::string& line) {
    if (file_.is_open()) {
        file_ << line << std::flush;
    } else if (!options_.file) {
        // Reached only when no FILE was named; a named file that did not open must not spill its
        // lines to standard output.
        session_->output().write(line);
    }
}

bool RecordCommand::lineFailed() const {
    // A named file that is not open counts as failed, as does a stream gone bad; without a file
    // the session's output decides.
    return options_.file ? !file_.is_open() || !file_.good() : !session_->output().good();
}

bool RecordCommand::finished() const {
    // The count may be reached or passed, since reports can arrive several at a time before the
    // loop tests this again.
    return session_->stopRequested() || unplugged_ || lineFailed() ||
           (options_.count && reports_ >= *options_.count);
}

int RecordCommand::finish(bool timedOut) {
    CommandOutput& output = session_->output();
    // File trouble is reported ahead of an unplug, as the recording itself is then incomplete.
    // Failed standard output gets no message here.
    if (options_.file && lineFailed()) {
        return output.fail(kIoError,
                           "cannot write the recording " + hid::printableText(*options_.file));
    }
    if (unplugged_) {
        return output.fail(kIoError, "the device at " + hid::printableText(device_.row().path) +
                                         " was unplugged: the recording ends there");
    }
    // A timeout is an error only when --count was still waiting for reports; alone, --timeout is
    // an ordinary way to end.
    return timedOut && options_.count ? kWatchTimeout : kSuccess;
}

}  // namespace ctl
