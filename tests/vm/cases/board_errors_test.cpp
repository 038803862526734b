// dorlit-virtual-board's refusals, run on the host against stand-in system folders: each one
// must be a single line that names what is missing, with a non-zero exit and nothing made.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/vm/support/child_process.h"
#include "tests/vm/support/hang_guard.h"

namespace {

using vmtest::kWait;
namespace fs = std::filesystem;

struct RefusalCase {
    const char* name;
    // Only the first "@" in an option is replaced, so "@/udc" becomes the scratch path followed by
    // "/udc".
    std::vector<std::string> options;  // "@" stands for the case's scratch folder
    std::vector<std::string> folders;  // made inside the scratch folder first
    // In the table below, 1 goes with something the system lacks and 2 with options that are
    // refused as given.
    int exitStatus;
    // Matched as a substring of the output, so an entry can stop before the part that varies, as
    // "no USB device controller (UDC) in" does before the path.
    const char* message;
};

// Names the case in gtest's messages instead of dumping its bytes.
void PrintTo(const RefusalCase& c, std::ostream* out) {
    *out << c.name;
}

class VirtualBoardRefuses : public testing::TestWithParam<RefusalCase> {
protected:
    void SetUp() override {
        // The process ID and the case name together keep runs at the same time out of each other's
        // folders.
        scratch_ = fs::temp_directory_path() /
                   ("vboard-" + std::to_string(::getpid()) + "-" + GetParam().name);
        fs::create_directories(scratch_);
        for (const auto& folder : GetParam().folders) {
            fs::create_directories(scratch_ / folder);
        }
    }
    void TearDown() override { fs::remove_all(scratch_); }

    fs::path scratch_;
};

TEST_P(VirtualBoardRefuses, WithOneLineThatSaysWhatIsMissing) {
    std::vector<std::string> command{VIRTUAL_BOARD_PROGRAM, "--lines"};
    // Taken by value because the "@" is replaced in place, while the parameter itself is const and
    // shared.
    for (std::string option : GetParam().options) {
        if (const auto at = option.find('@'); at != std::string::npos) {
            option.replace(at, 1, scratch_.string());
        }
        command.push_back(option);
    }
    vmtest::ChildProcess board(command);
    // With its input at an end, a program that started after all cannot sit waiting for a command.
    board.closeInput();
    // A timeout or death by a signal yields no status at all, which equals neither 1 nor 2. The
    // wait also collects the last output, so it has to come before the checks on the text.
    EXPECT_EQ(board.waitForExit(kWait), GetParam().exitStatus) << board.output();
    EXPECT_NE(board.output().find(GetParam().message), std::string::npos) << board.output();
    // Standard output and standard error share one pipe, so a stray line on either one breaks the
    // count.
    EXPECT_EQ(std::count(board.output().begin(), board.output().end(), '\n'), 1) << board.output();
    // Nothing was made in the stand-in configfs.
    const fs::path gadgets = scratch_ / "config" / "usb_gadget";
    // Only configfs_not_mounted makes this folder in advance; for the others its absence already
    // shows that nothing was made.
    if (fs::exists(gadgets)) {
        EXPECT_TRUE(fs::is_empty(gadgets));
    }
}

// no_udc_folder and no_udc differ only in whether the class folder exists: a missing folder and an
// empty one must both be refused. named_udc_missing has a controller, but under another name than
// the one asked for.
INSTANTIATE_TEST_SUITE_P(
    Cases, VirtualBoardRefuses,
    testing::Values(
        RefusalCase{"no_uhid",
                    {"--uhid-device", "@/uhid"},
                    {},
                    1,
                    "/uhid not found: load the uhid kernel module (sudo modprobe uhid)"},
        RefusalCase{"no_udc_folder",
                    {"--transport", "gadget", "--udc-class", "@/udc"},
                    {},
                    1,
                    "no USB device controller (UDC) in"},
        RefusalCase{"no_udc",
                    {"--transport", "gadget", "--udc-class", "@/udc"},
                    {"udc"},
                    1,
                    "load dummy_hcd for a software one (sudo modprobe dummy_hcd)"},
        RefusalCase{"named_udc_missing",
                    {"--transport", "gadget", "--udc-class", "@/udc", "--udc", "musb-hdrc.0"},
                    {"udc/dummy_udc.0"},
                    1,
                    "no USB device controller named musb-hdrc.0"},
        RefusalCase{"configfs_not_mounted",
                    {"--transport", "gadget", "--udc-class", "@/udc", "--configfs", "@/config"},
                    {"udc/dummy_udc.0", "config/usb_gadget"},
                    1,
                    "configfs is not mounted at"},
        RefusalCase{"no_vhci",
                    {"--transport", "usbip", "--vhci", "@/vhci_hcd.0"},
                    {},
                    1,
                    "no USB/IP virtual host controller at"},
        RefusalCase{"fault_the_transport_cannot_play",
                    {"--transport", "gadget", "--fault", "strings-stalled"},
                    {},
                    2,
                    "--fault strings-stalled needs --transport usbip"},
        RefusalCase{"unknown_transport", {"--transport", "serial"}, {}, 2, "unknown transport"},
        RefusalCase{"missing_value", {"--serial"}, {}, 2, "--serial needs a value"}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
