#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/hid/hid_backend.h"
#include "platform/hid/sim/device_profile.h"
#include "platform/hid/sim/simulated_system.h"
#include "platform/hid/sim/system_error_codes.h"

namespace hid::sim {

// A simulated operating system's HID services, the one include for tests and benchmarks.
// Tests plug and unplug devices, send input reports from any thread and look at what was
// written. Every member is thread-safe.
class SimulatedBackend : public HidBackend {
public:
    using DeviceId = sim::DeviceId;

    SimulatedBackend();
    ~SimulatedBackend() override;

    // Another backend on the same simulated system, for a controller to own: what goes through
    // either acts on the same devices. It may outlive this object, as a thread the controller
    // leaves in a call keeps it, so a test can watch it expire once every such thread has ended.
    std::shared_ptr<SimulatedBackend> sharedHandle() const;

    // Makes the device present and sends one device-change broadcast.
    DeviceId plug(DeviceProfile profile);
    // Makes the device absent (its channels fail from now on) and sends one broadcast.
    void unplug(DeviceId id);
    // A device-change broadcast without any change.
    void broadcast();
    // Where false, the backend behaves as a system without HID services.
    void setServicesPresent(bool present);

    // Queues one input report (report-ID byte first) for the device's readers.
    void sendInputReport(DeviceId id, std::vector<std::uint8_t> report);
    // Queues one failing read among the reports: the read that comes to it fails with `error`.
    void sendReadError(DeviceId id, std::uint32_t error);
    // Every output report that reached the device, in order.
    std::vector<std::vector<std::uint8_t>> writtenReports(DeviceId id) const;
    // Writes made on the device's read/write channels so far, whether they reached it or not.
    int writeAttemptCount(DeviceId id) const;

    // Failures. A failing read returns Failed with `error`; an unresponsive device keeps reads
    // pending (they end only by wake() or time-out) and fails writes.
    void setReadError(DeviceId id, std::optional<std::uint32_t> error);
    void setWriteFails(DeviceId id, bool fails);
    void setUnresponsive(DeviceId id, bool unresponsive);

    // A device that stops taking output reports, as a USB board whose firmware no longer reads
    // its OUT endpoint: while blocked, each write waits until writes are unblocked (it then
    // completes) or the device is unplugged (it fails). As with Linux hidraw's device table
    // lock, opening or closing any channel of this backend waits while such a write waits.
    void setWritesBlocked(DeviceId id, bool blocked);
    // Writes waiting in the device right now.
    int blockedWriteCount(DeviceId id) const;

    // The feature reports the device holds now (profile's featureReports, after any sets).
    std::map<std::uint8_t, std::vector<std::uint8_t>> featureReports(DeviceId id) const;

    // What the device answers to a request for its current input report from now on.
    void setCurrentInputReport(DeviceId id, std::optional<std::vector<std::uint8_t>> report);

    // String requests made to the device so far, all kinds counted.
    int stringRequestCount(DeviceId id) const;

    // Channels open on the device now, of any mode; for leak checks.
    int openChannelCount(DeviceId id) const;
    // Channels opened on the device so far for reports (query-only ones ask the device nothing).
    int reportOpenCount(DeviceId id) const;

    // Channels open on the device (on any device, without `id`) that have begun reading input
    // reports: a report sent from now on reaches them. A claimed device's ReadingBegun() says
    // as much from the controller's side.
    int readingChannelCount(DeviceId id) const;
    int readingChannelCount() const;

    // Holds every open, of any device, until released (as an open waits for a lock the system
    // holds), and every string request of `id` (as a board that never answers a control
    // request). Each counts the calls held right now.
    void setOpensBlocked(bool blocked);
    int blockedOpenCount() const;
    void setStringsBlocked(DeviceId id, bool blocked);
    int blockedStringCount(DeviceId id) const;
    // Every string request of `id` ends at once without an answer, as one the system gave up
    // on after its bound (libusb's 1 s on Linux).
    void setStringsUnanswered(DeviceId id, bool unanswered);

    // HidBackend
    bool servicesPresent() const override;
    std::vector<ListedDevice> listDevices() override;
    using HidBackend::open;
    std::unique_ptr<HidChannel> open(const ListedDevice& device, OpenMode mode,
                                     OpenRefusal& refusal) override;
    // From the profile, as a system that keeps what it read at the plug: no request is made.
    std::optional<DeviceDetails> describeDevice(const ListedDevice& listed) override;
    std::unique_ptr<Subscription> watchDeviceChanges(MainThread& mainThread,
                                                     std::function<void()> broadcast) override;

private:
    explicit SimulatedBackend(std::shared_ptr<SimulatedSystem> system);

    void queueRead(DeviceId id, std::vector<std::uint8_t> report,
                   std::optional<std::uint32_t> error);

    std::shared_ptr<SimulatedSystem> system_;  // shared with the channels, which outlive a plug
};

}  // namespace hid::sim
