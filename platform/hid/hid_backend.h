#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/hid/hid_types.h"
#include "platform/hid/main_loop/main_thread.h"

namespace hid {

// One present device of the HID interface class, as the system lists it.
struct ListedDevice {
    // Equal for the same device instance and different on every plug, even where the system
    // reuses the path.
    std::string instanceId;
    // What open() takes and what users see (/dev/hidraw3, \\?\hid#...).
    std::string path;
};

enum class ReadStatus {
    Completed,  // `bytes` bytes of one input report, report-ID byte first
    TimedOut,   // the slice ran out with no report
    Woken,      // wake() was called
    Failed,     // the read could not be started or the device is gone; `error` holds the code
};

// How a string request ended.
enum class StringStatus {
    Answered,  // the buffer holds the string
    Refused,   // the device or the system said no, or the device names no such string
    NoAnswer,  // the device did not answer before the system gave the request up
};

struct ReadResult {
    ReadStatus status = ReadStatus::Failed;
    std::size_t bytes = 0;
    std::uint32_t error = 0;
};

// One open handle on one device. Calls come from one thread at a time, a thread of the device
// layer and never the main thread, except wake(), which any thread may call at any time.
// Destroying a channel closes it; on Linux that waits while any write on a hidraw node is held
// by the kernel (up to 5 s).
class HidChannel {
public:
    virtual ~HidChannel() = default;

    // The device's HID attributes; false when they cannot be read. Asks the system only.
    virtual bool readAttributes(DeviceAttributes& out) = 0;

    // The device's report lengths; false when they cannot be read. Asks the system only.
    virtual bool readCaps(DeviceCaps& out) = 0;

    // Waits at most `slice` for one whole input report and copies it into `buffer`, the
    // report-ID byte first (0x00 for a device without numbered reports). A report longer than
    // the buffer is cut to the buffer's size. Failed when the device is gone; never waits
    // past `slice`.
    virtual ReadResult readReport(std::span<std::uint8_t> buffer,
                                  std::chrono::milliseconds slice) = 0;

    // Takes one whole input report that the system already holds, as readReport does, but
    // never waits: TimedOut when none is queued, Woken when a wake came first, Failed as
    // readReport. Called from the thread that reads, between its readReport calls.
    virtual ReadResult takeQueuedReport(std::span<std::uint8_t> buffer) {
        return readReport(buffer, std::chrono::milliseconds(0));
    }

    // How many input reports the system keeps for this handle while nobody reads; more are
    // dropped. The reading thread takes at most this many into one batch: while the main
    // thread runs a batch's handlers, reading stops, and a batch no larger than the queue lets
    // the queue take what arrives meanwhile whenever the handlers keep up one report at a time.
    // The default is Windows' class driver's, which we never change.
    virtual std::size_t queuedReportCapacity() const { return 32; }

    // Any thread, never waits. Makes a readReport in progress, or else the next one, return
    // Woken at once.
    virtual void wake() = 0;

    // Hands `report` (report-ID byte first) to the system unchanged as one output report.
    // True when the system accepted it; `written` then holds the count it reports; false when
    // refused or gone. Waits until the device takes it: on Linux up to the kernel's 5 s, which
    // nothing interrupts; on Windows at most waits::kWrite, then cancelled.
    virtual bool writeReport(std::span<const std::uint8_t> report, std::uint32_t& written) = 0;

    // Makes one string request into `buffer` (which the caller has prepared) as the system's
    // HID string requests do: UTF-16 code units, NUL-terminated only where the text is
    // shorter than the buffer. Waits for the device: the Linux backend gives up a USB control
    // request after 1 s (NoAnswer); Windows' HID requests set their own bound, and their
    // failures are all Refused, as HID.dll does not tell a silent device apart.
    virtual StringStatus readString(StringRequest request, std::span<char16_t> buffer) = 0;

