#include "platform/hid/linux/permission_hint.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

namespace hid::hidraw {
namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

std::string contentsOf(std::FILE* file) {
    std::rewind(file);
    std::string text;
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
        text.push_back(static_cast<char>(c));
    }
    return text;
}

TEST(PermissionHintTest, NamesTheRuleOncePerBoardInstanceAndIgnoresOtherDevices) {
    std::unique_ptr<std::FILE, FileCloser> out(std::tmpfile());
    ASSERT_NE(out, nullptr);
    PermissionHint hint(out.get());
    const DeviceAttributes board{0x04CC, 0x1235, 0x0100};

    hint.boardRefused(board, "/sys/devices/a/hidraw0", "/dev/hidraw0");
    hint.boardRefused(board, "/sys/devices/a/hidraw0", "/dev/hidraw0");
    const std::string once = contentsOf(out.get());
    EXPECT_NE(once.find("70-dorlit-board.rules"), std::string::npos);
    EXPECT_NE(once.find("/dev/hidraw0"), std::string::npos);
    EXPECT_EQ(once.find('\n'), once.size() - 1) << "one line, said once";

    hint.boardRefused({0x04CC, 0x1236, 0}, "/sys/devices/b/hidraw1", "/dev/hidraw1");
    hint.boardRefused({0x04CD, 0x1235, 0}, "/sys/devices/c/hidraw2", "/dev/hidraw2");
    EXPECT_EQ(contentsOf(out.get()), once) << "other devices are root-only on purpose";

    hint.boardRefused(board, "/sys/devices/d/hidraw0", "/dev/hidraw0");  // plugged in again
    const std::string twice = contentsOf(out.get());
    EXPECT_EQ(twice.substr(once.size()), once);
}

}  // namespace
}  // namespace hid::hidraw
