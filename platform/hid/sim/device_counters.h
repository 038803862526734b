#pragma once

namespace hid::sim {

// What happened to a simulated device so far, for the tests to look at.
struct DeviceCounters {
    int writeAttempts = 0;   // writes made on its read/write channels, reached or not
    int stringRequests = 0;  // string requests of every kind
    int openChannels = 0;    // channels open now, of any mode
    int reportOpens = 0;     // channels opened so far for reports (not query-only)
    int blockedWrites = 0;   // writes waiting in the device now
    int blockedStrings = 0;  // string requests held now
};

}  // namespace hid::sim
