#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QTest>

#include "platform/gui/controls.h"
#include "platform/gui/design_look.h"

namespace {

// A caption label and a plain Qt label (which shows "&" literally) side by side, same font and
// size, so that what the caption label shows can be compared pixel by pixel with plain text.
class LabelPair : public ::testing::Test {
protected:
    LabelPair() {
        window.resize(400, 60);
        window.setFont(gui::designFont(QStringLiteral("Verdana"), -12, true));
        caption = new gui::CaptionLabel(&window);
        plain = new QLabel(&window);
        plain->setTextFormat(Qt::PlainText);
        for (QLabel* label : {static_cast<QLabel*>(caption), plain}) {
            label->resize(380, 20);
        }
        plain->move(0, 30);
        window.show();
    }

    QImage shownBy(QLabel* label) { return label->grab().toImage(); }

    QWidget window;
    gui::CaptionLabel* caption;
    QLabel* plain;
};

TEST_F(LabelPair, ShowsCaptionsAsPlainTextWithTheAmpersandRules) {
    struct Case {
        QString caption;
        QString shownAs;  // the same characters drawn literally
        bool underline;   // one character underlined as well
    };
    const Case cases[] = {
        {"Dorlit Board", "Dorlit Board", false},
        {"Dorlit && Zephan", "Dorlit & Zephan", false},
        {"<b>Board</b> <a href=\"x\">link</a>", "<b>Board</b> <a href=\"x\">link</a>", false},
        {"<img src=\"x.png\">&lt;", "<img src=\"x.png\">lt;", true},
        {"HID &Interface", "HID Interface", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption.toStdString());
        caption->setCaption(c.caption);
        plain->setText(c.shownAs);
        const QImage shown = shownBy(caption);
        const QImage reference = shownBy(plain);
        ASSERT_EQ(shown.size(), reference.size());
        if (!c.underline) {
            EXPECT_EQ(shown, reference);
            continue;
        }
        // Equal down to the baseline; the underline below it is the only difference.
        const QFontMetrics metrics(caption->font());
        const int top = (caption->height() - metrics.height()) / 2;
        const QRect aboveBaseline(0, 0, shown.width(), top + metrics.ascent());
        EXPECT_EQ(shown.copy(aboveBaseline), reference.copy(aboveBaseline));
        EXPECT_NE(shown, reference);
    }
}

TEST_F(LabelPair, AutoSizeGrowsToTheRightAndTheParentCutsItOff) {
    caption->move(166, 15);
    caption->setAutoSize(true);
    const QString longText(254, u'W');
    caption->setCaption(longText);
    const QFontMetrics metrics(caption->font());
    EXPECT_EQ(caption->pos(), QPoint(166, 15));
    EXPECT_EQ(caption->width(), metrics.size(Qt::TextShowMnemonic, longText).width());
    EXPECT_EQ(caption->height(), metrics.height());
    EXPECT_EQ(window.size(), QSize(400, 60));
    // "&" marks take no room.
    caption->setCaption(QStringLiteral("A&&B&C"));
    EXPECT_EQ(caption->width(), metrics.size(0, QStringLiteral("A&BC")).width());
}

TEST_F(LabelPair, StaticTextKeepsItsSize) {
    caption->setCaption(QString(100, u'W'));
    EXPECT_EQ(caption->size(), QSize(380, 20));
}

}  // namespace
