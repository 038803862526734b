// libFuzzer target: any byte string as a report descriptor. Besides the sanitizers' checks, the
// lengths the parser gives must be ones hidraw can produce.
#include <cstddef>
#include <cstdint>

#include "platform/hid/linux/report_descriptor.h"

namespace {

bool plausible(std::uint16_t length) {
    // 0 (no report that way) or an ID byte plus at least one data byte, within the kernel's limit.
    return length == 0 ||
           (length >= 2 && length <= hid::hidraw::kMaxReportDataBytes + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> descriptor(data, size);
    const auto layout = hid::hidraw::parseReportDescriptor(descriptor);
    if (layout) {
        const hid::DeviceCaps& caps = layout->caps;
        if (!plausible(caps.InputReportByteLength) || !plausible(caps.OutputReportByteLength) ||
            !plausible(caps.FeatureReportByteLength)) {
            __builtin_trap();
        }
    }
    const auto again = hid::hidraw::parseReportDescriptor(descriptor);
    if (again.has_value() != layout.has_value()) {
        __builtin_trap();
    }
    return 0;
}
