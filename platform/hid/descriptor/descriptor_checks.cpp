/*
 * Examines a parsed HID report descriptor and lists what hosts would refuse, misread or ignore,
 * with the byte offset of the item to blame. Three passes write into one shared list through a
 * small collector: the first walks the raw items, the second the fields of the computed layout,
 * the third the lengths of whole reports. The list is then sorted by offset, so problems from
 * different passes appear in descriptor order. Errors and warnings alike are collected without
 * stopping, so one run shows them together.
 */
#include "platform/hid/descriptor/descriptor_checks.h"

#include <algorithm>
#include <set>

#include "platform/hid/text/hex_text.h"

namespace hid::descriptor {
namespace {

// Id 0 stands for a report without an ID and is left out of the name: "Input report", but "Input
// report 3".
std::string reportName(const Report& report) {
    std::string name = std::string(kindName(report.kind)) + " report";
    if (report.id != 0) {
        name += " " + std::to_string(report.id);
    }
    return name;
}

class Checker {
public:
    explicit Checker(std::vector<Problem>& problems) : problems_(problems) {}

    void error(ProblemKind kind, std::size_t offset, std::string text) {
        problems_.push_back({kind, Severity::Error, offset, std::move(text)});
    }
    void warning(ProblemKind kind, std::size_t offset, std::string text) {
        problems_.push_back({kind, Severity::Warning, offset, std::move(text)});
    }

private:
    // Refers to the caller's list, which must outlive the checker.
    std::vector<Problem>& problems_;
};

// Works on the items alone, so it can judge nesting even where no field was built. Both stacks
// hold the offsets of openers, so that one left without its partner can be reported where it
// stands.
void checkStructure(const ItemScan& scan, Checker& check) {
    std::vector<std::size_t> openCollections;
    std::vector<std::size_t> pushes;
    for (const Item& item : scan.items) {
        if (item.reservedTag()) {
            // Severity follows the consequence: a reserved Global tag costs the whole descriptor
            // on Linux, another reserved tag just the item.
            if (item.type == ItemType::Global) {
                check.error(ProblemKind::ReservedTag, item.offset,
                            "reserved Global item tag " + hexNumber(item.tag, 1) +
                                ": Linux refuses the descriptor");
            } else {
                check.warning(ProblemKind::ReservedTag, item.offset,
                              "reserved item tag " + hexNumber(item.tag, 1) +
                                  ": hosts skip the item, so whatever it meant is lost");
            }
            // A reserved item has no meaning to the checks below, so it must not reach them.
            continue;
        }
        if (item.type == ItemType::Main && item.tag == main_tag::Collection) {
            openCollections.push_back(item.offset);
        } else if (item.type == ItemType::Main && item.tag == main_tag::EndCollection) {
            // A surplus End Collection leaves the stack empty, so collections opened later still
            // pair up correctly.
            if (openCollections.empty()) {
                check.error(ProblemKind::CollectionClosedTooOften, item.offset,
                            "End Collection with no Collection open: hosts refuse the "
                            "descriptor");
            } else {
                openCollections.pop_back();
            }
        } else if (item.type == ItemType::Global) {
            switch (item.tag) {
                case global_tag::Push:
                    // A Push over the limit is reported but not stacked, so the stack holds at
                    // most kMaxPushDepth offsets.
                    if (pushes.size() == kMaxPushDepth) {
                        check.error(ProblemKind::PushTooDeep, item.offset,
                                    "Push beyond " + std::to_string(kMaxPushDepth) +
                                        " levels: Linux refuses the descriptor");
                    } else {
                        pushes.push_back(item.offset);
                    }
                    break;
                case global_tag::Pop:
                    if (pushes.empty()) {
                        check.error(ProblemKind::PopWithoutPush, item.offset,
                                    "Pop with nothing pushed: hosts refuse the descriptor");
                    } else {
                        pushes.pop_back();
                    }
                    break;
                case global_tag::ReportSize:
                    if (item.data > kMaxReportSizeBits) {
                        check.error(ProblemKind::ReportSizeTooLarge, item.offset,
                                    "Report Size " + std::to_string(item.data) + " above " +
                                        std::to_string(kMaxReportSizeBits) +
                                        " bits: Linux refuses the descriptor");
                    }
                    break;
                case global_tag::ReportCount:
                    if (item.data > kMaxReportCount) {
                        check.error(ProblemKind::ReportCountTooLarge, item.offset,
                                    "Report Count " + std::to_string(item.data) + " above " +
                                        std::to_string(kMaxReportCount) +
                                        ": Linux refuses the descriptor");
                    }
                    break;
                case global_tag::ReportId:
                    // Valid IDs run from 1 to 255; the two ends fail for different reasons and get
                    // problem kinds of their own.
                    if (item.data == 0) {
                        check.error(ProblemKind::ReportIdZero, item.offset,
                                    "Report ID 0 is reserved (it means no report IDs): hosts "
                                    "refuse the descriptor");
                    } else if (item.data > 255) {
                        check.error(ProblemKind::ReportIdTooLarge, item.offset,
                                    "Report ID " + std::to_string(item.data) +
                                        " above 255 does not fit the report's ID byte: hosts "
                                        "refuse the descriptor");
                    }
                    break;
                default:
                    break;
            }
        }
    }
    // A cut descriptor leaves its collections open as a matter of course; the cut says it all.
    for (std::size_t offset : scan.cutOffAt ? std::vector<std::size_t>{} : openCollections) {
        // Offsets come outermost first, one error for each collection still open.
        check.error(ProblemKind::CollectionNotClosed, offset,
                    "Collection never closed: hosts refuse the descriptor");
    }
    // Unlike open collections, leftover pushes are reported for a cut descriptor too.
    for (std::size_t offset : pushes) {
        check.warning(ProblemKind::PushNotPopped, offset,
                      "Push never popped: hosts go on with the Global items after it, not the "
                      "pushed ones");
    }
    if (scan.cutOffAt) {
        check.error(ProblemKind::ItemCutOff, *scan.cutOffAt,
                    "item cut off by the end of the descriptor: hosts refuse the descriptor");
    }
}

// The sign rule: ranges are two's complement in their item's size, so 0xFF in one byte is -1.
std::string invertedRangeText(const Field& field) {
    // Both limits are printed as signed numbers, which shows the usual cause: a maximum meant as
    // 255 appears as -1.
    std::string text = "Logical Minimum " + std::to_string(field.logicalMin) +
                       " above Logical Maximum " + std::to_string(field.logicalMax);
    const std::optional<Item>& max = field.logicalMaxItem;
    // The longer advice fits a maximum that turned negative because its item was too short for the
    // sign. Four-byte items have no wider form to suggest, and a non-negative maximum was not
    // misread, so these get the plain ending.
    if (max && max->dataSize < 4 && field.logicalMax < 0) {
        // 0x24 is the Logical Maximum prefix with its two size bits clear; size code 2 means two
        // data bytes and 3 means four. A maximum of 255 written as one byte 0xFF reads as -1, and
        // the advice becomes 0x24 | 2 = 0x26 with 2 bytes, where 0x00FF stays positive.
        const std::uint8_t widerPrefix =
            static_cast<std::uint8_t>(0x24u | (max->dataSize == 1 ? 2u : 3u));
        text += ": minima and maxima are signed, so a " + std::to_string(max->dataSize) + "-byte " +
                hexNumber(max->data, max->dataSize * 2) + " reads as " +
                std::to_string(field.logicalMax) + " (write it as " + hexNumber(widerPrefix, 2) +
                " with " + std::to_string(max->dataSize == 1 ? 2 : 4) +
                " bytes); Windows misreads the field's values, Linux reads them unsigned";
    } else {
        text += ": hosts misread or drop the field's values";
    }
    return text;
}

// A usage range needs both bounds; hosts read a lone one differently.
void checkUsageRangeBounds(const Field& field, const std::string& item, Checker& check) {
    // Two bounds or none pass silently; a lone bound is reported at its own offset, not at the
    // field's.
    if (field.usageMinItem && !field.usageMaxItem) {
        check.warning(ProblemKind::UsageRangeHalfOpen, field.usageMinItem->offset,
                      "Usage Minimum with no Usage Maximum before the " + item +
                          ": hosts take no usages from it");
    } else if (field.usageMaxItem && !field.usageMinItem) {
        check.warning(ProblemKind::UsageRangeHalfOpen, field.usageMaxItem->offset,
                      "Usage Maximum with no Usage Minimum before the " + item +
                          ": hosts read it differently (Linux starts the range at usage 0)");
    }
}

void checkFields(const ReportLayout& layout, Checker& check) {
    // Logical limits are Global items and stay in force for later fields, so one bad Logical
    // Maximum can spoil many. Remembering its offset reports it once.
    std::set<std::size_t> rangesReported;
    // Mixing can be judged only with the whole layout known, because a numbered report may follow
    // an unnumbered one; hence a pass of its own before the checks.
    bool anyNumbered = false;
    bool anyUnnumbered = false;
    for (const Report& report : layout.reports) {
        for (const Field& field : report.fields) {
            (field.numbered ? anyNumbered : anyUnnumbered) = true;
        }
    }
    bool mixReported = false;
    for (const Report& report : layout.reports) {
        for (const Field& field : report.fields) {
            const std::string item = kindName(field.kind) + std::string(" item");
            // Tests that the item exists, not its value: a Report Size of 0 that is present is a
            // different problem, handled further down.
            if (!field.reportSizeItem) {
                check.error(ProblemKind::NoReportSize, field.itemOffset,
                            item +
                                " with no Report Size before it: hosts give the field no "
                                "bits or refuse the descriptor");
            }
            if (!field.reportCountItem) {
                check.error(ProblemKind::NoReportCount, field.itemOffset,
                            item +
                                " with no Report Count before it: hosts give the field no "
                                "values or refuse the descriptor");
            }
            // Reported once, at the first unnumbered field in layout order, since the remaining
            // ones share the same cause.
            if (anyNumbered && anyUnnumbered && !field.numbered && !mixReported) {
                mixReported = true;
                check.error(ProblemKind::MixedReportIds, field.itemOffset,
                            item +
                                " with no Report ID before it, beside numbered reports: "
                                "hosts expect an ID byte first in every report and misread "
                                "this one");
            }
            // Comes after the size, count and ID checks because padding takes up bits and needs
            // those as much as data does.
            if (field.constant()) {
                continue;  // padding: its values, range and usages are never read
            }
            if (field.logicalMin > field.logicalMax) {
                // The maximum is blamed when there is one; otherwise the field's own item is,
                // which also makes the key in rangesReported differ from field to field.
                const std::size_t at =
                    field.logicalMaxItem ? field.logicalMaxItem->offset : field.itemOffset;
                if (rangesReported.insert(at).second) {
                    check.error(ProblemKind::LogicalRangeInverted, at, invertedRangeText(field));
                }
            }
            if (field.usageRange && field.usageRange->first > field.usageRange->second) {
                // The layout must supply usageMaxItem whenever it sets usageRange, as the offset
                // is read from it here.
                check.error(ProblemKind::UsageRangeInverted, field.usageMaxItem->offset,
                            "Usage Minimum " + hexNumber(field.usageRange->first, 2) +
                                " above Usage Maximum " + hexNumber(field.usageRange->second, 2) +
                                ": hosts give the field no usages");
            }
            checkUsageRangeBounds(field, item, check);
            // A lone bound counts as a usage, so a half-open range already warned about does not
            // also bring the no-usage warning.
            const bool hasUsage = !field.usages.empty() || field.usageMinItem || field.usageMaxItem;
            // Without the item the field has no size or count at all, reported above.
            const bool noSize = field.size == 0 && field.reportSizeItem;
            const bool noCount = field.count == 0 && field.reportCountItem;
            // When size and count are both 0, the text names the size.
            if (hasUsage && (noSize || noCount)) {
                check.warning(ProblemKind::FieldCarriesNothing, field.itemOffset,
                              item + " with Report " + (noSize ? "Size 0" : "Count 0") +
                                  " carries nothing: hosts give its usages no values");
            }
            // A field of no bits has no data to lose, so it may go without a usage.
            if (!hasUsage && field.bits() > 0) {
                check.warning(ProblemKind::FieldWithoutUsage, field.itemOffset,
                              item +
                                  " carries data but no usage: hosts do not know what its "
                                  "values mean and pass them to no driver");
            }
        }
    }
}

// At most one length error is given per report, but the two warnings at the end can both apply.
// They need a length that can be counted and that hosts accept, so the errors leave the loop round
// early.
void checkLengths(const ReportLayout& layout, std::optional<std::size_t> packetBytes,
                  Checker& check) {
    for (const Report& report : layout.reports) {
        if (report.fields.empty()) {
            continue;
        }
        // Blames the last field's item, where the report reaches its full length. The empty check
        // above is what makes back() valid.
        const std::size_t at = report.fields.back().itemOffset;
        const std::string name = reportName(report);
        // Must precede the checks that read report.bits or bytesWithId(), since these cannot be
        // relied on after an overflow.
        if (report.lengthOverflows()) {
            // Its length is beyond counting: no figure of it would be true.
            check.error(ProblemKind::ReportTooLong, at,
                        name +
                            " too long to count (its fields add up to more than 2^40 bits): "
                            "hosts refuse the descriptor");
            continue;
        }
        // The limit is in bytes and the length in bits, hence the factor 8; a report exactly at
        // the limit passes.
        if (report.bits > kMaxReportDataBytes * 8) {
            check.error(ProblemKind::ReportTooLong, at,
                        name + " longer than " + std::to_string(kMaxReportDataBytes) +
                            " bytes: Linux refuses the descriptor");
            continue;
        }
        // Rounds up to the bytes hosts use: 12 bits give (12 + 7) / 8 = 2 bytes.
        if (report.bits % 8 != 0) {
            check.warning(ProblemKind::ReportNotWholeBytes, at,
                          name + " is " + std::to_string(report.bits) +
                              " bits, not whole bytes: hosts pad it to " +
                              std::to_string((report.bits + 7) / 8) +
                              " bytes; a constant padding field says so");
        }
        // An unknown or zero packet size skips the comparison. With 64-byte packets, a
        // bytesWithId() of 64 passes and 65 is warned about.
        if (packetBytes && *packetBytes > 0 && report.bytesWithId() > *packetBytes) {
            check.warning(ProblemKind::ReportLongerThanPacket, at,
                          name + " is " + std::to_string(report.bytesWithId()) +
                              " bytes, longer than the endpoint's " + std::to_string(*packetBytes) +
                              "-byte packets: hosts take it only as several packets, the "
                              "last one short, and misread it otherwise");
        }
    }
}

}  // namespace

const char* kindName(ReportKind kind) {
    switch (kind) {
        case ReportKind::Input:
            return "Input";
        case ReportKind::Output:
            return "Output";
        case ReportKind::Feature:
            return "Feature";
    }
    // Reached only by a value outside the enumeration, which then reads as Input.
    return "Input";
}

// `scan` and `layout` must come from the same descriptor, because their offsets are compared and
// sorted together. Without `packetBytes` the packet check alone is left out.
std::vector<Problem> checkDescriptor(const ItemScan& scan, const ReportLayout& layout,
                                     std::optional<std::size_t> packetBytes) {
    std::vector<Problem> problems;
    Checker check(problems);
    checkStructure(scan, check);
    checkFields(layout, check);
    checkLengths(layout, packetBytes, check);
    // The passes each start again from the beginning, and the first one reports unclosed openers
    // after its walk, so offsets arrive out of order. A stable sort keeps problems at one offset
    // in the order of the passes: structure, fields, lengths.
    std::stable_sort(problems.begin(), problems.end(),
                     [](const Problem& a, const Problem& b) { return a.offset < b.offset; });
    return problems;
}

}  // namespace hid::descriptor