    // Asks the device for its current input report with the ID in buffer[0] (0x00 for a device
    // without numbered reports), as a control request, and copies it into `buffer`, report-ID
    // byte first; `bytes` is its length. Any thread the channel's calls come from. False where
    // the device does not answer, stalls or the system cannot ask (the default). Waits at most
    // the system's bound for a control request: usbhid's 5 s on Linux, kInputReportWait on
    // Windows.
    virtual bool readInputReport(std::span<std::uint8_t> buffer, std::size_t& bytes) {
        static_cast<void>(buffer);
        bytes = 0;
        return false;
    }

    // The device's report descriptor as the system holds it, into `out`. False where the system
    // gives none (Windows keeps only its parsed form) or it cannot be read. Asks the system only.
    virtual bool readReportDescriptor(std::vector<std::uint8_t>& out) {
        static_cast<void>(out);
        return false;
    }

    // Whether readReportDescriptor gives one rebuilt from the system's parsed form (the same
    // reports and bits, items perhaps in another order) rather than the device's own.
    virtual bool reportDescriptorRebuilt() const { return false; }

    // The device's name, physical path and bus as the system holds them, into `out`; does not
    // wait on the device. False where the system gives none (Windows), on a query-only channel
    // or when they cannot be read.
    virtual bool readSystemNames(SystemNames& out) {
        static_cast<void>(out);
        return false;
    }
};

// Opens a channel for reading and writing on one device; nullptr when it gives none. Made by a
// device object for its own threads, which open and close their channels themselves; it shares
// the backend, so a thread left in an open keeps the backend until it ends.
using ChannelOpener = std::function<std::unique_ptr<HidChannel>()>;

// The operating system's HID services. Thread-safe: the controller's scanning thread and the
// devices' threads call it; the main thread only watches device changes. The controller shares
// it with the threads it may leave in a system call, so the last of them may destroy it.
class HidBackend {
public:
    virtual ~HidBackend() = default;

    // False where the system has no HID services; the controller then lists nothing. Never
    // waits for a device.
    virtual bool servicesPresent() const = 0;

    // The present devices in the system's order; empty on failure. Never waits for a device.
    virtual std::vector<ListedDevice> listDevices() = 0;

    // Opens a channel on `device`; nullptr when the system refuses or the device is gone,
    // with `refusal` saying which (None when a channel is given). On Linux an open waits while
    // the kernel holds any hidraw write (up to 5 s).
    virtual std::unique_ptr<HidChannel> open(const ListedDevice& device, OpenMode mode,
                                             OpenRefusal& refusal) = 0;

    // The same, for callers that do not ask why.
    std::unique_ptr<HidChannel> open(const ListedDevice& device, OpenMode mode) {
        OpenRefusal refusal = OpenRefusal::None;
        return open(device, mode, refusal);
    }

    // Main thread, never waits. Starts delivering the system's device-change broadcasts:
    // `broadcast` runs on the main thread once for every change (a burst of events may become
    // one broadcast) until the subscription is destroyed. nullptr when changes cannot be
    // followed.
    virtual std::unique_ptr<Subscription> watchDeviceChanges(MainThread& mainThread,
                                                             std::function<void()> broadcast) = 0;
};

// What the system backend tells the user, on stderr, when a device is present but the system
// refuses to open it for reading and writing, and how to mend that. Only the devices that
// `concerns` picks are hinted about, each plug once: most HID devices are closed on purpose.
struct AccessHint {
    std::string program;  // starts the line, as in "dorlit-ctl: no permission to open ..."
    std::string device;   // what the device is to the user: "the Dorlit board"
    std::string remedy;   // what grants access
    std::function<bool(const DeviceAttributes&)> concerns;  // empty: no hint for any device
};

// The HID services of the system this build is for: hidraw and libudev on Linux, HID.dll and
// SetupAPI on Windows. Defined by the system's backend library, zephan_hid_system. Systems
// without refused opens (Windows) never give `hint`.
std::unique_ptr<HidBackend> makeSystemBackend(AccessHint hint);

}  // namespace hid
