#pragma once

#include <QObject>
#include <memory>

#include "platform/hid/hid_backend.h"
#include "platform/hid/hid_device_controller.h"
#include "platform/hid/main_thread.h"

// Makes the design's HID device controller with its handlers bound by the names that the
// form's design gives under "HidCtl.OnEnumerate", "HidCtl.OnDeviceChange" and
// "HidCtl.OnDeviceData"; every other setting stays at its default.
std::unique_ptr<hid::TJvHidDeviceController> makeHidCtl(QObject* form, hid::HidBackend& backend,
                                                        hid::MainThread& mainThread);
