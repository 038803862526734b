/*
 * Acts as a backend with nothing behind it: no services, an empty device list, and nullptr from
 * both open and watchDeviceChanges, so a caller must test those results before using them.
 */
#include "platform/hid/hid_backend.h"

namespace hid {
namespace {

class NullBackend final : public HidBackend {
public:
    bool servicesPresent() const override { return false; }
    std::vector<ListedDevice> listDevices() override { return {}; }
    std::unique_ptr<HidChannel> open(const ListedDevice&, OpenMode) override { return nullptr; }
    std::unique_ptr<Subscription> watchDeviceChanges(MainThread&, std::function<void()>) override {
        return nullptr;
    }
};

}  // namespace

std::unique_ptr<HidBackend> makeNullBackend() {
    return std::make_unique<NullBackend>();
}

}  // namespace hid
