#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/hid/devices/device_scan.h"
#include "platform/hid/devices/hid_device.h"
#include "platform/hid/hid_backend.h"
#include "platform/hid/main_loop/main_thread.h"
#include "platform/hid/main_loop/main_thread_link.h"
#include "platform/hid/threads/job_thread.h"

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

// Lists the system's HID devices, follows plug and unplug, claims and releases devices and
// reads the input reports of claimed ones on a thread per device. Every member runs on the
// main thread and every handler is called there; the main thread never waits for a device:
// a scanning thread lists and identifies devices and the devices' own threads do their I/O.
class TJvHidDeviceController {
public:
    // Starts the start-up scan when `backend` (not null) has HID services; its result raises
    // OnDeviceChange from the main loop, whatever it found. `backend` is shared with the
    // device layer's threads, which keep it while the system holds one of them in a call;
    // `mainThread` must outlive the controller. Main thread. Never waits for a device. Never
    // fails: without HID services the list stays empty.
    TJvHidDeviceController(std::shared_ptr<HidBackend> backend, MainThread& mainThread);
    TJvHidDeviceController(const TJvHidDeviceController&) = delete;
    TJvHidDeviceController& operator=(const TJvHidDeviceController&) = delete;
    // Releases every claimed device (stopping its reading) and drops the list; nothing reaches
    // the main thread from the device layer after it. Main thread. Waits at most waits::kStop
    // in all; a thread the system still holds ends on its own, with the backend and its
    // channels, once the system returns. Never fails.
    ~TJvHidDeviceController();

    // The handlers, each called on the main thread; see their types.
    TJvHidEnumerateEvent OnEnumerate;
    TJvHidNotifyEvent OnDeviceChange;
    TJvHidDataEvent OnDeviceData;
    TJvHidDataErrorEvent OnDeviceDataError;

    // Milliseconds a reading thread waits before it looks whether it must stop, for the
    // claims made after the change. Main thread. No I/O, never waits. Values outside 10..10000
    // are ignored.
    int DevThreadSleepTime() const { return devThreadSleepTime_; }
    void SetDevThreadSleepTime(int milliseconds);

    // Visits the attached entries in list order, calling OnEnumerate(device, index) until it
    // returns false, and returns the number of entries visited; the end of a visit stops what
    // the handler started on an unclaimed device. Main thread. No I/O of its own; waits at
    // most waits::kStop per visit for those threads. Never fails.
    int EnumerateDevices();

    // Claims the entry at `Idx` into `HidDev`; where OnDeviceData is set, the device's reading
    // thread starts, opens its channel and reads (it ends quietly if the device does not
    // open). Main thread. Never waits. False (HidDev none) when Idx is out of range or the
    // entry is claimed already.
    bool ClaimDeviceAt(int Idx, TJvHidDevice*& HidDev);

    // Ends the claim on `HidDev` and destroys the object: stops its reading (running any
    // delivery that waits for the main thread), has its threads close their channels, writes
    // nothing. A still attached device gets a fresh unclaimed object in the same place of the
    // list. Main thread. Waits at most waits::kStop in all; a thread the system still holds
    // ends on its own once the system returns. Does nothing for a device that is not claimed
    // here; never throws: what a handler run meanwhile throws is rethrown from a call queued
    // on the main thread.
    void ReleaseDevice(TJvHidDevice* HidDev);

    // The list's length and its entry at `Idx`, for tools and tests. Main thread. No I/O,
    // never waits. DeviceAt gives nullptr out of range.
    int Count() const { return static_cast<int>(devices_.size()); }
    TJvHidDevice* DeviceAt(int Idx) const;

    // True while a scan is on the scanning thread or its result waits for the main loop. Main
    // thread. No I/O, never waits. Never fails.
    bool ScanPending() const { return scanPending_; }

    // Reports that were read but reached no handler because their device was released while
    // their batch was handed out (a handler releasing its own device drops the reports read
    // after it), for tests and benchmarks. Main thread. No I/O, never waits. Never fails.
    std::uint64_t DroppedReports() const { return *droppedReports_; }

private:
    friend class TJvHidDevice;

    // Starts a scan, or asks for another after the one in progress.
    void rescan();
    void applyScan(const DeviceScan& scan);
    int indexOf(const TJvHidDevice* device) const;

    std::shared_ptr<HidBackend> backend_;
    MainThread& mainThread_;
    // The device layer's threads post through it; closed first at the controller's end.
    std::shared_ptr<MainThreadLink> link_;
    int devThreadSleepTime_ = 100;
    bool rescanning_ = false;     // a scan result and its handlers are being applied
    bool scanPending_ = false;    // a scan is under way
    bool scanAgain_ = false;      // a change came while it was
    bool startUpPending_ = true;  // the first result raises OnDeviceChange in any case
    std::vector<std::unique_ptr<TJvHidDevice>> devices_;
    std::unique_ptr<JobThread> scanner_;
    std::unique_ptr<Subscription> changeWatch_;
    // Shared with the reading threads, whose last batch may end after the controller.
    std::shared_ptr<std::uint64_t> droppedReports_ = std::make_shared<std::uint64_t>(0);
};

}  // namespace hid
