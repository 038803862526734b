#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace hid {

// The input reports and read errors that a reading thread hands to the main thread at once, in
// the order they were read. Its storage is made once per claim and reused by every batch, so a
// report costs no allocation. Filled by the reading thread, read by the main thread; the two
// never touch it at the same time (the hand-over decides whose it is).
class ReportBatch {
public:
    // At most this many reports or errors per batch, whatever the channel keeps: hidraw's queue
    // per open file (HidChannel::queuedReportCapacity), the largest any system here has.
    static constexpr std::size_t kMaxEntries = 64;

    // One read: a report of `bytes` bytes (report-ID byte first), or with `bytes` 0 a read that
    // failed with the system's `error`; `takenAt` is when the system gave it.
    struct Entry {
        std::size_t bytes = 0;
        std::uint32_t error = 0;
        std::chrono::steady_clock::time_point takenAt{};
    };

    explicit ReportBatch(std::size_t reportLength)
        : reportLength_(std::max<std::size_t>(reportLength, 1)),
          reports_(reportLength_ * kMaxEntries) {}

    bool empty() const { return count_ == 0; }
    bool full() const { return count_ == limit_; }
    std::size_t limit() const { return limit_; }
    // At most `entries` per batch from now on (1 to kMaxEntries); no allocation.
    void setLimit(std::size_t entries) {
        limit_ = std::clamp<std::size_t>(entries, 1, kMaxEntries);
    }
    std::size_t size() const { return count_; }
    void clear() { count_ = 0; }

    // Where the next report is read to; valid while the batch is not full.
    std::span<std::uint8_t> nextSlot() { return slot(count_); }
    // The report just read into nextSlot() joins the batch.
    void addReport(std::size_t bytes) {
        entries_[count_++] = {std::min(bytes, reportLength_), 0, std::chrono::steady_clock::now()};
    }
    void addError(std::uint32_t error) {
        entries_[count_++] = {0, error, std::chrono::steady_clock::now()};
    }

    const Entry& entry(std::size_t index) const { return entries_[index]; }
    const std::uint8_t* report(std::size_t index) { return slot(index).data(); }

private:
    std::span<std::uint8_t> slot(std::size_t index) {
        return {reports_.data() + index * reportLength_, reportLength_};
    }

    std::size_t reportLength_;
    std::vector<std::uint8_t> reports_;
    std::array<Entry, kMaxEntries> entries_{};
    std::size_t count_ = 0;
    std::size_t limit_ = kMaxEntries;
};

}  // namespace hid
