// libFuzzer target: any byte string as a report descriptor, read, laid out and checked as every
// user of descriptors does. Besides the sanitizers' checks: problems point into the descriptor,
// fields stay inside their reports, field values read within the report, and the lengths the
// Linux backend takes from it are ones hidraw can produce; what Windows' parser would keep of
// it rebuilds into a well-formed descriptor.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/hid/descriptor/descriptor_reading.h"
#include "platform/hid/descriptor/field_values.h"
#include "platform/hid/descriptor/kernel_acceptance.h"
#include "platform/hid/windows/descriptor_rebuild.h"
#include "tests/windows/parsed_from_layout.h"

namespace {

using namespace hid::descriptor;

bool plausible(std::uint16_t length) {
    // 0 (no report that way) or an ID byte plus at least one data byte, within the kernel's limit.
    return length == 0 || (length >= 2 && length <= hid::descriptor::kMaxReportDataBytes + 1);
}

void require(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

void checkReading(const DescriptorReading& reading, std::size_t size) {
    for (const Problem& problem : reading.problems) {
        require(problem.offset < size);
        require(!problem.text.empty());
    }
    for (const Report& report : reading.layout.reports) {
        for (const Field& field : report.fields) {
            require(field.itemOffset < size);
            require(field.bitOffset <= report.bits);
        }
        if (report.bits > kMaxReportDataBytes * 8) {
            continue;  // refused; nothing would read such a report
        }
        // Every value of a zero-filled report of the stated length reads, and reads 0.
        const std::vector<std::uint8_t> data((report.bits + 7) / 8);
        for (const Field& field : report.fields) {
            const std::uint32_t values = std::min<std::uint32_t>(field.count, 64);
            for (std::uint32_t i = 0; i < values; ++i) {
                const auto value = fieldValue(data, field, i);
                require(!value || *value == 0);
                require(value || field.size == 0 || field.size > 32);
            }
        }
    }
}

// The rebuild never writes an item that does not hold together.
void checkRebuild(const DescriptorReading& reading) {
    const auto rebuilt =
        hid::windows::rebuildDescriptor(parsed_from_layout::parsedFrom(reading.layout, 1, 2));
    const DescriptorReading again = readDescriptor(rebuilt);
    for (const Problem& problem : again.problems) {
        switch (problem.kind) {
            case ProblemKind::ItemCutOff:
            case ProblemKind::ReservedTag:
            case ProblemKind::CollectionNotClosed:
            case ProblemKind::CollectionClosedTooOften:
            case ProblemKind::PopWithoutPush:
            case ProblemKind::PushTooDeep:
            case ProblemKind::PushNotPopped:
                __builtin_trap();
            default:
                break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> descriptor(data, size);
    const DescriptorReading reading = readDescriptor(descriptor, 64);
    checkReading(reading, size);
    checkRebuild(reading);

    const auto layout = hid::descriptor::kernelReportFraming(descriptor);
    if (layout) {
        const hid::DeviceCaps& caps = layout->caps;
        require(plausible(caps.InputReportByteLength) && plausible(caps.OutputReportByteLength) &&
                plausible(caps.FeatureReportByteLength));
        require(layout->numberedReports == reading.layout.numbered);
    }
    const auto again = hid::descriptor::kernelReportFraming(descriptor);
    require(again.has_value() == layout.has_value());
    return 0;
}
