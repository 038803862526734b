#include "platform/hid/linux/usb_string_reader.h"

#include <fcntl.h>
#include <libusb.h>

#include <array>

#include "platform/hid/devices/device_waits.h"
#include "platform/hid/linux/string_descriptor.h"
#include "platform/hid/linux/unique_fd.h"

namespace hid::hidraw {
namespace {

// Where the device has no readable language list, ask in US English, as hosts commonly do.
constexpr std::uint16_t kFallbackLanguage = 0x0409;

struct HandleCloser {
    void operator()(libusb_device_handle* handle) const { libusb_close(handle); }
};
using UsbHandle = std::unique_ptr<libusb_device_handle, HandleCloser>;

// One string descriptor request: the raw bytes as the device sent them, or why there are none.
struct Descriptor {
    StringStatus status = StringStatus::Refused;
    std::span<const std::uint8_t> bytes;
};

Descriptor requestDescriptor(libusb_device_handle* handle, std::uint8_t index,
                             std::uint16_t language, std::array<std::uint8_t, 255>& storage) {
    // GET_DESCRIPTOR for a string, as libusb_get_string_descriptor makes it, with our bound.
    const int received = libusb_control_transfer(
        handle, LIBUSB_ENDPOINT_IN, LIBUSB_REQUEST_GET_DESCRIPTOR,
        static_cast<std::uint16_t>((LIBUSB_DT_STRING << 8) | index), language, storage.data(),
        static_cast<std::uint16_t>(storage.size()),
        static_cast<unsigned>(waits::kStringRequest.count()));
    if (received == LIBUSB_ERROR_TIMEOUT) {
        return {StringStatus::NoAnswer, {}};
    }
    if (received < 0) {
        return {StringStatus::Refused, {}};
    }
    return {StringStatus::Answered, {storage.data(), static_cast<std::size_t>(received)}};
}

// What the caller gets from a request whose bytes are decoded into `buffer`.
StringStatus decodedInto(const Descriptor& descriptor, std::span<char16_t> buffer) {
    if (descriptor.status != StringStatus::Answered) {
        return descriptor.status;
    }
    return decodeStringDescriptor(descriptor.bytes, buffer).has_value() ? StringStatus::Answered
                                                                        : StringStatus::Refused;
}

}  // namespace

UsbContext::~UsbContext() {
    if (context_ != nullptr) {
        libusb_exit(context_);
    }
}

libusb_context* UsbContext::get() {
    std::lock_guard lock(mutex_);
    if (!tried_) {
        tried_ = true;
        // The device comes from udev, so libusb need not scan the bus or watch for hot-plug.
        libusb_set_option(nullptr, LIBUSB_OPTION_NO_DEVICE_DISCOVERY);
        if (libusb_init(&context_) != LIBUSB_SUCCESS) {
            context_ = nullptr;
        }
    }
    return context_;
}

UsbStringReader::UsbStringReader(std::shared_ptr<UsbContext> context, std::string usbNode)
    : context_(std::move(context)), usbNode_(std::move(usbNode)) {}

StringStatus UsbStringReader::readString(StringRequest request, std::span<char16_t> buffer) {
    libusb_context* context = context_->get();
    if (context == nullptr) {
        return StringStatus::Refused;
    }
    // libusb does not close a wrapped fd; this owner does, after the handle is gone.
    UniqueFd node(::open(usbNode_.c_str(), O_RDWR | O_CLOEXEC));
    if (!node.valid()) {
        return StringStatus::Refused;
    }
    UsbHandle handle;
    {
        libusb_device_handle* raw = nullptr;
        if (libusb_wrap_sys_device(context, node.get(), &raw) != LIBUSB_SUCCESS) {
            return StringStatus::Refused;
        }
        handle.reset(raw);
    }

    std::uint8_t index = request.index;
    if (request.kind != StringKind::Indexed) {
        libusb_device_descriptor device{};
        if (libusb_get_device_descriptor(libusb_get_device(handle.get()), &device) !=
            LIBUSB_SUCCESS) {
            return StringStatus::Refused;
        }
        index = request.kind == StringKind::Manufacturer ? device.iManufacturer
                : request.kind == StringKind::Product    ? device.iProduct
                                                         : device.iSerialNumber;
        if (index == 0) {
            return StringStatus::Refused;  // the device names no such string
        }
    }

    std::array<std::uint8_t, 255> storage{};
    if (index == 0) {
        // The language-ID list, handed out as its code units.
        return decodedInto(requestDescriptor(handle.get(), 0, 0, storage), buffer);
    }
    if (!language_) {
        const Descriptor list = requestDescriptor(handle.get(), 0, 0, storage);
        if (list.status == StringStatus::NoAnswer) {
            // A device silent on the list is asked nothing more: another second each.
            return StringStatus::NoAnswer;
        }
        std::array<char16_t, 1> first{};
        if (list.status == StringStatus::Answered &&
            decodeStringDescriptor(list.bytes, first).value_or(0) > 0) {
            language_ = first[0];
        }
    }
    const std::uint16_t language = language_.value_or(kFallbackLanguage);
    return decodedInto(requestDescriptor(handle.get(), index, language, storage), buffer);
}

}  // namespace hid::hidraw
