#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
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

// One open handle on one device. Its calls come from one thread of the device layer at a time
// (the channel's thread below), never from the main thread; wake() alone may come from any
// thread. Destroying a channel closes it, on the channel's thread, and waits as long as the
// system's close does (see the backend).
class HidChannel {
public:
    virtual ~HidChannel() = default;

    // Reads the device's HID attributes into `out`. Channel's thread. Asks the system only,
    // never waits for the device. False when they cannot be read.
    virtual bool readAttributes(DeviceAttributes& out) = 0;

    // Reads the device's report lengths into `out`. Channel's thread. Asks the system only,
    // never waits for the device. False when they cannot be read.
    virtual bool readCaps(DeviceCaps& out) = 0;

    // Takes one whole input report into `buffer`, report-ID byte first (0x00 for a device
    // without numbered reports), cut to the buffer's size. Channel's thread. Waits at most
    // `slice`: TimedOut when no report came, Woken after wake(). Failed, with the system's code
    // in `error`, when the device is gone or the read cannot be started.
    virtual ReadResult readReport(std::span<std::uint8_t> buffer,
                                  std::chrono::milliseconds slice) = 0;

    // Takes one whole input report that the system already holds, as readReport does.
    // Channel's thread, between its readReport calls. Never waits: TimedOut when none is
    // queued, Woken when a wake came first. Failed as readReport.
    virtual ReadResult takeQueuedReport(std::span<std::uint8_t> buffer) {
        return readReport(buffer, std::chrono::milliseconds(0));
    }

    // How many input reports the system keeps for this handle while nobody reads; it drops
    // the ones after. Any thread. Never waits. Never fails; 32 unless the backend says more.
    virtual std::size_t queuedReportCapacity() const { return 32; }

    // Makes a readReport in progress, or else the next one, return Woken at once. Any thread,
    // at any time. Never waits. Never fails.
    virtual void wake() = 0;

    // Hands `report` (report-ID byte first) to the system as one output report, unchanged
    // but for zeros after a report shorter than the system takes (Windows: the longest);
    // `written` then holds the count the system reports. Channel's thread. Waits until the
    // device takes it, at most as long as the system lets a write wait (see the backend). False
    // when the system refuses it, the device is gone or the write was given up.
    virtual bool writeReport(std::span<const std::uint8_t> report, std::uint32_t& written) = 0;

    // Makes one string request into `buffer`, which the caller has prepared: UTF-16 code units,
    // NUL-terminated only where the text is shorter than the buffer. Channel's thread. Waits for
    // the device at most the system's bound on such a request (see the backend). Refused where
    // the device or the system says no or the device names no such string; NoAnswer where the
    // system gave a silent device up.
    virtual StringStatus readString(StringRequest request, std::span<char16_t> buffer) = 0;

    // Asks the device, by a control request (GET_REPORT), for its current report of `kind`
    // (Input or Feature) with the ID in buffer[0] (0x00 for a device without numbered reports)
    // and copies it into `buffer`, report-ID byte first; `bytes` is its length. Channel's
    // thread. Waits for the device at most the system's bound on a control request (see the
    // backend). Unsupported where the system cannot ask (the default) or for Output.
    virtual ReportRequestStatus getReport(ReportKind kind, std::span<std::uint8_t> buffer,
                                          std::size_t& bytes) {
        static_cast<void>(kind);
        static_cast<void>(buffer);
        bytes = 0;
        return ReportRequestStatus::Unsupported;
    }

    // Sends `report` (report-ID byte first, 0x00 for a device without numbered reports) by a
    // control request (SET_REPORT) as a report of `kind`: Feature (output reports go through
    // writeReport). Channel's thread. Waits as getReport does. Unsupported where the system
    // cannot (the default) or for another kind.
    virtual ReportRequestStatus setReport(ReportKind kind, std::span<const std::uint8_t> report) {
        static_cast<void>(kind);
        static_cast<void>(report);
        return ReportRequestStatus::Unsupported;
    }

    // getReport for an input report: false unless the device answered.
    bool readInputReport(std::span<std::uint8_t> buffer, std::size_t& bytes) {
        return getReport(ReportKind::Input, buffer, bytes) == ReportRequestStatus::Done;
    }

    // Copies the device's report descriptor, as the system holds it, into `out`. Channel's
    // thread. Asks the system only, never waits for the device. False where the system gives
    // none (the default) or it cannot be read.
    virtual bool readReportDescriptor(std::vector<std::uint8_t>& out) {
        static_cast<void>(out);
        return false;
    }

    // Whether readReportDescriptor gives a descriptor rebuilt from the system's parsed form
    // (the same reports and bits, items perhaps in another order) rather than the device's
    // own. Any thread. Never waits. Never fails; false unless the backend says so.
    virtual bool reportDescriptorRebuilt() const { return false; }

    // Copies the device's name, physical path and bus, as the system holds them, into `out`.
    // Channel's thread. Asks the system only, never waits for the device. False where the
    // system gives none (the default), on a query-only channel or when they cannot be read.
    virtual bool readSystemNames(SystemNames& out) {
        static_cast<void>(out);
        return false;
    }
};

// Opens a channel for reading and writing on one device; nullptr when it gives none. It shares
// the backend, so a thread left in an open keeps the backend until it ends.
using ChannelOpener = std::function<std::unique_ptr<HidChannel>()>;

// The operating system's HID services. Thread-safe: the controller's scanning thread and the
// devices' threads call it; the main thread only watches device changes. The controller shares
// it with the threads it may leave in a system call, so the last of them may destroy it.
class HidBackend {
public:
    virtual ~HidBackend() = default;

    // Whether the system has HID services at all. Any thread. Never waits for a device.
    // Never fails: false where there are none.
    virtual bool servicesPresent() const = 0;

    // Lists the present devices in the system's order. Any thread. Never waits for a device.
    // Empty on failure.
    virtual std::vector<ListedDevice> listDevices() = 0;

    // Opens a channel on `device` in `mode`. Any thread of the device layer, never the main
    // thread. Waits as long as the system's open does (see the backend). nullptr when the
    // system refuses or the device is gone, with `refusal` saying which (None when a channel
    // is given).
    virtual std::unique_ptr<HidChannel> open(const ListedDevice& device, OpenMode mode,
                                             OpenRefusal& refusal) = 0;

    // The same, for callers that do not ask why.
    std::unique_ptr<HidChannel> open(const ListedDevice& device, OpenMode mode) {
        OpenRefusal refusal = OpenRefusal::None;
        return open(device, mode, refusal);
    }

    // What the system tells of `device` without reading or writing its reports. Any thread.
    // Waits for the device only where the system asks it for its strings (see the backend).
    // nullopt where the device is gone or the system tells nothing (the default).
    virtual std::optional<DeviceDetails> describeDevice(const ListedDevice& device) {
        static_cast<void>(device);
        return std::nullopt;
    }

    // Follows the system's device changes: `broadcast` runs on the main thread once for every
    // change (a burst of them may become one broadcast) until the returned subscription is
    // destroyed. Main thread. Never waits. nullptr when changes cannot be followed.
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

// Makes the HID services of the system this build is for; defined by the system's backend
// library, zephan_hid_system. Where the system refuses opens for lack of rights, `hint` tells
// the user how to mend that. Main thread, before the controller. Never waits for a device.
// Never fails: without HID services the backend's servicesPresent() is false.
std::unique_ptr<HidBackend> makeSystemBackend(AccessHint hint);

}  // namespace hid
