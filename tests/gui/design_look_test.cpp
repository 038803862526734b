#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>

#include "platform/gui/design_look.h"

namespace {

#ifdef Q_OS_LINUX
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
#else
TEST(DesignFonts, DesignFacesAreTheSystemsOwn) {
    struct Case {
        const char* notation;
        const char* face;
        const char* standIn;  // where the system lacks the face (Wine has no Verdana or Arial)
        int pixels;
        bool bold;
    };
    // Every Windows has Tahoma and MS Sans Serif, the latter a bitmap face with a 13-pixel size.
    const Case cases[] = {
        {"Tahoma,-11,bold", "Tahoma", "Tahoma", 11, true},
        {"MS Sans Serif,-11", "MS Sans Serif", "MS Sans Serif", 13, false},
        {"Verdana,-12,bold", "Verdana", "DejaVu Sans", 12, true},
        {"Arial,-11", "Arial", "Liberation Sans", 11, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notation);
        QFont font;
        ASSERT_TRUE(gui::parseDesignFont(QString::fromUtf8(c.notation), font));
        const QFontInfo shown(font);
        const QString face = QString::fromUtf8(c.face);
        EXPECT_EQ(shown.family(),
                  QFontDatabase::hasFamily(face) ? face : QString::fromUtf8(c.standIn));
        EXPECT_EQ(shown.pixelSize(), c.pixels);
        EXPECT_EQ(shown.bold(), c.bold);
    }
}
#endif

// The bitmap MS Sans Serif has sizes for 100 % only; at other scales a scalable form of it is
// drawn instead of a stretched, blurred bitmap. The other faces scale as they are.
TEST(DesignFonts, MsSansSerifIsAScalableFaceAtEveryScaleButOneHundredPercent) {
    struct Case {
        qreal scale;
        bool bitmap;
    };
    for (const Case c : {Case{1.0, true}, Case{1.25, false}, Case{1.5, false}, Case{2.0, false}}) {
        SCOPED_TRACE(c.scale);
        QFont font;
        ASSERT_TRUE(gui::parseDesignFont(QStringLiteral("MS Sans Serif,-11"), font, c.scale));
        const QString family = QFontInfo(font).family();
        EXPECT_EQ(QFontDatabase::isSmoothlyScalable(family), !c.bitmap) << family.toStdString();
        EXPECT_EQ(family == u"MS Sans Serif", c.bitmap);
        QFont panel;
        ASSERT_TRUE(gui::parseDesignFont(QStringLiteral("Verdana,-12,bold"), panel, c.scale));
        EXPECT_EQ(QFontInfo(panel).family(),
                  QFontInfo(gui::designFont("Verdana", -12, true)).family());
    }
}

// The program brings Wine's clones of Tahoma and MS Sans Serif along on Linux only.
TEST(DesignFonts, WineClonesAreRegisteredOnLinuxOnly) {
    const QStringList registered = gui::loadDesignFaces();
#ifdef Q_OS_LINUX
    EXPECT_EQ(registered.size(), 3) << "is fonts-wine installed?";
#else
    EXPECT_TRUE(registered.isEmpty()) << registered.join(u' ').toStdString();
#endif
}

TEST(DesignFonts, RejectsNotationsItCannotRead) {
    for (const char* notation : {"", "Tahoma", "Tahoma,", "Tahoma,x", "Tahoma,0", ",-11",
                                 "Tahoma,-11,italic", "Tahoma,-11,bold,x"}) {
        QFont font;
        EXPECT_FALSE(gui::parseDesignFont(QString::fromUtf8(notation), font)) << notation;
    }
}

}  // namespace
