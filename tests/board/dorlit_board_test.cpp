#include "board/dorlit_board.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

TEST(DorlitBoard, PinNamesAndLedBitsGoBothWays) {
    struct Case {
        std::string name;
        std::optional<int> bit;
    };
    const Case cases[] = {
        {"P1.16", 0},  {"P1.18", 2},   {"P1.23", 7},  {"p1.17", 1}, {"P1.15", {}},  {"P1.24", {}},
        {"P1.", {}},   {"P1", {}},     {"P2.16", {}}, {"P1.x", {}}, {"P1.16x", {}}, {"P1,16", {}},
        {"Q1.16", {}}, {"P1.-16", {}}, {"", {}},      {"16", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(board::ledBitOfPin(c.name), c.bit) << c.name;
        if (c.bit && c.name.front() == 'P') {
            EXPECT_EQ(board::pinName(*c.bit), c.name);
        }
    }
    for (int bit = 0; bit < board::kLedCount; ++bit) {
        EXPECT_EQ(board::ledBitOfPin(board::pinName(bit)), bit);
    }
}

TEST(DorlitBoard, OnlyWordsOnTheLedPortLookLikePins) {
    const std::pair<const char*, bool> cases[] = {
        {"P1.18=on", true}, {"p1", true}, {"P1x", true}, {"P2.16", false},
        {"0x04", false},    {"P", false}, {"", false},   {"1P", false},
    };
    for (const auto& [word, pin] : cases) {
        EXPECT_EQ(board::startsWithLedPort(word), pin) << word;
    }
}

TEST(DorlitBoard, ReportsCarryTheWholeLedByteAndTheInt1State) {
    EXPECT_EQ(board::ledReport(0x00), (board::OutputReport{0x00, 0x00}));
    EXPECT_EQ(board::ledReport(0x81), (board::OutputReport{0x00, 0x81}));

    struct Case {
        std::vector<std::uint8_t> data;
        std::optional<bool> pressed;
    };
    const Case cases[] = {
        {{0x00}, false}, {{0x01}, true}, {{0xFF}, true}, {{0x00, 0x01}, false}, {{}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(board::int1Pressed(c.data.data(), c.data.size()), c.pressed)
            << "first of " << c.data.size() << " bytes";
    }
    EXPECT_EQ(board::int1Pressed(nullptr, 1), std::nullopt);
}

// The udev rule that packaging installs grants access to the identity the program looks for, on
// the USB bus only (a Bluetooth or I2C device may claim the same IDs), and the hint that the
// program prints names that rule.
TEST(DorlitBoard, TheUdevRuleAndTheAccessHintAgreeWithTheIdentity) {
    std::ifstream file(BOARD_UDEV_RULE);
    ASSERT_TRUE(file) << BOARD_UDEV_RULE;
    std::stringstream rule;
    rule << file.rdbuf();
    EXPECT_NE(rule.str().find("KERNELS==\"0003:" + board::usbId() + ".*\""), std::string::npos)
        << rule.str();

    const hid::AccessHint hint = board::accessHint("some-program");
    EXPECT_EQ(hint.program, "some-program");
    EXPECT_NE(hint.remedy.find("70-dorlit-board.rules"), std::string::npos) << hint.remedy;
    ASSERT_TRUE(hint.concerns);
    const auto vid = board::kVendorId;
    const auto pid = board::kProductId;
    EXPECT_TRUE(hint.concerns({vid, pid, 0}));
    EXPECT_FALSE(hint.concerns({vid, static_cast<std::uint16_t>(pid + 1), 0}));
    EXPECT_FALSE(hint.concerns({static_cast<std::uint16_t>(vid + 1), pid, 0}));
    EXPECT_FALSE(hint.concerns({pid, vid, 0}));
}

// Each rule of the file gives the board to the user at the seat and to the plugdev group, and to
// nobody else: a mode with any bit for other users would open the board to every account.
TEST(DorlitBoard, TheUdevRuleGrantsTheSeatAndPlugdevOnly) {
    std::ifstream file(BOARD_UDEV_RULE);
    ASSERT_TRUE(file) << BOARD_UDEV_RULE;
    int rules = 0;
    for (std::string line; std::getline(file, line);) {
        if (line.empty() || line.front() == '#') {
            continue;
        }
        ++rules;
        EXPECT_NE(line.find("TAG+=\"uaccess\""), std::string::npos) << line;
        EXPECT_NE(line.find("GROUP=\"plugdev\""), std::string::npos) << line;
        const auto mode = line.find("MODE=\"");
        ASSERT_NE(mode, std::string::npos) << line;
        const std::string digits = line.substr(mode + 6, 4);
        EXPECT_EQ(digits.size(), 4u) << line;
        EXPECT_EQ(digits.back(), '0') << "other users get access: " << line;
    }
    EXPECT_EQ(rules, 2) << "the hidraw node and the USB device";
}

}  // namespace
