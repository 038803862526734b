/*
 * Turns a parser's lists of fields and collections back into the bytes of a HID report descriptor.
 * Rebuilder sorts the fields by kind, report ID and bit position, then walks them once with a bit
 * cursor that shows which gaps need padding and which fields overlap earlier ones.
 * DescriptorWriter encodes the items, and WrittenState remembers the Global items in force, for
 * fields and padding alike. Order matters throughout: the Global and Local items that describe a
 * Main item have to stand before it.
 */
#include "platform/hid/windows/descriptor_rebuild.h"

#include <algorithm>
#include <optional>
#include <tuple>

#include "platform/hid/descriptor/descriptor_items.h"

namespace hid::windows {
namespace {

using descriptor::ReportKind;
namespace global_tag = descriptor::global_tag;
namespace local_tag = descriptor::local_tag;
namespace main_tag = descriptor::main_tag;

// Item types as they stand in bits 2 and 3 of an item's prefix byte.
constexpr std::uint8_t kMain = 0;
constexpr std::uint8_t kGlobal = 1;
constexpr std::uint8_t kLocal = 2;
constexpr std::uint16_t kConstant = 0x01;

class DescriptorWriter {
public:
    // Takes the smallest size that holds the value unsigned, so 255 fits in one byte here, unlike
    // in signedItem().
    void unsignedItem(std::uint8_t type, std::uint8_t tag, std::uint32_t value) {
        const int size = value <= 0xFF ? 1 : value <= 0xFFFF ? 2 : 4;
        item(type, tag, value, size);
    }
    // Ranges are signed in their item's size, so 255 needs two bytes.
    void signedItem(std::uint8_t tag, std::int32_t value) {
        const int size = value >= -128 && value <= 127       ? 1
                         : value >= -32768 && value <= 32767 ? 2
                                                             : 4;
        // The cast keeps the two's complement bits and item() writes only the low `size` bytes:
        // -127 goes out as the single byte 0x81, which a reader sign-extends back.
        item(kGlobal, tag, static_cast<std::uint32_t>(value), size);
    }
    void bare(std::uint8_t type, std::uint8_t tag) { bytes_.push_back(prefix(type, tag, 0)); }

    std::vector<std::uint8_t> take() { return std::move(bytes_); }

private:
    static std::uint8_t prefix(std::uint8_t type, std::uint8_t tag, int size) {
        // The two-bit size code has no three-byte form: 3 stands for four bytes. Tag 7, type
        // Global, one data byte gives 0x70 | 0x04 | 0x01 = 0x75.
        const int code = size == 4 ? 3 : size;
        return static_cast<std::uint8_t>((tag << 4) | (type << 2) | code);
    }
    void item(std::uint8_t type, std::uint8_t tag, std::uint32_t value, int size) {
        bytes_.push_back(prefix(type, tag, size));
        for (int i = 0; i < size; ++i) {
            // Lowest byte first: 0x1234 is written as 34 12.
            bytes_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        }
    }

    std::vector<std::uint8_t> bytes_;
};

std::uint8_t mainTag(ReportKind kind) {
    switch (kind) {
        case ReportKind::Input:
            return main_tag::Input;
        case ReportKind::Output:
            return main_tag::Output;
        case ReportKind::Feature:
            return main_tag::Feature;
    }
    // Reached only by a value outside the three enumerators.
    return main_tag::Input;
}

// The Global items last written; only changes are written again.
struct WrittenState {
    // Empty until the first write, so a first value goes out even when it is 0.
    std::optional<std::uint16_t> page;
    std::optional<std::uint8_t> reportId;
    std::optional<std::int32_t> logicalMin, logicalMax, physicalMin, physicalMax;
    std::optional<std::uint32_t> units, unitsExponent, size, count;
};

// Good for one run(): the cursor, the open collections and the written state are not reset, and
// the bytes are moved out at the end. Keeps only a reference to the device, which must outlive it.
class Rebuilder {
public:
    explicit Rebuilder(const ParsedDevice& device) : device_(device) {}

