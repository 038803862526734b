#pragma once

#include <vector>

#include "platform/hid/descriptor/report_layout.h"
#include "platform/hid/windows/descriptor_rebuild.h"

namespace parsed_from_layout {

using hid::descriptor::Field;
using hid::descriptor::ReportKind;
using hid::descriptor::ReportLayout;
using hid::windows::ParsedDevice;
using hid::windows::ParsedField;

// What HID.dll's parser keeps of a descriptor, as far as the rebuild reads it: a capability
// per usage of a variable field (one per value), one per array field without its slot size,
// no padding, and the bit positions a probe would find.
inline ParsedDevice parsedFrom(const ReportLayout& layout, std::uint16_t topPage,
                               std::uint16_t topUsage) {
    ParsedDevice device;
    device.collections.push_back({topPage, topUsage, 1, 0});
    device.caps.InputReportByteLength =
        static_cast<std::uint16_t>(layout.longestWithIdByte(ReportKind::Input));
    device.caps.OutputReportByteLength =
        static_cast<std::uint16_t>(layout.longestWithIdByte(ReportKind::Output));
    device.caps.FeatureReportByteLength =
        static_cast<std::uint16_t>(layout.longestWithIdByte(ReportKind::Feature));
    for (const auto& report : layout.reports) {
        for (const Field& field : report.fields) {
            if (field.constant()) {
                continue;
            }
            ParsedField cap;
            cap.kind = field.kind;
            cap.reportId = static_cast<std::uint8_t>(field.reportId);
            cap.usagePage = field.usagePage;
            cap.flags = static_cast<std::uint16_t>(field.flags);
            cap.logicalMin = field.logicalMin;
            cap.logicalMax = field.logicalMax;
            cap.physicalMin = field.physicalMin;
            cap.physicalMax = field.physicalMax;
            cap.units = field.unit;
            cap.unitsExponent = static_cast<std::uint32_t>(field.unitExponent);
            cap.bitPosition = static_cast<std::uint32_t>(field.bitOffset);
            const bool variable = (field.flags & hid::descriptor::main_flag::Variable) != 0;
            if (!variable || field.usageRange || field.usages.size() <= 1) {
                cap.isRange = field.usageRange.has_value();
                cap.usageMin = field.usageRange       ? field.usageRange->first
                               : field.usages.empty() ? 0
                                                      : field.usages[0];
                cap.usageMax = field.usageRange ? field.usageRange->second : cap.usageMin;
                cap.bitSize = variable ? static_cast<std::uint16_t>(field.size) : 0;
                cap.reportCount = static_cast<std::uint16_t>(field.count);
                device.fields.push_back(cap);
                continue;
            }
            // One entry per usage; the last usage takes the rest of the count in one entry, as
            // HID.dll gives it, so a huge Report Count costs no more entries than usages.
            const std::uint32_t singles = static_cast<std::uint32_t>(
                std::min<std::size_t>(field.count, field.usages.size() - 1));
            for (std::uint32_t i = 0; i <= singles && i < field.count; ++i) {
                cap.usageMin = cap.usageMax = field.usages[i];
                cap.bitSize = static_cast<std::uint16_t>(field.size);
                cap.reportCount = static_cast<std::uint16_t>(i < singles ? 1 : field.count - i);
                cap.bitPosition = static_cast<std::uint32_t>(field.bitOffset + i * field.size);
                device.fields.push_back(cap);
            }
        }
    }
    return device;
}

}  // namespace parsed_from_layout
