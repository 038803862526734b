/*
 * Lists, opens, describes and watches HID interfaces. listDevices walks the present interfaces
 * through SetupAPI and gives each path an identity from identities_. open and describeDevice
 * compare that identity with the current one before touching the path, so an entry listed before a
 * removal is turned away. identities_ is shared with the window made by watchDeviceChanges.
 * Without api_ the calls give an empty or null result.
 */
#include "platform/hid/windows/windows_hid_backend.h"

#include <string>
#include <vector>

#include "platform/hid/text/unicode_text.h"
#include "platform/hid/windows/device_change_window.h"
#include "platform/hid/windows/interface_path_parts.h"
#include "platform/hid/windows/wide_path.h"
#include "platform/hid/windows/windows_hid_channel.h"

namespace hid::windows {
namespace {

// Ends a SetupAPI device information set.
struct DeviceInfoSet {
    const HidApi& api;
    HDEVINFO set;
    // Runs on each way out of listDevices; the api must outlive the set, which holds because the
    // backend owns it.
    ~DeviceInfoSet() {
        if (set != INVALID_HANDLE_VALUE) {
            api.DestroyDeviceInfoList(set);
        }
    }
};

// The path of one device interface, or empty text when it went away meanwhile.
std::u16string interfacePath(const HidApi& api, HDEVINFO set, SP_DEVICE_INTERFACE_DATA& data) {
    // The first call passes no buffer and just asks for the size. If it gives none, `required`
    // stays 0 and the check below ends the function.
    DWORD required = 0;
    api.GetDeviceInterfaceDetail(set, &data, nullptr, 0, &required, nullptr);
    if (required < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) {
        return {};
    }
    // DWORD elements keep the structure aligned as the system expects.
    std::vector<DWORD> storage((required + sizeof(DWORD) - 1) / sizeof(DWORD));
    // The size is rounded up to whole elements: 102 bytes need (102 + 3) / 4 = 26 DWORDs.
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(storage.data());
    // The system expects the size of the fixed structure here, not of the whole buffer, and fails
    // the call otherwise.
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    if (!api.GetDeviceInterfaceDetail(set, &data, detail, required, nullptr, nullptr)) {
        return {};
    }
    return reinterpret_cast<const char16_t*>(detail->DevicePath);
}

// One of the device's strings in UTF-8; empty where it names none.
std::string stringOf(HidChannel& channel, StringKind kind) {
    std::u16string text(kStringBufferChars, u'\0');
    if (channel.readString({kind, 0}, text) != StringStatus::Answered) {
        return {};
    }
    // Cuts the text at its first NUL. Where the buffer is full without one, the string's own
    // terminator ends the scan.
    text.resize(std::u16string_view(text.c_str()).size());
    return utf8FromUtf16(text);
}

}  // namespace

WindowsHidBackend::WindowsHidBackend()
    : api_(HidApi::load()), identities_(std::make_shared<PathIdentities>()) {}

bool WindowsHidBackend::servicesPresent() const {
    return api_ != nullptr;
}

std::vector<ListedDevice> WindowsHidBackend::listDevices() {
    std::vector<ListedDevice> devices;
    if (!api_) {
        return devices;
    }
    const DeviceInfoSet set{*api_, api_->GetClassDevs(&api_->hidGuid, nullptr, nullptr,
                                                      DIGCF_PRESENT | DIGCF_DEVICEINTERFACE)};
    if (set.set == INVALID_HANDLE_VALUE) {
        return devices;
    }
    for (DWORD index = 0;; ++index) {
        SP_DEVICE_INTERFACE_DATA data{};
        data.cbSize = sizeof data;
        if (!api_->EnumDeviceInterfaces(set.set, nullptr, &api_->hidGuid, index, &data)) {
            break;  // ERROR_NO_MORE_ITEMS, or the list cannot be read further
        }
        const std::u16string wide = interfacePath(*api_, set.set, data);
        if (wide.empty()) {
            // An interface that vanished during the walk is skipped; the ones after it are still
            // listed.
            continue;
        }
        std::string path = pathToUtf8(wide);
        // Braced initialisers run from left to right, so the identity is made from `path` before
        // it is moved away.
        devices.push_back({identities_->instanceIdFor(path), std::move(path)});
    }
    return devices;
}

std::unique_ptr<HidChannel> WindowsHidBackend::open(const ListedDevice& device, OpenMode mode,
                                                    OpenRefusal& refusal) {
    // Set first, so each early return reports a reason; only a denied access or a made channel
    // changes it.
    refusal = OpenRefusal::Other;
    // A device removed since it was listed is another generation now: it is gone, even where
    // a new plug has brought back the same path.
    if (!api_ || identities_->instanceIdFor(device.path) != device.instanceId) {
        return nullptr;
    }
    const std::u16string path = pathFromUtf8(device.path);
    // Query-only asks for no access rights at all, which lets attributes and strings be read even
    // from devices the system holds for itself, such as keyboards and mice.
    const DWORD access = mode == OpenMode::ReadWrite   ? GENERIC_READ | GENERIC_WRITE
                         : mode == OpenMode::WriteOnly ? GENERIC_WRITE
                                                       : 0;
    // The overlapped flag is what lets the channel wait on events and cancel a read, write or
    // request.
    UniqueHandle handle(::CreateFileW(reinterpret_cast<const wchar_t*>(path.c_str()), access,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OVERLAPPED, nullptr));
    if (!handle.valid()) {
        if (::GetLastError() == ERROR_ACCESS_DENIED) {
            refusal = OpenRefusal::AccessDenied;
        }
        return nullptr;
    }
    // The handle now belongs to the channel. If make gives none, the refusal stays Other.
    auto channel = WindowsHidChannel::make(api_, std::move(handle), mode);
    if (channel) {
        refusal = OpenRefusal::None;
    }
    return channel;
}

std::optional<DeviceDetails> WindowsHidBackend::describeDevice(const ListedDevice& device) {
    if (!api_ || identities_->instanceIdFor(device.path) != device.instanceId) {
        return std::nullopt;
    }
    const InterfacePathParts parts = interfacePathParts(device.path);
    DeviceDetails details;
    // The path's values go in first as a fallback; readAttributes overwrites them only when it
    // succeeds.
    details.attributes = parts.attributes;
    details.bus = parts.bus;
    details.interfaceNumber = parts.interfaceNumber;
    const auto channel = open(device, OpenMode::QueryOnly);
    if (!channel) {
        return details;  // what the path tells, for a device that opens in no way
    }
    channel->readAttributes(details.attributes);
    details.manufacturer = stringOf(*channel, StringKind::Manufacturer);
    details.product = stringOf(*channel, StringKind::Product);
    details.serialNumber = stringOf(*channel, StringKind::SerialNumber);
    // Marked as rebuilt because Windows hands out parsed data and not the device's own descriptor
    // bytes.
    if (channel->readReportDescriptor(details.reportDescriptor)) {
        details.reportDescriptorRebuilt = true;
    }
    return details;
}

std::unique_ptr<Subscription> WindowsHidBackend::watchDeviceChanges(
    MainThread& mainThread, std::function<void()> broadcast) {
    if (!api_) {
        return nullptr;
    }
    // Sharing identities_ lets a removal seen by the window change what open and describeDevice
    // compare against.
    return DeviceChangeWindow::make(api_->hidGuid, mainThread, identities_, std::move(broadcast));
}

}  // namespace hid::windows

namespace hid {

std::unique_ptr<HidBackend> makeSystemBackend(AccessHint) {
    return std::make_unique<windows::WindowsHidBackend>();
}

}  // namespace hid