    std::vector<std::uint8_t> run() {
        std::vector<ParsedField> fields = device_.fields;
        // Brings the fields of one report together in bit order, which the neighbour tests below
        // rely on. Being stable, the sort leaves fields that start at the same bit in the parser's
        // order.
        std::stable_sort(fields.begin(), fields.end(), [](const auto& a, const auto& b) {
            return std::tie(a.kind, a.reportId, a.bitPosition) <
                   std::tie(b.kind, b.reportId, b.bitPosition);
        });
        // One field with a non-zero ID makes the whole device numbered. Otherwise no Report ID
        // item is written at all, as HID reserves ID 0.
        numbered_ = std::any_of(fields.begin(), fields.end(),
                                [](const ParsedField& f) { return f.reportId != 0; });
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const ParsedField& field = fields[i];
            const bool sameReport = i > 0 && fields[i - 1].kind == field.kind &&
                                    fields[i - 1].reportId == field.reportId;
            if (!sameReport) {
                // Bit positions count from the start of each report's data.
                cursor_ = 0;
            }
            if (field.bitPosition < cursor_) {
                continue;  // an alias of bits already written
            }
            const bool lastOfReport = i + 1 == fields.size() || fields[i + 1].kind != field.kind ||
                                      fields[i + 1].reportId != field.reportId;
            // The end matters most for arrays of unknown slot size, whose bits are taken to run up
            // to it.
            const std::uint64_t end =
                lastOfReport ? reportEnd(field, fields) : fields[i + 1].bitPosition;
            // Entered before writeField() pads up to the field, so the padding lands in the
            // field's own collection.
            enterCollection(field.linkCollection);
            writeField(field, end);
            // Three one-bit buttons in the kind's only report, with a stated length of 2 bytes:
            // the end is bit 8, the cursor stands at 3, and 5 bits are padded.
            if (lastOfReport && cursor_ < end) {
                pad(field.kind, end - cursor_);
            }
        }
        // An empty chain shares nothing with the open one, so each collection still open gets its
        // End Collection.
        enterChain({});
        return out_.take();
    }

private:
    // Where the report ends: the stated length where it is the kind's only report, else the
    // next whole byte.
    std::uint64_t reportEnd(const ParsedField& last, const std::vector<ParsedField>& fields) const {
        // The stated length is that of the kind's longest report, so with several report IDs it
        // cannot be pinned on this one.
        const bool only = std::none_of(fields.begin(), fields.end(), [&](const ParsedField& f) {
            return f.kind == last.kind && f.reportId != last.reportId;
        });
        std::uint64_t stated = 0;
        switch (last.kind) {
            case ReportKind::Input:
                stated = device_.caps.InputReportByteLength;
                break;
            case ReportKind::Output:
                stated = device_.caps.OutputReportByteLength;
                break;
            case ReportKind::Feature:
                stated = device_.caps.FeatureReportByteLength;
                break;
        }
        const std::uint64_t fieldEnd = last.bitPosition + bitsOf(last, 0);
        // Takes off the ID byte: a stated 9 bytes leave 64 bits of data.
        const std::uint64_t statedBits = stated > 1 ? (stated - 1) * 8 : 0;
        // A stated length too short for the last field is passed over. Rounding up then turns a
        // field end at bit 11 into 16.
        return only && statedBits >= fieldEnd ? statedBits : (fieldEnd + 7) / 8 * 8;
    }

    static std::uint64_t bitsOf(const ParsedField& field, std::uint64_t span) {
        if (field.bitSize == 0) {
            return span;  // an array whose slot size the parser does not tell
        }
        // Widened first, since the product of two 16-bit values can overflow an int.
        return std::uint64_t{field.bitSize} * field.reportCount;
    }

    // The chain of link collections from the top-level one down to `index`.
    std::vector<std::uint16_t> chainTo(std::uint16_t index) const {
        std::vector<std::uint16_t> chain;
        // Bounded by the node count, so a parent loop in a broken table cannot hang.
        while (index < device_.collections.size() && chain.size() < device_.collections.size()) {
            chain.push_back(index);
            // The top-level collection ends the climb. An index outside the table ends it too, and
            // gives an empty chain if it is the first one.
            if (index == 0) {
                break;
            }
            index = device_.collections[index].parent;
        }
        // Collected from the inside out: 5 under 2 under 0 gives 5, 2, 0 and is turned into 0, 2,
        // 5.
        std::reverse(chain.begin(), chain.end());
        return chain;
    }

    void enterCollection(std::uint16_t index) { enterChain(chainTo(index)); }

    // Moves from the open collections to `chain` by way of their shared outer part. With 0, 2, 5
    // open and 0, 3 wanted, it closes 5 and 2, then opens 3.
    void enterChain(const std::vector<std::uint16_t>& chain) {
        std::size_t common = 0;
        while (common < open_.size() && common < chain.size() && open_[common] == chain[common]) {
            ++common;
        }
        while (open_.size() > common) {
            out_.bare(kMain, main_tag::EndCollection);
            open_.pop_back();
        }
        for (std::size_t i = common; i < chain.size(); ++i) {
            const ParsedCollection& node = device_.collections[chain[i]];
            // The page goes first because the Usage item after it carries only the 16-bit usage. A
            // field that follows on another page writes its own page again.
            usagePage(node.usagePage);
            out_.unsignedItem(kLocal, local_tag::Usage, node.usage);
            out_.unsignedItem(kMain, main_tag::Collection, node.type);
            open_.push_back(chain[i]);
        }
    }

