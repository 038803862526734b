// The reports the virtual board answers by request, by the descriptor's layout: feature reports
// kept as last set, input reports as last sent, the rest refused.
#include "tools/virtual_board/report_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/dorlit_board.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using vboard::ReportKind;

// Input 1 of 4 data bytes, output 2 of 2, feature 3 of 3 (tests/tools/descriptors/
// numbered-reports.hex).
const Bytes kNumbered{0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75,
                      0x08, 0x85, 0x01, 0x09, 0x02, 0x95, 0x04, 0x81, 0x02, 0x85, 0x02, 0x09, 0x03,
                      0x95, 0x02, 0x91, 0x02, 0x85, 0x03, 0x09, 0x04, 0x95, 0x03, 0xB1, 0x02, 0xC0};
// No report IDs: an input report of 1 byte and a feature report of 2.
const Bytes kUnnumbered{0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00,
                        0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x01, 0x09, 0x02,
                        0x81, 0x02, 0x95, 0x02, 0x09, 0x03, 0xB1, 0x02, 0xC0};

// Get and Set are the host's requests and have a result to check; SendInput is the board sending a
// report, which has none.
enum class Op { Get, Set, SendInput };

// The kind counts for Get and Set only: take() passes just the ID and the data of a SendInput step
// on.
struct Step {
    Op op;
    ReportKind kind;
    std::uint8_t id;
    Bytes data;  // Set, SendInput
};

// Rows give these fields by position, so a new field has to go in the same place in each row. The
// steps in `before` build up the store's state, and only `request` is judged.
struct StoreCase {
    const char* what;
    Bytes descriptor;
    std::vector<Step> before;  // taken without a look at their results
    Step request;
    bool refused;
    Bytes answer;      // a Get's data
    std::string line;  // a part of the line; empty: no line
};

// GoogleTest calls this to show the parameter of a failed case. The instances are named by index
// alone, so this text is what tells which row failed.
void PrintTo(const StoreCase& c, std::ostream* out) {
    *out << c.what;
}

// Turns a step of the table into a call on the store. The store is taken by reference because what
// one step leaves in it is what the next one must see.
vboard::ReportRequestResult take(vboard::ReportStore& store, const Step& step) {
    switch (step.op) {
        case Op::Get:
            return store.get(step.kind, step.id);
        case Op::Set:
            return store.set(step.kind, step.id, step.data);
        case Op::SendInput:
            store.noteInput(step.id, step.data);
            // noteInput() gives nothing to compare, so a default result is returned. SendInput is
            // therefore of use as an earlier step, with a Get after it to show what was kept.
            return {};
    }
    // Reached only with an Op value outside the three listed, since the switch returns for each of
    // those.
    return {};
}

class ReportRequests : public testing::TestWithParam<StoreCase> {};

TEST_P(ReportRequests, AreAnsweredByTheDescriptorsReports) {
    const StoreCase& c = GetParam();
    // A fresh store for each row, so a value set in one case can't reach another. The descriptor
    // alone decides which IDs exist and how long their reports are: feature 3 of kNumbered has 3
    // bytes, so a set of {0xAA} reads back as AA 00 00.
    vboard::ReportStore store = vboard::ReportStore::forDescriptor(c.descriptor);
    for (const Step& step : c.before) {
        // A refused step doesn't end the case: one row sets 4 bytes to the 3-byte report here,
        // then reads back the earlier 11 22 33.
        take(store, step);
    }
    const vboard::ReportRequestResult result = take(store, c.request);
    EXPECT_EQ(result.refused, c.refused) << result.line;
    // Refused rows expect empty data, so a refusal that still handed out bytes would fail here.
    EXPECT_EQ(result.data, c.answer);
    // An empty string is found in any text, so a row that expects no line needs a test for
    // equality. The other rows look for a part only, which leaves the rest of the wording free to
    // change.
    if (c.line.empty()) {
        EXPECT_EQ(result.line, "");
    } else {
        EXPECT_NE(result.line.find(c.line), std::string::npos) << result.line;
    }
}

constexpr auto Input = ReportKind::Input;
constexpr auto Output = ReportKind::Output;
constexpr auto Feature = ReportKind::Feature;
// Fills feature report 3 to its full length. It serves both as a request whose line is checked and
// as an earlier step whose value must then be kept or replaced.
const Step kSet3{Op::Set, Feature, 3, {0x11, 0x22, 0x33}};
const Step kGet3{Op::Get, Feature, 3, {}};

