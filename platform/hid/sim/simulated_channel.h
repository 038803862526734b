#pragma once

#include <memory>

#include "platform/hid/hid_backend.h"
#include "platform/hid/sim/simulated_system.h"

namespace hid::sim {

// One open handle on one simulated device. It acts on the device's entry in the shared
// system, so it keeps working (and failing, once the device is unplugged) after the backend
// that opened it is gone. Opening and closing wait while any write of the system is blocked,
// as with Linux hidraw's device table lock.
class SimulatedChannel final : public HidChannel {
public:
    SimulatedChannel(std::shared_ptr<SimulatedSystem> system, DeviceId device, OpenMode mode);
    ~SimulatedChannel() override;

    bool readAttributes(DeviceAttributes& out) override;
    bool readCaps(DeviceCaps& out) override;
    ReportRequestStatus getReport(ReportKind kind, std::span<std::uint8_t> buffer,
                                  std::size_t& bytes) override;
    ReportRequestStatus setReport(ReportKind kind, std::span<const std::uint8_t> report) override;
    bool readReportDescriptor(std::vector<std::uint8_t>& out) override;
    bool reportDescriptorRebuilt() const override;
    std::size_t queuedReportCapacity() const override;
    bool readSystemNames(SystemNames& out) override;
    ReadResult readReport(std::span<std::uint8_t> buffer, std::chrono::milliseconds slice) override;
    void wake() override;
    bool writeReport(std::span<const std::uint8_t> report, std::uint32_t& written) override;
    StringStatus readString(StringRequest request, std::span<char16_t> buffer) override;

private:
    std::shared_ptr<SimulatedSystem> system_;
    DeviceId device_;
    OpenMode mode_;
    int reader_ = -1;  // its input queue in the system; none for a query-only channel
};

}  // namespace hid::sim
