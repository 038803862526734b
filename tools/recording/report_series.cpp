/*
 * Packs reports end to end in one byte buffer and finds each again from the end offset of the
 * report before it and its own.
 */
#include "tools/recording/report_series.h"

#include <limits>
#include <stdexcept>

namespace recording {

void ReportSeries::add(Microseconds time, std::span<const std::uint8_t> bytes) {
    // The subtraction cannot wrap, as bytes_ never passes the limit, and each end fits its 32
    // bits.
    if (bytes.size() > std::numeric_limits<std::uint32_t>::max() - bytes_.size()) {
        throw std::length_error("more report bytes than a recording holds");
    }
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    times_.push_back(time);
    ends_.push_back(static_cast<std::uint32_t>(bytes_.size()));
}

ReportSeries::Report ReportSeries::operator[](std::size_t index) const {
    const std::size_t start = index == 0 ? 0 : ends_[index - 1];
    return {times_[index],
            std::span<const std::uint8_t>(bytes_).subspan(start, ends_[index] - start)};
}

}  // namespace recording
