#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "platform/hid/hid_backend.h"
#include "platform/hid/hid_types.h"

namespace hid {

class TJvHidDeviceController;
class ReadingThread;
class WritingThread;

// One HID device of the controller's list. Objects belong to the controller; their owner ends
// a claim with TJvHidDeviceController::ReleaseDevice. Every member runs on the main thread.
class TJvHidDevice {
public:
    TJvHidDevice(const TJvHidDevice&) = delete;
    TJvHidDevice& operator=(const TJvHidDevice&) = delete;
    ~TJvHidDevice();

    // Read once when the object was made; no I/O.
    const DeviceAttributes& Attributes() const { return attributes_; }
    std::uint16_t VendorID() const { return attributes_.VendorID; }
    std::uint16_t ProductID() const { return attributes_.ProductID; }
    const DeviceCaps& Caps() const { return caps_; }
    const std::string& DevicePath() const { return listed_.path; }
    const std::string& InstanceId() const { return listed_.instanceId; }

    // True from the making of the object until a rescan finds the device gone.
    bool Attached() const { return attached_; }
    bool IsClaimed() const { return claimed_; }

    // True when the latest attempt to open the device for reading and writing was refused
    // because the user lacks the rights to DevicePath(); false when it opened or failed for
    // another reason. The rescan that lists a device makes such an attempt, and so do the
    // claim (to read), the writes and the string reads when they open a channel.
    bool AccessDenied() const { return accessDenied_; }

    // Hands `count` bytes of `buffer` (report-ID byte first) to the system as one output
    // report, synchronously, on a channel of its own opened on demand. False when the device
    // is gone, cannot be opened for writing or the system refuses; `written` then is 0.
    bool WriteReport(const void* buffer, std::uint32_t count, std::uint32_t& written);

    // Hands `count` bytes of `buffer` (report ID first) to the device's writing thread and
    // returns at once, for callers on a thread that must never wait on the device. The thread
    // writes one report at a time on a channel of its own, opened here on demand; a report of
    // the same ID still waiting behind the write in progress is dropped for the new one
    // (each report carries the whole state of its ID), so reports reach the device in the
    // order they were queued in whenever it takes them one by one. True when the report was
    // queued; whether the system then takes it is not reported. False, with nothing queued,
    // when the device is gone, cannot be opened for writing or `count` is 0. The release
    // waits for the writing a bounded time (WritingThread::kStopWait) and writes nothing after.
    bool WriteReportQueued(const void* buffer, std::uint32_t count);

    // Asks the device for its current input report with ID `reportId` (0x00 for a device
    // without numbered reports), synchronously on the channel WriteReport uses. Main thread.
    // The report, report-ID byte first, Caps().InputReportByteLength bytes at most; empty
    // where the device is gone, cannot be opened or does not answer. Waits at most the
    // system's bound for a control request (HidChannel::readInputReport).
    std::vector<std::uint8_t> ReadInputReport(std::uint8_t reportId);

    // The USB manufacturer, product and serial number strings as UTF-16, or empty text. A
    // non-empty result is kept and served again without asking the device. Never throws.
    std::u16string ReadVendorString();
    std::u16string ReadProductString();
    std::u16string ReadSerialString();

    // The string descriptor `index` as narrow text (Windows-1252), or empty text; index 0
    // gives empty text without a request. Nothing is kept. Never throws.
    std::string ReadIndexedString(std::uint8_t index);

    // The device's report descriptor as the system holds it, or empty where the system gives
    // none (Windows) or the device may not be asked. Never throws.
    std::vector<std::uint8_t> ReadReportDescriptor();

private:
    friend class TJvHidDeviceController;

    TJvHidDevice(TJvHidDeviceController& controller, ListedDevice listed,
                 DeviceAttributes attributes, DeviceCaps caps, bool accessDenied);

    // String reads reach the device only while it is attached and claimed or being visited.
    bool mayQuery() const;
    // The channel for attribute and string queries, opened read/write or else query-only.
    HidChannel* queryChannel();
    // Opens a channel for reading and writing and notes whether access was denied.
    std::unique_ptr<HidChannel> openForReports();
    bool readStoredString(std::u16string& stored, StringKind kind);
    bool readIntoBuffer(StringRequest request, std::u16string& text);

    void startReading();
    // Returns what a delivery run during the stop threw. The reading channel stays open until
    // closeChannels().
    std::exception_ptr stopReading();
    // Stops the writing (bounded) and closes every channel, or leaves them to a write the
    // system still holds.
    void closeChannels();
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

    std::unique_ptr<HidChannel> queryChannel_;
    std::unique_ptr<HidChannel> writeChannel_;
    std::unique_ptr<HidChannel> stoppedReadChannel_;
    std::unique_ptr<ReadingThread> reading_;
    std::unique_ptr<WritingThread> writing_;

    std::u16string vendorName_;
    std::u16string productName_;
    std::u16string serialNumber_;
};

}  // namespace hid
