/*
 * Reads devices straight from sysfs folders: a device is a folder with a readable uevent file,
 * whose KEY=value lines are kept as its properties. Those properties are a snapshot taken by at(),
 * while attributes and the subsystem link are read from the file system at each call. Class
 * listings resolve their links to real device paths, because parentIn climbs by cutting the path
 * text and would otherwise walk up through /sys/class. A device that vanishes midway shows up as a
 * missing value or empty result.
 */
#include "platform/hid/linux/sysfs_device.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>

#include "platform/hid/linux/unique_fd.h"

namespace hid::hidraw {
namespace {

// A sysfs file shows at most a page; binary attributes (the report descriptor) as much.
constexpr std::size_t kMaxAttributeBytes = 4096;

// A device sits at most this far below the top of sysfs; a walk up stops after it.
constexpr int kMaxDepth = 64;

// Returns nullopt on a failed open or read, but an empty vector for an empty file. Content beyond
// limit is cut off without notice.
std::optional<std::vector<std::uint8_t>> readFile(const std::string& path, std::size_t limit) {
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid()) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(limit);
    std::size_t filled = 0;
    // A read may return fewer bytes than asked, so it repeats until the end of the file or the
    // limit. A signal merely repeats the read.
    while (filled < bytes.size()) {
        const ssize_t n = ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        filled += static_cast<std::size_t>(n);
    }
    bytes.resize(filled);
    return bytes;
}

std::optional<std::string> readText(const std::string& path) {
    const auto bytes = readFile(path, kMaxAttributeBytes);
    if (!bytes) {
        return std::nullopt;
    }
    return std::string(bytes->begin(), bytes->end());
}

// Where the symbolic link at `path` points, as written; nothing where it is gone, no link, or
// longer than any sysfs link.
std::optional<std::string> linkTarget(const std::string& path) {
    char target[512];
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
    // readlink adds no NUL and cuts a long target silently, so a completely filled buffer may hold
    // only part of the path and is refused.
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof target) {
        return std::nullopt;
    }
    return std::string(target, static_cast<std::size_t>(n));
}

// "/sys/devices" gives "/sys", and "/sys" gives empty text, which ends the walk in parentIn.
std::string parentFolder(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
}

// `path` with its "." and ".." parts taken out; sysfs links are relative to real folders.
std::string withoutDots(std::string_view path) {
    // Works on the text alone: "/sys/class/hidraw/../../devices/a" drops hidraw and class and
    // gives "/sys/devices/a". A ".." with nothing before it is ignored. The parts are views into
    // the caller's text, which must stay alive until they are joined.
    std::vector<std::string_view> parts;
    while (!path.empty()) {
        const std::size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
        if (part == "..") {
            if (!parts.empty()) {
                parts.pop_back();
            }
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
    }
    std::string joined;
    for (const std::string_view part : parts) {
        joined.append("/").append(part);
    }
    return joined;
}

// unique_ptr does not call its deleter on null, so a failed opendir never reaches closedir.
struct FolderCloser {
    void operator()(DIR* folder) const { ::closedir(folder); }
};

}  // namespace

std::vector<std::string> SysfsDevice::classMembers(const std::string& className) {
    const std::string classFolder = "/sys/class/" + className;
    std::vector<std::string> syspaths;
    const std::unique_ptr<DIR, FolderCloser> folder(::opendir(classFolder.c_str()));
    if (!folder) {
        return syspaths;
    }
    while (const dirent* entry = ::readdir(folder.get())) {
        // Skips "." and "..", along with any hidden name.
        if (entry->d_name[0] == '.') {
            continue;
        }
        const std::string member = classFolder + "/" + entry->d_name;
        const std::optional<std::string> link = linkTarget(member);
        if (!link) {
            continue;  // gone since, or no link to a device
        }
        // A relative target counts from the folder that holds the link, so classFolder goes in
        // front of it before the dots are resolved.
        syspaths.push_back(link->front() == '/' ? withoutDots(*link)
                                                : withoutDots(classFolder + "/" + *link));
    }
    // readdir promises no order; sorting makes listings of the same devices come out alike.
    std::sort(syspaths.begin(), syspaths.end());
    return syspaths;
}

// An empty uevent still makes a device, just one without properties; only an unreadable file gives
// nullopt.
std::optional<SysfsDevice> SysfsDevice::at(std::string syspath) {
    const auto uevent = readText(syspath + "/uevent");
    if (!uevent) {
        return std::nullopt;
    }
    std::vector<std::pair<std::string, std::string>> properties;
    std::string_view rest = *uevent;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // Splits at the first '=', so a value may contain more of them. Lines without one are
        // skipped, and a last line without a newline is still taken.
        if (const std::size_t equals = line.find('='); equals != std::string_view::npos) {
            properties.emplace_back(line.substr(0, equals), line.substr(equals + 1));
        }
    }
    return SysfsDevice(std::move(syspath), std::move(properties));
}

std::string SysfsDevice::subsystem() const {
    const std::optional<std::string> link = linkTarget(syspath_ + "/subsystem");
    // A link ending in "/class/hidraw" gives "hidraw". Without a slash, npos + 1 wraps to 0 and
    // the whole target is returned.
    return link ? link->substr(link->find_last_of('/') + 1) : std::string();
}

// The first entry with the name wins if a key appears twice.
std::optional<std::string> SysfsDevice::property(std::string_view name) const {
    for (const auto& [key, value] : properties_) {
        if (key == name) {
            return value;
        }
    }
    return std::nullopt;
}

std::optional<std::string> SysfsDevice::attribute(const std::string& name) const {
    auto text = readText(syspath_ + "/" + name);
    // Only line ends at the very end are removed; spaces stay. A file holding just a newline gives
    // empty text, which differs from the nullopt of a missing file.
    while (text && !text->empty() && (text->back() == '\n' || text->back() == '\r')) {
        text->pop_back();
    }
    return text;
}

std::vector<std::uint8_t> SysfsDevice::binaryAttribute(const std::string& name,
                                                       std::size_t limit) const {
    // A missing file and an empty one look the same to the caller: both give an empty vector.
    return readFile(syspath_ + "/" + name, limit).value_or(std::vector<std::uint8_t>());
}

std::string SysfsDevice::devnode() const {
    const auto name = property("DEVNAME");
    if (!name || name->empty()) {
        return {};
    }
    // A DEVNAME of "hidraw0" becomes "/dev/hidraw0"; an absolute name is kept as it is.
    return name->front() == '/' ? *name : "/dev/" + *name;
}

std::optional<SysfsDevice> SysfsDevice::parentIn(std::string_view subsystem,
                                                 std::string_view devtype) const {
    // Starts one folder up, so the device itself is never the answer even if it matches. The
    // nearest match wins.
    std::string folder = parentFolder(syspath_);
    for (int depth = 0; depth < kMaxDepth && !folder.empty(); ++depth) {
        // Folders without a uevent file (a class folder such as "hidraw") are no devices.
        if (auto device = SysfsDevice::at(folder)) {
            // An empty devtype accepts any device of the subsystem. Otherwise a device without
            // DEVTYPE does not match, since an empty optional differs from any text; this is how a
            // USB interface is told from its USB device.
            if (device->subsystem() == subsystem &&
                (devtype.empty() || device->property("DEVTYPE") == devtype)) {
                return device;
            }
        }
        folder = parentFolder(folder);
    }
    return std::nullopt;
}

}  // namespace hid::hidraw
