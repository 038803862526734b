#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "platform/hid/hid_backend.h"
#include "platform/hid/windows/hid_api.h"
#include "platform/hid/windows/unique_handle.h"

namespace hid::windows {

// A channel on one HID device handle, opened for overlapped I/O. A read that a slice or a
// wake() interrupts stays pending on the device and is picked up by the next readReport, so
// no input report is lost between slices. A write the device does not take within waits::kWrite
// is cancelled and fails. The class driver queues 32 input reports per handle, the seam's
// default, which we never change.
class WindowsHidChannel final : public HidChannel {
public:
    // nullptr when its events cannot be made. `mode` is the handle's access: reads need
    // ReadWrite, writes WriteOnly too; a query-only handle fails both.
    static std::unique_ptr<WindowsHidChannel> make(std::shared_ptr<const HidApi> api,
                                                   UniqueHandle device, OpenMode mode);
    ~WindowsHidChannel() override;

    bool readAttributes(DeviceAttributes& out) override;
    bool readCaps(DeviceCaps& out) override;
    ReadResult readReport(std::span<std::uint8_t> buffer, std::chrono::milliseconds slice) override;
    // Starts the next overlapped read and takes it only when the system completed it at once;
    // otherwise it stays pending for readReport. Leaves a wake for readReport.
    ReadResult takeQueuedReport(std::span<std::uint8_t> buffer) override;
    void wake() override;
    bool writeReport(std::span<const std::uint8_t> report, std::uint32_t& written) override;
    // HID.dll's string requests set their own bound, and every failure is Refused: HID.dll
    // does not tell a silent device apart.
    StringStatus readString(StringRequest request, std::span<char16_t> buffer) override;
    // The class driver's report requests. A get's `buffer` and a set's `report` must be the
    // device's report length of that kind, as the class driver asks. Cancelled after
    // waits::kReportRequest: NoAnswer.
    ReportRequestStatus getReport(ReportKind kind, std::span<std::uint8_t> buffer,
                                  std::size_t& bytes) override;
    ReportRequestStatus setReport(ReportKind kind, std::span<const std::uint8_t> report) override;

    // Windows keeps no descriptor: one is rebuilt from what HID.dll's parser holds.
    bool readReportDescriptor(std::vector<std::uint8_t>& out) override;
    bool reportDescriptorRebuilt() const override { return true; }

private:
    WindowsHidChannel(std::shared_ptr<const HidApi> api, UniqueHandle device, OpenMode mode,
                      UniqueHandle wakeEvent, UniqueHandle readEvent, UniqueHandle writeEvent);

    // One report request, overlapped so that it can be cancelled after waits::kReportRequest;
    // `count` is what the system gave back.
    ReportRequestStatus reportRequest(DWORD code, void* in, DWORD inBytes, void* out,
                                      DWORD outBytes, DWORD& count);
    // The report length of `kind` the class driver asks buffers to have (0 where unknown),
    // read once per handle.
    std::size_t systemLength(ReportKind kind);
    ReadResult startRead(std::size_t callerBuffer);
    ReadResult finishRead(std::span<std::uint8_t> buffer);
    // Starts a read unless one is pending, then waits up to `timeout` ms for it to complete
    // or, with `wakeEnds`, for a wake.
    ReadResult awaitRead(std::span<std::uint8_t> buffer, bool wakeEnds, DWORD timeout);

    std::shared_ptr<const HidApi> api_;
    UniqueHandle device_;
    OpenMode mode_;
    UniqueHandle wakeEvent_;   // auto-reset: one wake() ends one wait
    UniqueHandle readEvent_;   // manual-reset, signalled by the system when the read completes
    UniqueHandle writeEvent_;  // manual-reset, for the overlapped write
    OVERLAPPED readOverlapped_{};
    bool readPending_ = false;
    std::optional<DeviceCaps> caps_;
    std::vector<std::uint8_t> readBuffer_;  // the system writes here while a read is pending
};

}  // namespace hid::windows
