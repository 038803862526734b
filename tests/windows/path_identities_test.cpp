#include <gtest/gtest.h>

#include <string>

#include "platform/hid/windows/path_identities.h"

namespace {

const std::string kBoard = "\\\\?\\hid#vid_04cc&pid_1235#7&2a3b4c5d&0&0000#{4d1e55b2}";
const std::string kBoardUpper = "\\\\?\\HID#VID_04CC&PID_1235#7&2A3B4C5D&0&0000#{4D1E55B2}";
const std::string kOther = "\\\\?\\hid#vid_046d&pid_c077#7&11&0&0000#{4d1e55b2}";

TEST(PathIdentities, SamePathInAnyCaseIsTheSameInstance) {
    hid::windows::PathIdentities identities;
    EXPECT_EQ(identities.instanceIdFor(kBoard), identities.instanceIdFor(kBoard));
    EXPECT_EQ(identities.instanceIdFor(kBoard), identities.instanceIdFor(kBoardUpper));
    EXPECT_NE(identities.instanceIdFor(kBoard), identities.instanceIdFor(kOther));
}

// A board unplugged and plugged back into the same port comes back under the same path; the
// removal the system reported makes it a new device all the same, so its old entry is dropped
// even when the rescan runs only after the replug.
TEST(PathIdentities, ReportedRemovalMakesTheNextPlugANewInstance) {
    hid::windows::PathIdentities identities;
    const std::string before = identities.instanceIdFor(kBoard);
    const std::string other = identities.instanceIdFor(kOther);

    identities.removed(kBoardUpper);  // notifications may spell the path in another case
    const std::string after = identities.instanceIdFor(kBoard);
    EXPECT_NE(after, before);
    EXPECT_EQ(identities.instanceIdFor(kOther), other);

    identities.removed(kBoard);
    EXPECT_NE(identities.instanceIdFor(kBoard), after);
    EXPECT_NE(identities.instanceIdFor(kBoard), before);
}

}  // namespace
