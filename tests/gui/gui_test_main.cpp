// Runs the tests inside the program's own application object, so that they see its title, its
// fonts and its error net.
#include <gtest/gtest.h>

#include "platform/gui/application.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    gui::Application application(argc, argv);
    return RUN_ALL_TESTS();
}
