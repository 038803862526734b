#include "platform/hid/linux/permission_hint.h"

namespace hid::hidraw {
namespace {

constexpr std::uint16_t kBoardVendor = 0x04CC;
constexpr std::uint16_t kBoardProduct = 0x1235;

}  // namespace

void PermissionHint::boardRefused(const DeviceAttributes& attributes, const std::string& instanceId,
                                  const std::string& node) {
    if (attributes.VendorID != kBoardVendor || attributes.ProductID != kBoardProduct) {
        return;
    }
    if (!told_.insert(instanceId).second) {
        return;
    }
    std::fprintf(out_,
                 "Zephan_HID: no permission to open the Dorlit board at %s; install the udev "
                 "rule %s (see README) and plug the board in again\n",
                 node.c_str(), kBoardRuleFile);
    std::fflush(out_);
}

}  // namespace hid::hidraw
