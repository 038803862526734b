#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/hid/devices/device_waits.h"
#include "platform/hid/hid_backend.h"
#include "platform/hid/hid_types.h"

namespace hid {

class TJvHidDeviceController;
class JobThread;
class QueryChannels;
class ReadingThread;
class WritingThread;

// Gives a string read's text on the main thread; see TJvHidDevice::ReadVendorStringLater.
using TJvHidStringEvent = std::function<void(const std::u16string& Text)>;
using TJvHidNarrowStringEvent = std::function<void(const std::string& Text)>;

// One HID device of the controller's list. Objects belong to the controller; their owner ends
// a claim with TJvHidDeviceController::ReleaseDevice. Every member is called on the main
// thread, which never waits for the device itself: opens, closes, writes and string requests
// run on the device's own threads (a query worker, a writing thread, a reading thread).
class TJvHidDevice {
public:
    TJvHidDevice(const TJvHidDevice&) = delete;
    TJvHidDevice& operator=(const TJvHidDevice&) = delete;
    // Stops the device's threads as a release does; waits at most waits::kStop.
    ~TJvHidDevice();

    // Identity from the scan that listed the device; no I/O, never fails, never waits.
    const DeviceAttributes& Attributes() const { return attributes_; }
    std::uint16_t VendorID() const { return attributes_.VendorID; }
    std::uint16_t ProductID() const { return attributes_.ProductID; }
    const DeviceCaps& Caps() const { return caps_; }
    const std::string& DevicePath() const { return listed_.path; }
    const std::string& InstanceId() const { return listed_.instanceId; }

    // True from the making of the object until a rescan finds the device gone.
    bool Attached() const { return attached_; }
    bool IsClaimed() const { return claimed_; }

    // True once the claimed device's reading thread has opened its channel: every report the
    // device sends from then on reaches OnDeviceData. False before, where the claim started no
    // reading (no OnDeviceData, no input reports) or the channel did not open. No I/O, never
    // waits.
    bool ReadingBegun() const;

    // Inside OnDeviceData or OnDeviceDataError for this device: when its reading thread took
    // that report or error from the system, which may be a while before the handler runs
    // (reports go over in batches). Main thread; no I/O.
    std::chrono::steady_clock::time_point ReportTakenAt() const { return reportTakenAt_; }

    // True when the latest attempt to open the device for reading and writing was refused
    // because the user lacks the rights to DevicePath(); false when it opened or failed for
    // another reason. The scan that lists a device makes such an attempt, and so do the
    // synchronous writes and string reads when they open a channel. No I/O, never waits.
    bool AccessDenied() const { return accessDenied_; }

    // Writes `count` bytes of `buffer` (report-ID byte first) as one output report on the
    // device's query worker, opening its channel there on demand, and waits for the result at
    // most waits::kWrite. False, with `written` 0, when the device is gone, cannot be opened
    // for writing, the system refuses, or the bound runs out (the write then goes on alone).
    bool WriteReport(const void* buffer, std::uint32_t count, std::uint32_t& written);

    // Hands `count` bytes of `buffer` (report ID first) to the device's writing thread and
    // returns at once; that thread opens a channel of its own on first use. A report of the
    // same ID still waiting behind the write in progress is dropped for the new one (each
    // report carries the whole state of its ID), so reports reach the device in the order
    // they were queued in whenever it takes them one by one. True when the report was queued;
    // whether the system then takes it is not reported. False, with nothing queued, when the
    // device is gone, its latest open for reading and writing was refused, or `count` is 0.
    // The release lets the writing finish for at most waits::kStop and writes nothing after.
    bool WriteReportQueued(const void* buffer, std::uint32_t count);

    // Whether the device opens for reading and writing, as a claim's reading needs it, asked on
    // the query worker (whose channel the later queries then use). False where the device is
    // gone, the open is refused, or it has not returned within waits::kQuery (an open waits
    // while another program's write to any hidraw node is stuck).
    bool OpensForReports();

    // Asks the device for its current input report with ID `reportId` (0x00 for a device
    // without numbered reports), on the query worker. The report, report-ID byte first,
    // Caps().InputReportByteLength bytes at most; empty where the device is gone, cannot be
    // opened or does not answer. Waits at most waits::kQuery.
    std::vector<std::uint8_t> ReadInputReport(std::uint8_t reportId);

    // The USB manufacturer, product and serial number strings as UTF-16, or empty text, read
    // on the query worker; waits at most waits::kQuery, then gives what is stored (empty text
    // unless an earlier read succeeded). A non-empty result is kept and served again without
    // asking the device; a serial number that repeats the language-ID list is rejected.
    std::u16string ReadVendorString();
    std::u16string ReadProductString();
    std::u16string ReadSerialString();

