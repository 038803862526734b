#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/hid/main_loop/main_thread.h"
#include "platform/hid/windows/path_identities.h"

namespace hid::windows {

// A hidden message-only window on the thread that makes it (the main thread), registered for
// the HID interface class's arrival and removal notifications. It also takes the plain
// device-tree change (DBT_DEVNODES_CHANGED) where the system sends one. Each burst of
// notifications becomes one `broadcast` posted to the main thread; removals first start a
// new generation of the removed path in `identities`. The thread must pump its messages.
class DeviceChangeWindow final : public Subscription {
public:
    // nullptr when the window or the registration cannot be made.
    static std::unique_ptr<DeviceChangeWindow> make(const GUID& hidClass, MainThread& mainThread,
                                                    std::shared_ptr<PathIdentities> identities,
                                                    std::function<void()> broadcast);
    ~DeviceChangeWindow() override;

private:
    DeviceChangeWindow(MainThread& mainThread, std::shared_ptr<PathIdentities> identities,
                       std::function<void()> broadcast);
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void onDeviceChange(WPARAM event, LPARAM data);

    MainThread& mainThread_;
    std::shared_ptr<PathIdentities> identities_;
    std::function<void()> broadcast_;
    // Shared with the posted call: whether a broadcast is queued already, and whether this
    // window still exists when it runs.
    std::shared_ptr<bool> queued_;
    std::wstring className_;
    HWND window_ = nullptr;
    HDEVNOTIFY notification_ = nullptr;
};

}  // namespace hid::windows
