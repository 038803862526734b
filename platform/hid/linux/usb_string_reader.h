#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/hid/linux/string_source.h"

struct libusb_context;

namespace hid::hidraw {

// One libusb context for the whole backend, made on the first string request so a program
// that never asks for a string never touches libusb. Thread-safe.
class UsbContext {
public:
    UsbContext() = default;
    UsbContext(const UsbContext&) = delete;
    UsbContext& operator=(const UsbContext&) = delete;
    ~UsbContext();

    // nullptr when libusb cannot start (no usbfs, as in a container).
    libusb_context* get();

private:
    std::mutex mutex_;
    bool tried_ = false;
    libusb_context* context_ = nullptr;
};

// String requests to a USB device, made as GET_DESCRIPTOR control requests through libusb on
// its usbfs node (/dev/bus/usb/BBB/DDD). The node is opened per request: nothing stays open
// between clicks, and an unplugged device simply fails the next request. The HID driver keeps
// the device; control requests to it need no claimed interface. A control request is given up
// after waits::kStringRequest: the string read then ends NoAnswer.
class UsbStringReader final : public StringSource {
public:
    UsbStringReader(std::shared_ptr<UsbContext> context, std::string usbNode);

    StringStatus readString(StringRequest request, std::span<char16_t> buffer) override;

private:
    std::shared_ptr<UsbContext> context_;
    std::string usbNode_;
    // The device's first language ID, once read; it does not change while it stays plugged.
    std::optional<std::uint16_t> language_;
};

}  // namespace hid::hidraw
