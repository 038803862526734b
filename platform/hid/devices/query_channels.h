#pragma once

#include <memory>
#include <optional>

#include "platform/hid/hid_backend.h"
#include "platform/hid/hid_types.h"

namespace hid {

// The channels a device's query worker opens on demand and shares among its jobs: one for
// reading and writing, or, where that is refused, one for queries only. Used on the query
// worker only; shared with it because the worker may be left in a call past the device's end.
class QueryChannels {
public:
    QueryChannels(std::shared_ptr<HidBackend> backend, ListedDevice listed);
    QueryChannels(const QueryChannels&) = delete;
    QueryChannels& operator=(const QueryChannels&) = delete;

    // The read/write channel, opened here on demand; nullptr where the open is refused.
    HidChannel* forReports();

    // A channel for attributes, strings and the descriptor: read/write where it opens, else
    // query-only; nullptr where neither opens.
    HidChannel* forQueries();

    // How the read/write open made since the last take went, if one was made: the device
    // object notes it on the main thread.
    std::optional<OpenRefusal> takeOpenOutcome();

    // Closes both channels; the next job opens again.
    void close();

private:
    // Declared before the channels, which close first: the backend may outlive the device.
    std::shared_ptr<HidBackend> backend_;
    ListedDevice listed_;
    std::unique_ptr<HidChannel> reports_;    // read/write
    std::unique_ptr<HidChannel> queryOnly_;  // where read/write was refused
    std::optional<OpenRefusal> openOutcome_;
};

}  // namespace hid
