#pragma once

#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace hid::windows {

// The instance identity of a listed HID device. Windows names a device interface by a path
// that carries the device's instance, but a board unplugged and plugged back into the same
// port gets the same path again. Each removal the system reports therefore starts a new
// generation of that path, so a rescan that runs only after the replug still sees a new
// device. Paths compare without regard to ASCII case, as the system does.
class PathIdentities {
public:
    std::string instanceIdFor(std::string_view path) const;

    // The system reported the device interface at `path` removed.
    void removed(std::string_view path);

private:
    static std::string fold(std::string_view path);

    mutable std::mutex mutex_;
    std::map<std::string, unsigned, std::less<>> generations_;
};

}  // namespace hid::windows
