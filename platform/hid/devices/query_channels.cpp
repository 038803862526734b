/*
 * Opens a device's channels on first need, keeps them for later jobs, and holds the latest
 * read/write open's outcome until it is taken.
 */
#include "platform/hid/devices/query_channels.h"

#include <utility>

namespace hid {

QueryChannels::QueryChannels(std::shared_ptr<HidBackend> backend, ListedDevice listed)
    : backend_(std::move(backend)), listed_(std::move(listed)) {}

HidChannel* QueryChannels::forReports() {
    // A failed open leaves reports_ null, so the next call tries again.
    if (!reports_) {
        OpenRefusal refusal = OpenRefusal::None;
        reports_ = backend_->open(listed_, OpenMode::ReadWrite, refusal);
        openOutcome_ = refusal;
    }
    return reports_.get();
}

HidChannel* QueryChannels::forQueries() {
    if (reports_ || queryOnly_) {
        return reports_ ? reports_.get() : queryOnly_.get();
    }
    if (HidChannel* channel = forReports()) {
        return channel;
    }
    // Once held, this channel serves later queries without another read/write attempt.
    queryOnly_ = backend_->open(listed_, OpenMode::QueryOnly);
    return queryOnly_.get();
}

std::optional<OpenRefusal> QueryChannels::takeOpenOutcome() {
    return std::exchange(openOutcome_, std::nullopt);
}

void QueryChannels::close() {
    reports_.reset();
    queryOnly_.reset();
}

}  // namespace hid
