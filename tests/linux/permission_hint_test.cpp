/*
 * Checks the line PermissionHint prints when a device node may not be opened, using a temporary
 * file as its output. A test reports refusals by attributes, sysfs path and node, then reads the
 * whole file back and compares. The caller's predicate picks the devices worth a hint, and the
 * sysfs path decides whether one has been told already.
 */
#include "platform/hid/linux/permission_hint.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

namespace hid::hidraw {
namespace {

// unique_ptr does not call its deleter for null, so fclose gets no null when tmpfile fails.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Reads up to end of file, which leaves the position there, so the hint's next line is appended.
// The int result keeps EOF apart from a 0xFF byte.
std::string contentsOf(std::FILE* file) {
    std::rewind(file);
    std::string text;
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
        text.push_back(static_cast<char>(c));
    }
    return text;
}

// The hint is the caller's: its program name, its devices and its remedy, nothing of its own.
AccessHint testHint() {
    return {"test-tool", "the test device", "install the rule 99-test.rules and plug it in again",
            [](const DeviceAttributes& device) {
                return device.VendorID == 0x1209 && device.ProductID == 0x0001;
            }};
}

TEST(PermissionHintTest, NamesTheRuleOncePerDeviceInstanceAndIgnoresOtherDevices) {
    std::unique_ptr<std::FILE, FileCloser> out(std::tmpfile());
    ASSERT_NE(out, nullptr);
    PermissionHint hint(out.get(), testHint());
    const DeviceAttributes device{0x1209, 0x0001, 0x0100};

    hint.refused(device, "/sys/devices/a/hidraw0", "/dev/hidraw0");
    hint.refused(device, "/sys/devices/a/hidraw0", "/dev/hidraw0");
    const std::string once = contentsOf(out.get());
    EXPECT_NE(once.find("99-test.rules"), std::string::npos);
    EXPECT_NE(once.find("/dev/hidraw0"), std::string::npos);
    EXPECT_EQ(once.find('\n'), once.size() - 1) << "one line, said once";
    EXPECT_EQ(once,
              "test-tool: no permission to open the test device at /dev/hidraw0; install the rule "
              "99-test.rules and plug it in again\n");

    // One differs in product, the other in vendor: both IDs must match.
    hint.refused({0x1209, 0x0002, 0}, "/sys/devices/b/hidraw1", "/dev/hidraw1");
    hint.refused({0x1208, 0x0001, 0}, "/sys/devices/c/hidraw2", "/dev/hidraw2");
    EXPECT_EQ(contentsOf(out.get()), once) << "other devices are root-only on purpose";

    // Same node and IDs, but a new sysfs path, so the hint is told again.
    hint.refused(device, "/sys/devices/d/hidraw0", "/dev/hidraw0");  // plugged in again
    const std::string twice = contentsOf(out.get());
    EXPECT_EQ(twice.substr(once.size()), once);
}

TEST(PermissionHintTest, AHintWithoutDevicesTellsNothing) {
    std::unique_ptr<std::FILE, FileCloser> out(std::tmpfile());
    ASSERT_NE(out, nullptr);
    // The default hint has no predicate to call; a refusal must then print nothing.
    PermissionHint hint(out.get(), AccessHint{});
    hint.refused({0x1209, 0x0001, 0}, "/sys/devices/a/hidraw0", "/dev/hidraw0");
    EXPECT_EQ(contentsOf(out.get()), "");
}

}  // namespace
}  // namespace hid::hidraw
