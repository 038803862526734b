#include <gtest/gtest.h>

#include <QFontInfo>

#include "platform/gui/design_look.h"

namespace {

TEST(DesignFonts, DesignFacesResolveToTheirDebianStandIns) {
    struct Case {
        const char* notation;
        const char* family;
        int pixels;
        bool bold;
    };
    // Tahoma and MS Sans Serif come from fonts-wine, loaded by the application object.
    const Case cases[] = {
        {"Tahoma,-11,bold", "Tahoma", 11, true},
        {"MS Sans Serif,-11", "MS Sans Serif", 13, false},
        {"Verdana,-12,bold", "DejaVu Sans", 12, true},
        {"Verdana,-11,bold", "DejaVu Sans", 11, true},
        {"Arial,-11", "Liberation Sans", 11, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notation);
        QFont font;
        ASSERT_TRUE(gui::parseDesignFont(QString::fromUtf8(c.notation), font));
        const QFontInfo shown(font);
        EXPECT_EQ(shown.family(), QString::fromUtf8(c.family));
        EXPECT_EQ(shown.pixelSize(), c.pixels);
        EXPECT_EQ(shown.bold(), c.bold);
    }
}

TEST(DesignFonts, RejectsNotationsItCannotRead) {
    for (const char* notation : {"", "Tahoma", "Tahoma,", "Tahoma,x", "Tahoma,0", ",-11",
                                 "Tahoma,-11,italic", "Tahoma,-11,bold,x"}) {
        QFont font;
        EXPECT_FALSE(gui::parseDesignFont(QString::fromUtf8(notation), font)) << notation;
    }
}

}  // namespace
