/*
 * Decodes input reports into named values by the device's report descriptor and formats them as a
 * line of text or JSON. The constructor lays out the descriptor once and keeps its input reports;
 * decode then finds the layout by report ID and collects the values field by field, in layout
 * order. Variable fields give a value for each control, array fields a value of 1 for each usage
 * selected.
 */
#include "tools/ctl/output/report_decoder.h"

#include "platform/hid/descriptor/descriptor_items.h"
#include "platform/hid/descriptor/field_values.h"
#include "platform/hid/descriptor/usage_names.h"
#include "tools/ctl/output/json_text.h"
#include "tools/ctl/output/timestamp.h"

namespace ctl {
namespace {

using namespace hid::descriptor;

// The usage of value `index` of a variable field: its listed usages first, then its range;
// past both, the last one, as hosts do.
std::optional<std::uint16_t> usageOf(const Field& field, std::uint32_t index) {
    // With usages {0x30} and range 0x01 to 0x03, index 0 gives 0x30, indexes 1 to 3 give 0x01 to
    // 0x03, and index 4 gives 0x03 again.
    if (index < field.usages.size()) {
        return field.usages[index];
    }
    if (field.usageRange) {
        const std::uint32_t inRange = index - static_cast<std::uint32_t>(field.usages.size());
        const std::uint32_t last = field.usageRange->second;
        const std::uint32_t usage = field.usageRange->first + inRange;
        return static_cast<std::uint16_t>(usage <= last ? usage : last);
    }
    if (!field.usages.empty()) {
        return field.usages.back();
    }
    return std::nullopt;
}

// The usage an array field's value selects; nullopt for the null values outside its range.
std::optional<std::uint16_t> selectedUsage(const Field& field, std::int64_t value) {
    // The value counts from logicalMin: with a minimum of 1 and usages {0x40, 0x41}, value 2 is
    // index 1 and selects 0x41, while value 0 selects nothing.
    if (value < field.logicalMin || value > field.logicalMax) {
        return std::nullopt;
    }
    const std::int64_t index = value - field.logicalMin;
    const std::int64_t listed = static_cast<std::int64_t>(field.usages.size());
    if (index < listed) {
        return field.usages[static_cast<std::size_t>(index)];
    }
    // The sum is made in 64 bits and compared before it is narrowed, so a large index cannot wrap
    // round into the range.
    if (field.usageRange &&
        field.usageRange->first + (index - listed) <= field.usageRange->second) {
        return static_cast<std::uint16_t>(field.usageRange->first + (index - listed));
    }
    return std::nullopt;
}

// Appends to `values`. When a value cannot be read, the ones already added stay and just this
// field ends; the caller still goes on to the next field.
void decodeField(const Field& field, std::span<const std::uint8_t> data,
                 std::vector<DecodedValue>& values) {
    const bool variable = (field.flags & main_flag::Variable) != 0;
    for (std::uint32_t i = 0; i < field.count; ++i) {
        const auto value = fieldValue(data, field, i);
        if (!value) {
            return;  // the report is shorter than the descriptor says, or the values too wide
        }
        // A variable field's value is reported even when it is 0, since 0 is a state of that
        // control. An array slot instead holds the index of an active usage, so it is listed as 1
        // when it selects something and skipped when it selects nothing or usage 0, which means no
        // event.
        if (variable) {
            const auto usage = usageOf(field, i);
            values.push_back({usage ? usageName(field.usagePage, *usage) : "no usage", *value});
        } else if (const auto usage = selectedUsage(field, *value); usage && *usage != 0) {
            values.push_back({usageName(field.usagePage, *usage), 1});
        }
    }
}

}  // namespace

ReportDecoder::ReportDecoder(std::span<const std::uint8_t> descriptor) {
    for (Report& report : layOutReports(readItems(descriptor)).reports) {
        if (report.kind == ReportKind::Input) {
            inputs_.push_back(std::move(report));
        }
    }
}

// `data` starts after the ID byte, because field offsets do not count it. nullopt means that no
// input report has this ID; an empty vector means that the report is known but has nothing to
// list, such as a keyboard report with no key held in its array field.
std::optional<std::vector<DecodedValue>> ReportDecoder::decode(
    std::uint8_t reportId, std::span<const std::uint8_t> data) const {
    for (const Report& report : inputs_) {
        if (report.id == reportId) {
            std::vector<DecodedValue> values;
            for (const Field& field : report.fields) {
                // Constant fields are padding, so their bits are not decoded.
                if (!field.constant()) {
                    decodeField(field, data, values);
                }
            }
            return values;
        }
    }
    return std::nullopt;
}

// `values` may be empty: the text line then ends right after the colon, and the JSON holds an
// empty "values" array.
std::string formatDecodedReport(std::chrono::system_clock::time_point when, std::uint8_t reportId,
                                const std::vector<DecodedValue>& values, bool json) {
    const std::string time = utcTimestamp(when);
    if (json) {
        Json named = Json::array();
        for (const DecodedValue& value : values) {
            named.push_back({{"usage", value.name}, {"value", value.value}});
        }
        return jsonLine({{"time", time}, {"event", "report"}, {"id", reportId}, {"values", named}});
    }
    std::string line = time + " report " + std::to_string(reportId) + ":";
    for (std::size_t i = 0; i < values.size(); ++i) {
        line += (i ? ", " : " ") + values[i].name + " = " + std::to_string(values[i].value);
    }
    return line + "\n";
}

}  // namespace ctl