// Set and sent reports treat length differently. Four bytes set to the 3-byte feature report are
// refused and change nothing, while six bytes sent as the 4-byte input report are cut to 1 2 3 4.
// The {7} sent next reads back as 7 0 0 0, not 7 2 3 4: a new report replaces the whole value. An
// ID belongs to one kind, so ID 1 as a feature report is refused although input report 1 exists.
INSTANTIATE_TEST_SUITE_P(
    Table, ReportRequests,
    testing::Values(
        StoreCase{
            "a feature report is zeros before any set", kNumbered, {}, kGet3, false, Bytes(3), ""},
        StoreCase{"a set feature report is said in one line",
                  kNumbered,
                  {},
                  kSet3,
                  false,
                  {},
                  "feature report 03: 11 22 33"},
        StoreCase{"get after set returns what was set",
                  kNumbered,
                  {kSet3},
                  kGet3,
                  false,
                  {0x11, 0x22, 0x33},
                  ""},
        StoreCase{"a short set is padded with zeros",
                  kNumbered,
                  {kSet3, {Op::Set, Feature, 3, {0xAA}}},
                  kGet3,
                  false,
                  {0xAA, 0x00, 0x00},
                  ""},
        StoreCase{"a short set says so",
                  kNumbered,
                  {},
                  {Op::Set, Feature, 3, {0xAA}},
                  false,
                  {},
                  "feature report 03: AA, then zeros to 3 bytes"},
        StoreCase{"a set longer than the report is refused",
                  kNumbered,
                  {},
                  {Op::Set, Feature, 3, {1, 2, 3, 4}},
                  true,
                  {},
                  "4 bytes, longer than its 3"},
        StoreCase{"a refused set leaves the value",
                  kNumbered,
                  {kSet3, {Op::Set, Feature, 3, {1, 2, 3, 4}}},
                  kGet3,
                  false,
                  {0x11, 0x22, 0x33},
                  ""},
        StoreCase{"get of an undefined ID is refused",
                  kNumbered,
                  {},
                  {Op::Get, Feature, 7, {}},
                  true,
                  {},
                  "get feature report 07 refused: the descriptor defines no such"},
        StoreCase{"an input report's ID is no feature report",
                  kNumbered,
                  {},
                  {Op::Get, Feature, 1, {}},
                  true,
                  {},
                  "refused"},
        StoreCase{"set of an output report's ID as feature is refused",
                  kNumbered,
                  {},
                  {Op::Set, Feature, 2, {1, 2}},
                  true,
                  {},
                  "set feature report 02 refused"},
        StoreCase{"numbered reports have no report 0",
                  kNumbered,
                  {},
                  {Op::Get, Input, 0, {}},
                  true,
                  {},
                  "input report 00 refused"},
        StoreCase{"an input report is zeros before any is sent",
                  kNumbered,
                  {},
                  {Op::Get, Input, 1, {}},
                  false,
                  Bytes(4),
                  ""},
        StoreCase{
            "an input report is the one sent last",
            kNumbered,
            {{Op::SendInput, Input, 1, {9, 9, 9, 9}}, {Op::SendInput, Input, 1, {1, 2, 3, 4}}},
            {Op::Get, Input, 1, {}},
            false,
            {1, 2, 3, 4},
            ""},
        StoreCase{"a short input report sent is padded, a long one cut",
                  kNumbered,
                  {{Op::SendInput, Input, 1, {1, 2, 3, 4, 5, 6}}, {Op::SendInput, Input, 1, {7}}},
                  {Op::Get, Input, 1, {}},
                  false,
                  {7, 0, 0, 0},
                  ""},
        StoreCase{"an input report sent with an undefined ID is not kept",
                  kNumbered,
                  {{Op::SendInput, Input, 5, {1}}},
                  {Op::Get, Input, 5, {}},
                  true,
                  {},
                  "refused"},
        StoreCase{"hosts set no input report",
                  kNumbered,
                  {},
                  {Op::Set, Input, 1, {1}},
                  true,
                  {},
                  "set input report 01 refused"},
        StoreCase{"output reports are not read back",
                  kNumbered,
                  {},
                  {Op::Get, Output, 2, {}},
                  true,
                  {},
                  "get output report 02 refused"},
        StoreCase{"a set output report is the caller's to hand on, without a line",
                  kNumbered,
                  {},
                  {Op::Set, Output, 2, {1, 2}},
                  false,
                  {},
                  ""},
        StoreCase{"unnumbered: the feature report is ID 0",
                  kUnnumbered,
                  {{Op::Set, Feature, 0, {5, 6}}},
                  {Op::Get, Feature, 0, {}},
                  false,
                  {5, 6},
                  ""},
        StoreCase{"unnumbered: no other ID",
                  kUnnumbered,
                  {},
                  {Op::Get, Feature, 1, {}},
                  true,
                  {},
                  "refused"},
        StoreCase{"the board: INT1 state by get input",
                  board::reportDescriptor(),
                  {{Op::SendInput, Input, 0, {0x01}}},
                  {Op::Get, Input, 0, {}},
                  false,
                  {0x01},
                  ""},
        StoreCase{"the board: zeros before INT1 changes",
                  board::reportDescriptor(),
                  {},
                  {Op::Get, Input, 0, {}},
                  false,
                  {0x00},
                  ""},
        StoreCase{"the board has no feature report",
                  board::reportDescriptor(),
                  {},
                  {Op::Get, Feature, 0, {}},
                  true,
                  {},
                  "refused"}));

}  // namespace