    // The string descriptor `index` as narrow text (Windows-1252), or empty text on failure or
    // after waits::kQuery; index 0 gives empty text without a request. Nothing is kept.
    std::string ReadIndexedString(std::uint8_t index);

    // What one string read gave: the text; a refusal (the device or the system said no, or
    // the device could not be opened); no answer before the system gave the request up
    // (GivenUp: the worker is free again); or no answer within the bound (NoAnswer: the request
    // still holds the worker).
    struct StringAnswer {
        enum class Outcome { Text, Refused, GivenUp, NoAnswer };
        Outcome outcome = Outcome::NoAnswer;
        std::u16string text;
    };

    // Reads the string `request` names on the query worker and waits at most `bound`, for a
    // caller that must tell a failed read from empty text. The serial number is checked
    // against the language list as ReadSerialString checks it: one the check rejects is
    // empty text. Nothing is stored. Refused where the device may not be asked. A read left without
    // an answer keeps the worker, so the reads after it wait behind it.
    StringAnswer AskString(StringRequest request, std::chrono::milliseconds bound);

    // The same reads without waiting: each returns at once and `done` later gets the text on
    // the main thread, as the synchronous read would have given it (stored text at once in a
    // posted call, empty text for a failed request), in the order the reads were asked for.
    // `done` is never called after the object's release or the controller's end, nor for a
    // read a visit's end has cut off.
    void ReadVendorStringLater(TJvHidStringEvent done);
    void ReadProductStringLater(TJvHidStringEvent done);
    void ReadSerialStringLater(TJvHidStringEvent done);
    void ReadIndexedStringLater(std::uint8_t index, TJvHidNarrowStringEvent done);

    // The device's report descriptor as the system holds it, read on the query worker; empty
    // where the system gives none (Windows), the device may not be asked, or after
    // waits::kQuery.
    std::vector<std::uint8_t> ReadReportDescriptor();

private:
    friend class TJvHidDeviceController;

    TJvHidDevice(TJvHidDeviceController& controller, ListedDevice listed,
                 DeviceAttributes attributes, DeviceCaps caps, bool accessDenied,
                 bool readWriteRefused);

    // String reads reach the device only while it is attached and claimed or being visited.
    bool mayQuery() const;
    // The query worker and the channels its calls share, started on demand.
    JobThread& queries();
    std::shared_ptr<QueryChannels> queryChannels();
    // Opens a channel for reading and writing, on whichever thread calls it.
    ChannelOpener readWriteOpener() const;
    // An outcome of an open on one of the device's threads, applied on the main thread.
    void noteOpen(std::optional<OpenRefusal> refusal);
    // Every synchronous call's one way to the device: runs `job` with the query channels on
    // the query worker, waits at most `bound` for its result and notes how an open the job
    // made went. Nothing when the bound ran out (the job still runs; its result goes nowhere).
    template <class Job>
    auto queryWaiting(Job job, std::chrono::milliseconds bound)
        -> std::optional<std::invoke_result_t<const Job&, QueryChannels&>>;
    // The same without waiting: queues `job` behind the worker's others; its result reaches
    // `apply` on the main thread, after the open it made was noted, unless this object is gone
    // by then.
    template <class Result>
    void queryLater(std::function<Result(QueryChannels&)> job,
                    std::function<void(TJvHidDevice&, const Result&)> apply);
    // Posts `answer` to the main thread behind the answers still to come from the worker; it
    // runs unless this object is gone by then.
    void answerInOrder(std::function<void()> answer);
    void readStoredStringLater(std::u16string TJvHidDevice::*stored, StringKind kind,
                               TJvHidStringEvent done);
    std::u16string readStoredString(std::u16string TJvHidDevice::*stored, StringKind kind);

    void startReading();
    // Returns what a delivery run during the stop threw.
    std::exception_ptr stopReading(const waits::StopDeadline& deadline = {});
    // Stops the query worker and the writing (each bounded); their threads close their own
    // channels, or leave them to a call the system still holds.
    void closeChannels(const waits::StopDeadline& deadline = {});
    void markUnplugged();

    TJvHidDeviceController& controller_;
    ListedDevice listed_;
    DeviceAttributes attributes_;
    DeviceCaps caps_;
    bool attached_ = true;
    bool claimed_ = false;
    bool beingVisited_ = false;
    bool releasing_ = false;
    bool accessDenied_ = false;
    bool readWriteRefused_ = false;
    std::chrono::steady_clock::time_point reportTakenAt_{};

    std::shared_ptr<QueryChannels> queryChannels_;
    std::unique_ptr<JobThread> queries_;
    std::unique_ptr<ReadingThread> reading_;
    std::unique_ptr<WritingThread> writing_;
    // Lets posted results see whether this object still exists.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);

    std::u16string vendorName_;
    std::u16string productName_;
    std::u16string serialNumber_;
};

}  // namespace hid