    void usagePage(std::uint16_t page) {
        if (state_.page != page) {
            out_.unsignedItem(kGlobal, global_tag::UsagePage, page);
            state_.page = page;
        }
    }

    // Global items stay in force over later Main items, so a value equal to the last one written
    // is left out. `isSigned` picks the size rule: 255 takes two bytes as a logical maximum but
    // one as a report size.
    template <typename T>
    void global(std::optional<T>& written, T value, std::uint8_t tag, bool isSigned) {
        if (written == value) {
            return;
        }
        if (isSigned) {
            out_.signedItem(tag, static_cast<std::int32_t>(value));
        } else {
            out_.unsignedItem(kGlobal, tag, static_cast<std::uint32_t>(value));
        }
        written = value;
    }

    void reportId(std::uint8_t id) {
        if (numbered_) {
            global(state_.reportId, id, global_tag::ReportId, false);
        }
    }

    void pad(ReportKind kind, std::uint64_t bits) {
        // As few padding fields as fit: values of up to 255 bits each.
        while (bits > 0) {
            // 600 bits become 2 values of 255 bits and then 1 of 90. Size and count are both at
            // least 1 while bits remain, so the loop ends.
            const auto size = static_cast<std::uint32_t>(std::min<std::uint64_t>(bits, 255));
            const auto count =
                static_cast<std::uint32_t>(std::min<std::uint64_t>(bits / size, 0xFFFF));
            // Padding goes through the same written state as the fields, so the next field sees
            // that size and count have changed.
            global(state_.size, size, global_tag::ReportSize, false);
            global(state_.count, count, global_tag::ReportCount, false);
            out_.unsignedItem(kMain, mainTag(kind), kConstant);
            cursor_ += std::uint64_t{size} * count;
            bits -= std::uint64_t{size} * count;
        }
    }

    void writeField(const ParsedField& field, std::uint64_t next) {
        // Comes before the padding, which would otherwise count towards the previous report.
        reportId(field.reportId);
        if (field.bitPosition > cursor_) {
            pad(field.kind, field.bitPosition - cursor_);
        }
        const std::uint64_t span = next > field.bitPosition ? next - field.bitPosition : 0;
        const std::uint64_t bits = bitsOf(field, span);
        const std::uint32_t count = std::max<std::uint32_t>(field.reportCount, 1);
        // An array of 6 slots from bit 16 to bit 64 gets 48 / 6 = 8 bits a slot. A remainder stays
        // behind the cursor and is padded later. The count of at least 1 keeps the division valid.
        const auto size =
            static_cast<std::uint32_t>(field.bitSize != 0 ? field.bitSize : bits / count);
        if (size == 0) {
            return;  // nothing of it fits before the next field
        }
        usagePage(field.usagePage);
        global(state_.logicalMin, field.logicalMin, global_tag::LogicalMinimum, true);
        global(state_.logicalMax, field.logicalMax, global_tag::LogicalMaximum, true);
        global(state_.physicalMin, field.physicalMin, global_tag::PhysicalMinimum, true);
        global(state_.physicalMax, field.physicalMax, global_tag::PhysicalMaximum, true);
        global(state_.unitsExponent, field.unitsExponent, global_tag::UnitExponent, false);
        global(state_.units, field.units, global_tag::Unit, false);
        global(state_.size, size, global_tag::ReportSize, false);
        global(state_.count, count, global_tag::ReportCount, false);
        // Local items are cleared by each Main item, so they are written for each field and have
        // no place in WrittenState.
        if (field.isRange) {
            out_.unsignedItem(kLocal, local_tag::UsageMinimum, field.usageMin);
            out_.unsignedItem(kLocal, local_tag::UsageMaximum, field.usageMax);
        } else {
            out_.unsignedItem(kLocal, local_tag::Usage, field.usageMin);
        }
        out_.unsignedItem(kMain, mainTag(field.kind), field.flags);
        // May pass the start of the next field, which run() then skips as an alias.
        cursor_ = field.bitPosition + std::uint64_t{size} * count;
    }

    const ParsedDevice& device_;
    DescriptorWriter out_;
    WrittenState state_;
    // Indexes of the collections now open, outermost first.
    std::vector<std::uint16_t> open_;
    // First bit of the current report that no written item covers yet.
    std::uint64_t cursor_ = 0;
    bool numbered_ = false;
};

}  // namespace

std::vector<std::uint8_t> rebuildDescriptor(const ParsedDevice& device) {
    return Rebuilder(device).run();
}

}  // namespace hid::windows
