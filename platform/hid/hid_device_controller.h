#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/hid/hid_backend.h"
#include "platform/hid/hid_device.h"
#include "platform/hid/main_thread.h"

namespace hid {

// Called for each visited device; true asks for the next one.
using TJvHidEnumerateEvent = std::function<bool(TJvHidDevice* HidDev, int Idx)>;
// One input report: ReportID is its first byte, Data the bytes after it, Size their count.
// Data is valid during the call only.
using TJvHidDataEvent = std::function<void(TJvHidDevice* HidDev, std::uint8_t ReportID,
                                           const std::uint8_t* Data, std::uint16_t Size)>;
// A read that could not be started, with the system's error code.
using TJvHidDataErrorEvent = std::function<void(TJvHidDevice* HidDev, std::uint32_t Error)>;
using TJvHidNotifyEvent = std::function<void()>;

// Raised while a device is being taken into the list; the rescan catches it.
class EControllerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Lists the system's HID devices, follows plug and unplug, claims and releases devices and
// reads the input reports of claimed ones on a thread per device. Every member runs on the
// main thread; every handler is called there.
class TJvHidDeviceController {
public:
    // Schedules the start-up rescan on `mainThread` when `backend` has HID services. Both must
    // outlive the controller.
    TJvHidDeviceController(HidBackend& backend, MainThread& mainThread);
    TJvHidDeviceController(const TJvHidDeviceController&) = delete;
    TJvHidDeviceController& operator=(const TJvHidDeviceController&) = delete;
    // Releases every claimed device (stopping its reading) and drops the list.
    ~TJvHidDeviceController();

    TJvHidEnumerateEvent OnEnumerate;
    TJvHidNotifyEvent OnDeviceChange;
    TJvHidDataEvent OnDeviceData;
    TJvHidDataErrorEvent OnDeviceDataError;

    // Milliseconds a reading thread waits before it looks whether it must stop; values
    // outside 10..10000 are ignored.
    int DevThreadSleepTime() const { return devThreadSleepTime_; }
    void SetDevThreadSleepTime(int milliseconds);

    // Visits the attached entries in list order, calling OnEnumerate(device, index) until it
    // returns false. Returns the number of entries visited.
    int EnumerateDevices();

    // Claims the entry at `Idx`. False (HidDev none) when Idx is out of range or the entry is
    // claimed already. Starts the device's reading when OnDeviceData is set and the device
    // opens for reading and writing.
    bool ClaimDeviceAt(int Idx, TJvHidDevice*& HidDev);

    // Ends the claim on `HidDev` and destroys the object: stops its reading (running any
    // delivery that waits for the main thread), closes its channels, writes nothing. A still
    // attached device gets a fresh unclaimed object in the same place of the list. Never
    // throws: what a handler run meanwhile throws is rethrown from a call queued on the main
    // thread.
    void ReleaseDevice(TJvHidDevice* HidDev);

    // The list, for tools and tests.
    int Count() const { return static_cast<int>(devices_.size()); }
    TJvHidDevice* DeviceAt(int Idx) const;

    // Reports that were read but reached no handler because their device was released while
    // their batch was handed out (a handler releasing its own device drops the reports read
    // after it). For tests and benchmarks.
    std::uint64_t DroppedReports() const { return *droppedReports_; }

private:
    friend class TJvHidDevice;
    friend class ReadingThread;

    void rescan(bool startUp);
    std::unique_ptr<TJvHidDevice> makeDevice(const ListedDevice& listed);
    int indexOf(const TJvHidDevice* device) const;

    HidBackend& backend_;
    MainThread& mainThread_;
    int devThreadSleepTime_ = 100;
    bool rescanning_ = false;
    std::vector<std::unique_ptr<TJvHidDevice>> devices_;
    std::unique_ptr<Subscription> changeWatch_;
    // Lets queued calls see whether the controller still exists.
    std::shared_ptr<bool> alive_;
    // Shared with the reading threads, whose last batch may end after the controller.
    std::shared_ptr<std::uint64_t> droppedReports_ = std::make_shared<std::uint64_t>(0);
};

}  // namespace hid
