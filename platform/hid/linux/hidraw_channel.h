#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/hid/descriptor/kernel_acceptance.h"
#include "platform/hid/hid_backend.h"
#include "platform/hid/linux/string_source.h"
#include "platform/hid/linux/unique_fd.h"

namespace hid::hidraw {

// A channel on one hidraw device. Reports go through `device`, an fd with hidraw's framing
// (one read gives one whole report, one write sends one); without one (a query-only channel)
// report reads and writes fail. Attributes, caps and strings come from what the system told
// about the device when the channel was opened. Its close waits while the kernel holds any
// write on a hidraw node (up to 5 s): hidraw's device table lock is held meanwhile.
class HidrawChannel final : public HidChannel {
public:
    // nullptr when the stop eventfd cannot be made. `attributes` or `layout` empty: the reads
    // of them fail; reads then assume reports without IDs. `strings` may be nullptr: string
    // requests fail. `descriptor` empty: readReportDescriptor fails.
    static std::unique_ptr<HidrawChannel> make(UniqueFd device,
                                               std::optional<DeviceAttributes> attributes,
                                               std::optional<descriptor::ReportFraming> layout,
                                               std::unique_ptr<StringSource> strings,
                                               std::vector<std::uint8_t> descriptor = {});

    // The same, framed by the kernel's reading of `descriptor`, made at the first need: a
    // channel that only writes or asks for strings (a one-shot command's) never parses it.
    static std::unique_ptr<HidrawChannel> makeFramedByDescriptor(
        UniqueFd device, std::optional<DeviceAttributes> attributes,
        std::unique_ptr<StringSource> strings, std::vector<std::uint8_t> descriptor);

    bool readAttributes(DeviceAttributes& out) override;
    bool readCaps(DeviceCaps& out) override;
    ReadResult readReport(std::span<std::uint8_t> buffer, std::chrono::milliseconds slice) override;
    // One read(2) until it finds the queue empty; a pending wake is left for readReport.
    ReadResult takeQueuedReport(std::span<std::uint8_t> buffer) override;
    // hidraw keeps 64 reports per open file (HIDRAW_BUFFER_SIZE), then drops the oldest.
    std::size_t queuedReportCapacity() const override { return 64; }
    void wake() override;
    // Waits until the device takes the report, up to the kernel's 5 s, which nothing
    // interrupts.
    bool writeReport(std::span<const std::uint8_t> report, std::uint32_t& written) override;
    // Goes to `strings`, with its bound (UsbStringReader's on a USB device).
    StringStatus readString(StringRequest request, std::span<char16_t> buffer) override;
    bool readReportDescriptor(std::vector<std::uint8_t>& out) override;
    // hidraw's GET_REPORT and SET_REPORT (input and feature; feature), which the kernel gives
    // up after its own control-request bound, 5 s (usbhid and uhid alike).
    ReportRequestStatus getReport(ReportKind kind, std::span<std::uint8_t> buffer,
                                  std::size_t& bytes) override;
    ReportRequestStatus setReport(ReportKind kind, std::span<const std::uint8_t> report) override;
    bool readSystemNames(SystemNames& out) override;

private:
    HidrawChannel(UniqueFd device, UniqueFd wakeEvent, std::optional<DeviceAttributes> attributes,
                  std::optional<descriptor::ReportFraming> layout, bool framedByDescriptor,
                  std::unique_ptr<StringSource> strings, std::vector<std::uint8_t> descriptor);

    static std::unique_ptr<HidrawChannel> makeChannel(
        UniqueFd device, std::optional<DeviceAttributes> attributes,
        std::optional<descriptor::ReportFraming> layout, bool framedByDescriptor,
        std::unique_ptr<StringSource> strings, std::vector<std::uint8_t> descriptor);

    // The framing: as given, or the descriptor's, read once at the first call.
    const std::optional<descriptor::ReportFraming>& framing();

    enum class WaitOutcome { Readable, TimedOut, Woken, HungUp, Error };
    WaitOutcome waitForReport(std::chrono::milliseconds slice, int& error);
    bool takeWake();
    // One read of a queued report; nullopt when none is queued.
    std::optional<ReadResult> takeReport(std::span<std::uint8_t> buffer);
    ReadResult copyReport(std::span<std::uint8_t> buffer, std::size_t received);

    UniqueFd device_;
    UniqueFd wakeEvent_;
    // Whether a wake may wait in wakeEvent_; lets a read skip the wait without a system call
    // while keeping a wake ahead of any report.
    std::atomic<bool> wakePending_{false};
    std::optional<DeviceAttributes> attributes_;
    std::optional<descriptor::ReportFraming> layout_;
    bool framedByDescriptor_;
    std::once_flag framed_;
    std::unique_ptr<StringSource> strings_;
    std::vector<std::uint8_t> descriptor_;
    // Whole reports land here first, so the ID byte can be put in front and a report longer
    // than the caller's buffer is still taken off the device as one.
    std::vector<std::uint8_t> scratch_;
    // The last take found nothing queued: the next readReport waits in poll() at once rather
    // than try a read that would most likely find the same, so a batch costs one failed read.
    bool queueFoundEmpty_ = false;
    // Set once the device has gone; later reads then wait out their slice before failing so a
    // reading loop does not spin until the owner notices the unplug.
    bool gone_ = false;
};

}  // namespace hid::hidraw
