/*
 * Builds a HID device controller and fills its three event slots with handlers asked of the form
 * by name, then passes sole ownership to the caller. The template arguments spell out each event's
 * signature, result type first.
 */
#include "app/hidctl_design.h"

#include <cstdint>

#include "platform/gui/handler_binding.h"

std::unique_ptr<hid::TJvHidDeviceController> makeHidCtl(QObject* form, hid::HidBackend& backend,
                                                        hid::MainThread& mainThread) {
    auto controller = std::make_unique<hid::TJvHidDeviceController>(backend, mainThread);
    controller->OnEnumerate =
        gui::bindHandler<bool, hid::TJvHidDevice*, int>(form, "HidCtl.OnEnumerate");
    controller->OnDeviceChange = gui::bindHandler<void>(form, "HidCtl.OnDeviceChange");
    controller->OnDeviceData =
        gui::bindHandler<void, hid::TJvHidDevice*, std::uint8_t, const std::uint8_t*,
                         std::uint16_t>(form, "HidCtl.OnDeviceData");
    return controller;
}
