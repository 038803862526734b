/*
 * Prints the permission line for a refused device once the caller's filter and the set of
 * instances already told let it through.
 */
#include "platform/hid/linux/permission_hint.h"

namespace hid::hidraw {

void PermissionHint::refused(const DeviceAttributes& attributes, const std::string& instanceId,
                             const std::string& node) {
    if (!hint_.concerns || !hint_.concerns(attributes)) {
        return;
    }
    const std::lock_guard lock(mutex_);
    // insert gives false for an instance already told; a new plug brings a new syspath and is told
    // again.
    if (!told_.insert(instanceId).second) {
        return;
    }
    std::fprintf(out_, "%s: no permission to open %s at %s; %s\n", hint_.program.c_str(),
                 hint_.device.c_str(), node.c_str(), hint_.remedy.c_str());
    std::fflush(out_);
}

}  // namespace hid::hidraw
