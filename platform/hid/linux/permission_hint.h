#pragma once

#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "platform/hid/hid_backend.h"
#include "platform/hid/hid_types.h"

namespace hid::hidraw {

// Tells the user, once per device instance, that a device the caller's hint concerns is there
// but its node may not be opened, and how to mend that. Other devices are left alone.
class PermissionHint {
public:
    PermissionHint(std::FILE* out, AccessHint hint) : out_(out), hint_(std::move(hint)) {}

    // Prints "<program>: no permission to open <device> at <node>; <remedy>" for a device that
    // the hint concerns, unless it was printed for `instanceId` already. Thread-safe.
    void refused(const DeviceAttributes& attributes, const std::string& instanceId,
                 const std::string& node);

private:
    std::FILE* out_;
    AccessHint hint_;
    std::mutex mutex_;  // the threads that open devices may be refused at once
    std::set<std::string> told_;
};

}  // namespace hid::hidraw
