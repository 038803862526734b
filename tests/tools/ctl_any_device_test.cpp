// dorlit-ctl's commands for any HID device (devices, send, get, read) on a simulated system:
// the choice of a device, the checks against its descriptor and what reaches it.
#include <optional>
#include <string>
#include <vector>

#include "tests/tools/ctl_session_fixture.h"
#include "tools/ctl/exit_status.h"

namespace {

using namespace ctl_test;
using namespace std::chrono_literals;

// A vendor-page device that numbers its reports: input 1 (2 bytes), output 2 (3 bytes) and
// feature 3 (4 bytes), each behind its ID byte.
const Bytes kThreeKindsDescriptor = {
    0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00, 0x26, 0xFF,
    0x00, 0x75, 0x08, 0x85, 0x01, 0x95, 0x02, 0x09, 0x02, 0x81, 0x02,  // input 1
    0x85, 0x02, 0x95, 0x03, 0x09, 0x03, 0x91, 0x02,                    // output 2
    0x85, 0x03, 0x95, 0x04, 0x09, 0x04, 0xB1, 0x02,                    // feature 3
    0xC0,
};

// Makes the profile that most tests here start from and then change. Path and serial number are
// parameters because several of these devices can be plugged at once, with the same vendor and
// product IDs, and must still be told apart.
hid::sim::DeviceProfile numberedDevice(std::string path, std::u16string serial) {
    hid::sim::DeviceProfile profile;
    profile.path = std::move(path);
    // Vendor, product and release; the listing shows them as "1234:5678 1.02".
    profile.attributes = {0x1234, 0x5678, 0x0102};
    // These lengths count the ID byte, so they are one more than the descriptor's data bytes: 2 +
    // 1, 3 + 1 and 4 + 1. They must change together with the descriptor.
    profile.caps = {3, 4, 5};
    profile.reportDescriptor = kThreeKindsDescriptor;
    profile.manufacturer = u"Maker";
    profile.product = u"Gadget";
    profile.serialNumber = std::move(serial);
    profile.systemNames = hid::SystemNames{"Maker Gadget", "usb-1/input1", hid::kBusUsb};
    profile.interfaceNumber = 1;
    // The stored report begins with its own ID, followed by the four data bytes. The request table
    // expects exactly these five bytes wherever a command must leave the feature report alone.
    profile.featureReports[0x03] = {0x03, 0x00, 0x00, 0x00, 0x00};
    // What the device hands over when asked for input report 1, so "get --input 1" prints "01 05
    // 06".
    profile.currentInputReport = Bytes{0x01, 0x05, 0x06};
    return profile;
}

// Adds nothing to the session fixture; it gives these tests their own suite name and the
// parameterized suites below a common base.
class AnyDevice : public CtlSessionTest {};

// Plugs four devices that differ in what can be learned about them: a board, a device with awkward
// strings, one that opens for writing only and one that does not open at all. The expected text
// then shows which part of a line changes or drops out in each case.
TEST_F(AnyDevice, DevicesListsEveryDeviceWithWhatTheSystemTells) {
    sim.plug(boardAt("/dev/hidraw0", u"A-1"));
    auto gadget = numberedDevice("/dev/hidraw1", u"G\x1b[2J");  // a serial with an escape
    gadget.product = u"Gad\u00e9get \u03a9";
    sim.plug(gadget);
    auto keyboard = numberedDevice("/dev/hidraw2", u"");
    // Two top-level collections, 0001:0006 and then 000C:0001. The text listing names the first
    // one only.
    keyboard.reportDescriptor = {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0xC0,
                                 0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01, 0xC0};
    // Only the read-write open is turned off, so the device stays listed with the note that it can
    // be used for send and get.
    keyboard.opensReadWrite = false;
    keyboard.systemNames->bus = hid::kBusBluetooth;
    // With -1 the line has no interface part.
    keyboard.interfaceNumber = -1;
    sim.plug(keyboard);
    auto closed = numberedDevice("/dev/hidraw3", u"C");
    // With both ways of opening refused, the device must still be listed. The empty descriptor
    // turns its usage into "unknown" and the missing system names turn its bus into "other", but
    // IDs, interface and strings remain.
    closed.opensReadWrite = closed.opensWriteOnly = false;
    closed.reportDescriptor.clear();
    closed.systemNames.reset();
    sim.plug(closed);

    // A device that cannot be opened is no failure of the command: the status is success and
    // standard error stays empty.
    EXPECT_EQ(run({"devices"}), ctl::kSuccess);
    EXPECT_EQ(out.text(),
              "/dev/hidraw0  04CC:1235 1.00  other  usage FF00:0001  \"Tolvane\" "
              "\"Dorlit Evaluation Board\" \"A-1\"\n"
              "/dev/hidraw1  1234:5678 1.02  usb  usage FF00:0001  interface 1  \"Maker\" "
              "\"Gad\u00e9get \u03a9\" \"G\\u001b[2J\"\n"
              "/dev/hidraw2  1234:5678 1.02  bluetooth  usage 0001:0006  \"Maker\" \"Gadget\" "
              "\"\"  (the system keeps its input reports: send and get only)\n"
              "/dev/hidraw3  1234:5678 1.02  other  usage unknown  interface 1  \"Maker\" "
              "\"Gadget\" \"C\"  (cannot be opened: listed from what the system tells)\n");
    EXPECT_EQ(err.text(), "");
}

TEST_F(AnyDevice, DevicesJsonAndFilters) {
    sim.plug(boardAt("/dev/hidraw0", u"A-1"));
    auto keyboard = numberedDevice("/dev/hidraw2", u"K");
    // The consumer page 0x0C stands in the second collection on purpose, so that a filter looking
    // at the first collection alone would miss this device.
    keyboard.reportDescriptor = {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0xC0,
                                 0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01, 0xC0};
    sim.plug(keyboard);
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> paths;  // listed, in order
    };
    // IDs are read as hex with or without 0x and compared as whole numbers: "4cc" finds 04CC,
    // while "1" does not find the board's 1235. A filter that matches nothing gives an empty list
    // and still ends with success.
    const Case cases[] = {
        {{"devices"}, {"/dev/hidraw0", "/dev/hidraw2"}},
        {{"devices", "--vid", "4cc"}, {"/dev/hidraw0"}},
        {{"devices", "--vid", "0x1234", "--pid", "5678"}, {"/dev/hidraw2"}},
        {{"devices", "--pid", "1"}, {}},
        // Any top-level collection's page counts, not only the first.
        {{"devices", "--usage-page", "0C"}, {"/dev/hidraw2"}},
        {{"devices", "--usage-page", "FF00"}, {"/dev/hidraw0"}},
        {{"--path", "/dev/hidraw2", "devices"}, {"/dev/hidraw2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        out.clear();
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.begin(), "--json");
        EXPECT_EQ(run(arguments), ctl::kSuccess);
        // Both sides are reduced to the path fields joined without a separator, so one comparison
        // checks which devices are listed, their order and that there are no others.
        std::string paths;
        for (const std::string& path : c.paths) {
            paths += "\"path\":\"" + path + "\"";
        }
        std::string listed;
        // Cuts out the text from each "path": up to the next comma. This relies on another field
        // following the path and on paths that hold no comma. Starting again at at + 1 keeps the
        // search from finding the same place twice.
        for (std::size_t at = out.text().find("\"path\":"); at != std::string::npos;
             at = out.text().find("\"path\":", at + 1)) {
            listed += out.text().substr(at, out.text().find(',', at) - at);
        }
        EXPECT_EQ(listed, paths) << out.text();
    }
    out.clear();
    // One object is checked in full, byte for byte. JSON numbers are decimal: 4660 is 0x1234,
    // 22136 is 0x5678, and the collection [12,1] is usage 1 on page 0x0C. Unlike the text listing,
    // this one names both collections.
    EXPECT_EQ(run({"--json", "--path", "/dev/hidraw2", "devices"}), ctl::kSuccess);
    EXPECT_EQ(out.text(),
              R"([{"path":"/dev/hidraw2","vendor_id":4660,"product_id":22136,"release":"1.02",)"
              R"("bus":"usb","usage_page":1,"usage":6,"collections":[[1,6],[12,1]],"interface":1,)"
              R"("manufacturer":"Maker","product":"Gadget","serial_number":"K",)"
              R"("access":"read-write"}])"
              "\n");
}

struct ChoiceCase {
    std::vector<std::string> arguments;
    int status;
    std::string error;  // the start of the one error line; empty: none
};

// Runs one command line for each table row against the same three devices.
class DeviceChoice : public AnyDevice, public ::testing::WithParamInterface<ChoiceCase> {};

// These commands never pick a device on their own, and never one of several.
TEST_P(DeviceChoice, NamesOneDeviceOrEndsWithAStatus) {
    // The first two devices share 1234:5678 and differ in path and serial number, so the IDs alone
    // are ambiguous. The board has other IDs and must not show up in the message that lists the
    // candidates.
    sim.plug(numberedDevice("/dev/hidraw1", u"S-1"));
    sim.plug(numberedDevice("/dev/hidraw2", u"S-2"));
    sim.plug(boardAt("/dev/hidraw0", u"A-1"));
    EXPECT_EQ(run(GetParam().arguments), GetParam().status);
    if (GetParam().error.empty()) {
        EXPECT_EQ(err.text(), "");
    } else {
        expectOneErrorLine(GetParam().error);
    }
}

// Two kinds of failure are kept apart. A command line that does not settle on one device is a
// usage error: no choice at all, --serial, both --path and --device, or IDs that two devices
// share. A choice that is clear but fits nothing attached ends with kNoBoard. The rows with
// --serial and with both options name a device that is present, so it is the form of the choice
// that is refused. The last two rows succeed, one by IDs with a serial number and one by path.
INSTANTIATE_TEST_SUITE_P(
    Table, DeviceChoice,
    ::testing::Values(
        ChoiceCase{{"get", "--feature", "3"}, ctl::kUsageError, "get needs a device"},
        ChoiceCase{{"send", "02"}, ctl::kUsageError, "send needs a device"},
        ChoiceCase{{"read", "--count", "1"}, ctl::kUsageError, "read needs a device"},
        ChoiceCase{{"--serial", "S-1", "get", "--feature", "3"},
                   ctl::kUsageError,
                   "--serial picks a board"},
        ChoiceCase{{"--path", "/dev/hidraw1", "get", "--feature", "3", "--device", "1234:5678"},
                   ctl::kUsageError,
                   "--path and --device both choose a device"},
        ChoiceCase{{"get", "--feature", "3", "--device", "1234:5678"},
                   ctl::kUsageError,
                   "2 devices are 1234:5678 (/dev/hidraw1, /dev/hidraw2)"},
        ChoiceCase{{"get", "--feature", "3", "--device", "1234:9999"},
                   ctl::kNoBoard,
                   "no HID device 1234:9999 is attached"},
        ChoiceCase{{"get", "--feature", "3", "--device", "1234:5678:S-3"},
                   ctl::kNoBoard,
                   "no HID device 1234:5678 with serial number 'S-3' is attached"},
        ChoiceCase{{"--path", "/dev/hidraw9", "get", "--feature", "3"},
                   ctl::kNoBoard,
                   "no HID device is attached at '/dev/hidraw9'"},
        ChoiceCase{{"get", "--feature", "3", "--device", "0x1234:0x5678:S-2"}, ctl::kSuccess, ""},
        ChoiceCase{{"--path", "/dev/hidraw1", "get", "--feature", "3"}, ctl::kSuccess, ""}));

// The defaults describe a request that changes nothing: no output report written and feature
// report 3 still all zeros. Rows for refused requests leave them out and so also check that
// nothing reached the device.
struct RequestCase {
    std::vector<std::string> arguments;  // after --path of the device
    bool numbered;                       // the numbered device; otherwise the board
    int status;
    std::string out;    // all of standard output
    std::string error;  // the start of the one error line; empty: none
    std::vector<Bytes> written = {};
    Bytes feature3 = {0x03, 0x00, 0x00, 0x00, 0x00};  // feature report 3 afterwards
};

class ReportRequests : public AnyDevice, public ::testing::WithParamInterface<RequestCase> {};

// Every report is checked against the device's own descriptor before anything reaches it, and
// padded to its report's length.
TEST_P(ReportRequests, AreCheckedAgainstTheDescriptor) {
    const RequestCase& c = GetParam();
    // Both kinds of device are plugged at the same path, so a row's arguments need not depend on
    // which one it uses.
    const auto id = c.numbered ? sim.plug(numberedDevice("/dev/hidraw1", u"S-1"))
                               : sim.plug(boardAt("/dev/hidraw1", u"A-1"));
    std::vector<std::string> arguments = {"--path", "/dev/hidraw1"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    EXPECT_EQ(run(arguments), c.status);
    EXPECT_EQ(out.text(), c.out);
    if (c.error.empty()) {
        EXPECT_EQ(err.text(), "");
    } else {
        expectOneErrorLine(c.error);
    }
    // Holds output reports only: the row that sends feature report 03 expects an empty list here
    // and finds its bytes in the feature report below.
    EXPECT_EQ(sim.writtenReports(id), c.written);
    // Only the numbered device is set up with feature report 3, and at() throws for an ID that has
    // no entry.
    if (c.numbered) {
        EXPECT_EQ(sim.featureReports(id).at(0x03), c.feature3);
    }
    // The command must close what it opened on the refused paths as well.
    EXPECT_EQ(sim.openChannelCount(id), 0);
}

// Lengths count the ID byte: output report 02 has 1 + 3 bytes, so "02 11" is padded to 02 11 00 00
// and five bytes are refused. Bytes may be given singly, with 0x, as one digit or run together.
// With --raw neither check nor padding applies: 05 11 goes out as it stands, and a wrong feature
// ID ends in kIoError from the device instead of a usage error. With --length 2 the answer 01 05
// 06 is cut to 01 05.
INSTANTIATE_TEST_SUITE_P(
    Table, ReportRequests,
    ::testing::Values(
        // Output reports.
        RequestCase{{"send", "02", "11"},
                    true,
                    ctl::kSuccess,
                    "02 11 00 00\n",
                    "",
                    {{0x02, 0x11, 0x00, 0x00}}},
        RequestCase{{"send", "0x02", "0x11", "0x2"},
                    true,
                    ctl::kSuccess,
                    "02 11 02 00\n",
                    "",
                    {{0x02, 0x11, 0x02, 0x00}}},
        RequestCase{{"send", "02112233"},
                    true,
                    ctl::kSuccess,
                    "02 11 22 33\n",
                    "",
                    {{0x02, 0x11, 0x22, 0x33}}},
        RequestCase{{"send", "02", "11", "22", "33", "44"},
                    true,
                    ctl::kUsageError,
                    "",
                    "5 bytes are longer than output report 02 (4 bytes, its ID byte counted); "
                    "it defines output report 02 (4 bytes)"},
        RequestCase{{"send", "05", "11"},
                    true,
                    ctl::kUsageError,
                    "",
                    "report 05 is not an output report of this device; it defines output "
                    "report 02 (4 bytes)"},
        RequestCase{
            {"send", "--raw", "05", "11"}, true, ctl::kSuccess, "05 11\n", "", {{0x05, 0x11}}},
        // The board numbers no reports: its output report goes behind a 00.
        RequestCase{{"send", "00", "5a"}, false, ctl::kSuccess, "00 5A\n", "", {{0x00, 0x5A}}},
        RequestCase{{"send", "00"}, false, ctl::kSuccess, "00 00\n", "", {{0x00, 0x00}}},
        RequestCase{{"send", "01", "5a"},
                    false,
                    ctl::kUsageError,
                    "",
                    "report 01 is not an output report of this device (it numbers no reports: "
                    "give 00 as the ID); it defines output report 00 (2 bytes)"},
        RequestCase{{"--json", "send", "02", "11"},
                    true,
                    ctl::kSuccess,
                    R"({"kind":"output","id":2,"bytes":[2,17,0,0]})"
                    "\n",
                    "",
                    {{0x02, 0x11, 0x00, 0x00}}},
        // Feature reports.
        RequestCase{{"send", "--feature", "03", "aa"},
                    true,
                    ctl::kSuccess,
                    "03 AA 00 00 00\n",
                    "",
                    {},
                    {0x03, 0xAA, 0x00, 0x00, 0x00}},
        RequestCase{{"send", "--feature", "02", "aa"},
                    true,
                    ctl::kUsageError,
                    "",
                    "report 02 is not a feature report of this device; it defines feature "
                    "report 03 (5 bytes)"},
        RequestCase{{"send", "--feature", "00", "01"},
                    false,
                    ctl::kUsageError,
                    "",
                    "this device has no feature report; it defines no feature reports"},
        RequestCase{{"send", "--feature", "--raw", "04", "01"},
                    true,
                    ctl::kIoError,
                    "",
                    "the device refused the feature report 04"},
        RequestCase{{"get", "--feature", "3"}, true, ctl::kSuccess, "03 00 00 00 00\n", ""},
        RequestCase{{"--json", "get", "--feature", "0x03"},
                    true,
                    ctl::kSuccess,
                    R"({"kind":"feature","id":3,"bytes":[3,0,0,0,0]})"
                    "\n",
                    ""},
        RequestCase{{"get", "--feature", "1"},
                    true,
                    ctl::kUsageError,
                    "",
                    "report 01 is not a feature report of this device; it defines feature "
                    "report 03 (5 bytes)"},
        RequestCase{{"get", "--feature", "--raw", "1"},
                    true,
                    ctl::kIoError,
                    "",
                    "the device refused the request for feature report 01"},
        // Input reports by request.
        RequestCase{{"get", "--input", "1"}, true, ctl::kSuccess, "01 05 06\n", ""},
        RequestCase{{"get", "--input", "1", "--length", "2"}, true, ctl::kSuccess, "01 05\n", ""},
        RequestCase{{"get", "--input", "3"},
                    true,
                    ctl::kUsageError,
                    "",
                    "report 03 is not an input report of this device; it defines input report "
                    "01 (3 bytes)"}));

// Goes through two commands in a row, so the value read back must come from the device and not
// from the command that sent it.
TEST_F(AnyDevice, SentFeatureReportComesBackAndSilenceIsSaid) {
    const auto id = sim.plug(numberedDevice("/dev/hidraw1", u"S-1"));
    EXPECT_EQ(run({"--path", "/dev/hidraw1", "send", "--feature", "03", "01", "02", "03", "04"}),
              ctl::kSuccess);
    // The send command printed its report too; without clearing, the comparison below would see
    // both lines.
    out.clear();
    EXPECT_EQ(run({"--path", "/dev/hidraw1", "get", "--feature", "3"}), ctl::kSuccess);
    EXPECT_EQ(out.text(), "03 01 02 03 04\n");

    // The device stays attached but no longer answers. That is an I/O error with its own wording,
    // distinct from a device that refuses the request, and nothing may appear on standard output.
    sim.setUnresponsive(id, true);
    out.clear();
    EXPECT_EQ(run({"--path", "/dev/hidraw1", "get", "--feature", "3"}), ctl::kIoError);
    EXPECT_EQ(out.text(), "");
    expectOneErrorLine("the device did not answer the request for feature report 03");
}

// Sending must work where only a write-only open succeeds, whereas reading input reports needs the
// read-write open and has to end with an error.
TEST_F(AnyDevice, WriteOnlyDevicesTakeReportsButAreNotRead) {
    auto profile = numberedDevice("/dev/hidraw1", u"S-1");
    profile.opensReadWrite = false;
    // The reason given for the refusal decides the message: access denied is reported as missing
    // permission.
    profile.readWriteRefusal = hid::OpenRefusal::AccessDenied;
    const auto id = sim.plug(profile);
    EXPECT_EQ(run({"--path", "/dev/hidraw1", "send", "02", "01"}), ctl::kSuccess);
    const std::vector<Bytes> written = {{0x02, 0x01, 0x00, 0x00}};
    EXPECT_EQ(sim.writtenReports(id), written);
    EXPECT_EQ(run({"--path", "/dev/hidraw1", "read", "--count", "1"}), ctl::kIoError);
    expectOneErrorLine("no permission to open /dev/hidraw1 to read its input reports");
}

// One run of the read command and what the device does meanwhile. The reports include the leading
// ID byte, which is 00 for the board, even where the expected output leaves it out.
struct ReadCase {
    std::vector<std::string> arguments;  // after --path of the device
    bool numbered;
    std::vector<Bytes> reports;  // sent once the command reads, as the system hands them over
    bool unplugAfter;
    int status;
    std::string out;
    std::string error;
};

class ReadReports : public AnyDevice, public ::testing::WithParamInterface<ReadCase> {};

// The read command blocks this thread, so a second thread plays the device: it waits for a reader,
// sends the reports and, if the row asks for it, unplugs the device.
TEST_P(ReadReports, OneLinePerReportUntilTheirEnd) {
    const ReadCase& c = GetParam();
    const auto id = c.numbered ? sim.plug(numberedDevice("/dev/hidraw1", u"S-1"))
                               : sim.plug(boardAt("/dev/hidraw1", u"A-1"));
    board = std::thread([&] {
        const auto deadline = std::chrono::steady_clock::now() + 20s;  // only against hangs
        // Sending starts once the command has a channel reading, so the reports do not go out
        // before anyone listens. At the deadline the loop gives up and the test goes on to its
        // checks.
        while (sim.readingChannelCount(id) == 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(1ms);
        }
        for (const Bytes& report : c.reports) {
            sim.sendInputReport(id, report);
        }
        if (c.unplugAfter) {
            // Waits for the report's line to be printed before pulling the device. Otherwise the
            // removal could overtake the report, and the expected line might be missing.
            ASSERT_TRUE(out.waitFor("\n"));
            sim.unplug(id);
        }
    });
    std::vector<std::string> arguments = {"--path", "/dev/hidraw1"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    EXPECT_EQ(run(arguments), c.status);
    // Joined before the checks, because the thread uses the output, the simulation and this
    // function's locals by reference.
    board.join();
    EXPECT_EQ(out.text(), c.out);
    if (c.error.empty()) {
        EXPECT_EQ(err.text(), "");
    } else {
        expectOneErrorLine(c.error);
    }
    EXPECT_EQ(sim.openChannelCount(id), 0);
}

// A run ends by count, by time or by losing the device. A timeout before the count is reached
// gives kWatchTimeout: the row asking for 3 reports gets 1. Without --count the timeout is the
// planned end, so the status is success even with no report. A lost device is an I/O error, but
// the line already printed stays. The numbered device's ID byte is printed as part of the report,
// while the board's 00 is dropped, so 00 01 appears as 01.
INSTANTIATE_TEST_SUITE_P(
    Table, ReadReports,
    ::testing::Values(
        ReadCase{{"read", "--count", "2"},
                 true,
                 {{0x01, 0x05, 0x06}, {0x01, 0x07, 0x08}},
                 false,
                 ctl::kSuccess,
                 "2026-01-02T03:04:05.678Z 01 05 06\n2026-01-02T03:04:05.678Z 01 07 08\n",
                 ""},
        // The board numbers no reports: the 00 the system puts in front is not its byte.
        ReadCase{{"read", "--count", "1"},
                 false,
                 {{0x00, 0x01}},
                 false,
                 ctl::kSuccess,
                 "2026-01-02T03:04:05.678Z 01\n",
                 ""},
        ReadCase{{"--json", "read", "--count", "1"},
                 true,
                 {{0x01, 0x05, 0x06}},
                 false,
                 ctl::kSuccess,
                 R"({"time":"2026-01-02T03:04:05.678Z","id":1,"bytes":[1,5,6]})"
                 "\n",
                 ""},
        ReadCase{{"read", "--count", "1", "--decode"},
                 false,
                 {{0x00, 0x01}},
                 false,
                 ctl::kSuccess,
                 "2026-01-02T03:04:05.678Z report 0: 0x0002 = 1\n",
                 ""},
        ReadCase{{"read", "--count", "3", "--timeout", "0.2"},
                 true,
                 {{0x01, 0x05, 0x06}},
                 false,
                 ctl::kWatchTimeout,
                 "2026-01-02T03:04:05.678Z 01 05 06\n",
                 ""},
        ReadCase{{"read", "--timeout", "0.2"}, true, {}, false, ctl::kSuccess, "", ""},
        ReadCase{{"read"},
                 true,
                 {{0x01, 0x05, 0x06}},
                 true,
                 ctl::kIoError,
                 "2026-01-02T03:04:05.678Z 01 05 06\n",
                 "the device at /dev/hidraw1 is gone, or its reports can no longer be read"}));

// Neither run has a count or a timeout, so each one ends only through the event under test. Both
// endings count as normal and give success.
TEST_F(AnyDevice, ReadEndsAtAnInterruptAndAClosedPipe) {
    const auto id = sim.plug(numberedDevice("/dev/hidraw1", u"S-1"));
    board = std::thread([&] {
        // No report is sent in this run, so setting the flag is what makes the command return.
        std::this_thread::sleep_for(50ms);
        stop = true;
    });
    EXPECT_EQ(run({"--path", "/dev/hidraw1", "read"}), ctl::kSuccess);
    board.join();
    // The flag is shared with the next run, which would otherwise stop before it reads anything.
    stop = false;

    // Lets one write through and makes the following one fail as a closed pipe does.
    out.failAfter(1, std::errc::broken_pipe);
    board = std::thread([&] {
        const auto deadline = std::chrono::steady_clock::now() + 20s;  // only against hangs
        while (sim.readingChannelCount(id) == 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(1ms);
        }
        // The first report uses up the one line allowed and the second runs into the broken pipe.
        // A single report would leave the command waiting for more.
        for (int i = 0; i < 3; ++i) {
            sim.sendInputReport(id, {0x01, 0x05, 0x06});
        }
    });
    EXPECT_EQ(run({"--path", "/dev/hidraw1", "read"}), ctl::kSuccess);
    // The first run printed nothing, so this one line belongs to the second run and shows that
    // output stopped at the failure.
    EXPECT_EQ(out.lineCount(), 1);
    EXPECT_EQ(sim.openChannelCount(id), 0);
}

}  // namespace
