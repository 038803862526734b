/*
 * Listens for HID devices coming and going through a message-only window and turns bursts of
 * notifications into single broadcasts. make() registers a window class, creates the window, ties
 * the object to it and then asks for notifications; windowProc() hands each device change to the
 * object, which posts a call to the main thread unless one is waiting. The shared flag `queued_`
 * holds that state, and its lifetime tells the posted call whether the window still exists.
 */
#include "platform/hid/windows/device_change_window.h"

#include <dbt.h>

#include <cwchar>
#include <string>
#include <utility>

#include "platform/hid/windows/wide_path.h"

namespace hid::windows {

std::unique_ptr<DeviceChangeWindow> DeviceChangeWindow::make(
    const GUID& hidClass, MainThread& mainThread, std::shared_ptr<PathIdentities> identities,
    std::function<void()> broadcast) {
    std::unique_ptr<DeviceChangeWindow> watch(
        new DeviceChangeWindow(mainThread, std::move(identities), std::move(broadcast)));
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);

    // A class name of its own per window, so two watches never share or unregister a class.
    wchar_t name[64];
    std::swprintf(name, 64, L"ZephanHidDeviceChange%p", static_cast<void*>(watch.get()));
    watch->className_ = name;
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &DeviceChangeWindow::windowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = watch->className_.c_str();
    if (::RegisterClassExW(&windowClass) == 0) {
        // An empty name tells the destructor that there is no class to unregister.
        watch->className_.clear();
        return nullptr;
    }
    watch->window_ = ::CreateWindowExW(0, watch->className_.c_str(), L"", 0, 0, 0, 0, 0,
                                       HWND_MESSAGE, nullptr, instance, nullptr);
    // Leaving here destroys `watch`, whose destructor undoes the steps already taken.
    if (watch->window_ == nullptr) {
        return nullptr;
    }
    ::SetWindowLongPtrW(watch->window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(watch.get()));

    DEV_BROADCAST_DEVICEINTERFACE_W filter{};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = hidClass;
    // Comes last, once the window carries its pointer, so that a notification finds its object.
    watch->notification_ =
        ::RegisterDeviceNotificationW(watch->window_, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    if (watch->notification_ == nullptr) {
        return nullptr;
    }
    return watch;
}

DeviceChangeWindow::DeviceChangeWindow(MainThread& mainThread,
                                       std::shared_ptr<PathIdentities> identities,
                                       std::function<void()> broadcast)
    : mainThread_(mainThread),
      identities_(std::move(identities)),
      broadcast_(std::move(broadcast)),
      queued_(std::make_shared<bool>(false)) {}

DeviceChangeWindow::~DeviceChangeWindow() {
    // Undoes make() backwards, and the tests allow for one that stopped halfway. The window's
    // pointer is cleared before DestroyWindow, whose messages would otherwise reach an object
    // being destroyed. The class goes last, as it cannot be unregistered while a window uses it.
    if (notification_ != nullptr) {
        ::UnregisterDeviceNotification(notification_);
    }
    if (window_ != nullptr) {
        ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        ::DestroyWindow(window_);
    }
    if (!className_.empty()) {
        ::UnregisterClassW(className_.c_str(), ::GetModuleHandleW(nullptr));
    }
}

LRESULT CALLBACK DeviceChangeWindow::windowProc(HWND window, UINT message, WPARAM wParam,
                                                LPARAM lParam) {
    if (message == WM_DEVICECHANGE) {
        auto* self =
            reinterpret_cast<DeviceChangeWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
        // Null for messages that come before make() stores the pointer or after the destructor
        // clears it.
        if (self != nullptr) {
            self->onDeviceChange(wParam, lParam);
        }
        return TRUE;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

void DeviceChangeWindow::onDeviceChange(WPARAM event, LPARAM data) {
    if (event != DBT_DEVNODES_CHANGED && event != DBT_DEVICEARRIVAL &&
        event != DBT_DEVICEREMOVECOMPLETE) {
        return;
    }
    const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(data);
    // The device type has to be checked before the cast to the larger structure. This runs ahead
    // of the test of `queued_`, so each removal in a burst is recorded, even when no new call is
    // posted.
    if (event == DBT_DEVICEREMOVECOMPLETE && header != nullptr &&
        header->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE) {
        const auto* deviceInterface =
            reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(header);
        const auto* name = reinterpret_cast<const char16_t*>(deviceInterface->dbcc_name);
        identities_->removed(pathToUtf8(name));
    }
    // The rescan runs from the main loop, not inside the system's notification call.
    if (*queued_) {
        // The call already waiting runs after this change and covers it.
        return;
    }
    *queued_ = true;
    // `this` may dangle by the time the call runs, so it is used only once the weak pointer has
    // locked. That holds because the window is also destroyed on the main thread.
    mainThread_.post([queued = std::weak_ptr(queued_), this] {
        const auto alive = queued.lock();
        if (!alive) {
            return;  // the window has gone
        }
        *alive = false;
        // The flag is already down, so a change that comes in during the broadcast posts another
        // call.
        broadcast_();
    });
}

}  // namespace hid::windows
