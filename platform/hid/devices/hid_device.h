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
// thread. Opens, closes, writes and string requests run on the device's own threads (a query
// worker, a writing thread, a reading thread); the synchronous calls wait for them within a
// bound from device_waits.h, every other member returns at once. String and descriptor reads
// reach the device only while it is attached and claimed or being visited: elsewhere "the
// device may not be asked".
class TJvHidDevice {
public:
    TJvHidDevice(const TJvHidDevice&) = delete;
    TJvHidDevice& operator=(const TJvHidDevice&) = delete;
    // Stops the device's threads as a release does. Main thread. Waits at most waits::kStop in
    // all; a thread the system still holds ends on its own. Never fails.
    ~TJvHidDevice();

    // The identity the scan that listed the device read. Main thread. No I/O, never waits.
    // Never fails.
    const DeviceAttributes& Attributes() const { return attributes_; }
    std::uint16_t VendorID() const { return attributes_.VendorID; }
    std::uint16_t ProductID() const { return attributes_.ProductID; }
    const DeviceCaps& Caps() const { return caps_; }
    const std::string& DevicePath() const { return listed_.path; }
    const std::string& InstanceId() const { return listed_.instanceId; }

    // True from the making of the object until a rescan finds the device gone. Main thread.
    // No I/O, never waits. Never fails.
    bool Attached() const { return attached_; }

    // True once ClaimDeviceAt has claimed this object (a release destroys it). Main thread. No
    // I/O, never waits. Never fails.
    bool IsClaimed() const { return claimed_; }

    // True once the claimed device's reading thread has opened its channel: every report the
    // device sends from then on reaches OnDeviceData. Main thread. No I/O, never waits. False
    // before, where the claim started no reading (no OnDeviceData, no input reports) or the
    // channel did not open.
    bool ReadingBegun() const;

    // When the reading thread took the report or error that OnDeviceData or OnDeviceDataError
    // is handling for this device from the system, which may be a while before the handler
    // runs. Main thread, inside those handlers. No I/O, never waits. Never fails.
    std::chrono::steady_clock::time_point ReportTakenAt() const { return reportTakenAt_; }

    // Whether the latest open for reading and writing (the scan's, or one a synchronous call
    // made) was refused because the user lacks the rights to DevicePath(). Main thread. No I/O,
    // never waits. False when it opened or failed for another reason.
    bool AccessDenied() const { return accessDenied_; }

    // Writes `count` bytes of `buffer` (report-ID byte first) as one output report, on the
    // query worker, opening its channel there on demand. Main thread. Waits at most
    // waits::kWrite (the write then goes on alone). False, with `written` 0, when the device is
    // gone, cannot be opened for writing, the system refuses, or the bound runs out.
    bool WriteReport(const void* buffer, std::uint32_t count, std::uint32_t& written);

    // Queues `count` bytes of `buffer` (report ID first) on the device's writing thread, which
    // opens a channel of its own on first use. A report of the same ID still waiting behind
    // the write in progress is dropped for the new one (each report carries the whole state of
    // its ID), so reports reach the device in the order they were queued in. Main thread.
    // Never waits; a release lets the writing finish for at most waits::kStop and writes
    // nothing after. False, with nothing queued, when the device is gone, its latest open for
    // reading and writing was refused, or `count` is 0; whether the system then takes a queued
    // report is not reported.
    bool WriteReportQueued(const void* buffer, std::uint32_t count);

    // Whether the device opens for reading and writing, as a claim's reading needs it, asked on
    // the query worker (whose channel the later calls then use). Main thread. Waits at most
    // waits::kQuery (an open waits while the system holds it). False where the device is gone,
    // the open is refused, or the bound runs out.
    bool OpensForReports();

    // Asks the device for its current input report with ID `reportId` (0x00 for a device
    // without numbered reports), on the query worker: the report, report-ID byte first,
    // Caps().InputReportByteLength bytes at most. Main thread. Waits at most waits::kQuery.
    // Empty where the device is gone, cannot be opened, does not answer, or the bound runs out.
    std::vector<std::uint8_t> ReadInputReport(std::uint8_t reportId);

    // The USB manufacturer, product and serial number strings as UTF-16, read on the query
    // worker. A non-empty result is kept and served again without asking the device; a serial
    // number that repeats the language-ID list is rejected. Main thread. Waits at most
    // waits::kQuery, unless the text is kept already. Empty text (or what an earlier read
    // kept) where the device may not be asked, the request fails, or the bound runs out.
    std::u16string ReadVendorString();
    std::u16string ReadProductString();
    std::u16string ReadSerialString();

    // The string descriptor `index` as narrow text (Windows-1252), read on the query worker;
    // nothing is kept. Main thread. Waits at most waits::kQuery. Empty text where the device
    // may not be asked, the request fails, the bound runs out, or `index` is 0 (no request).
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

    // Reads the string `request` names on the query worker, for a caller that must tell a
    // failed read from empty text; a serial number is checked as ReadSerialString checks it (a
    // rejected one is empty text), and nothing is kept. Main thread. Waits at most `bound`; a
    // read left without an answer keeps the worker, so the reads after it wait behind it.
    // Refused where the device may not be asked; otherwise the outcome says what failed.
    StringAnswer AskString(StringRequest request, std::chrono::milliseconds bound);

    // The same reads without waiting: `done` later gets the text on the main thread, as the
    // synchronous read would have given it (kept text in a posted call, empty text for a failed
    // request), in the order the reads were asked for. Main thread. Never waits. `done` is
    // never called after the object's release or the controller's end, nor for a read a
    // visit's end has cut off.
    void ReadVendorStringLater(TJvHidStringEvent done);
    void ReadProductStringLater(TJvHidStringEvent done);
    void ReadSerialStringLater(TJvHidStringEvent done);
    void ReadIndexedStringLater(std::uint8_t index, TJvHidNarrowStringEvent done);

    // The device's report descriptor as the system holds it, read on the query worker. Main
    // thread. Waits at most waits::kQuery. Empty where the system gives none, the device may
    // not be asked, or the bound runs out.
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
