/*
 * Holds the window against the numbers of its design: places, captions, colours, tags and tab
 * order, first at the designed size, then after resizing and under the Tab key. All geometry is in
 * logical pixels and relative to the parent widget. Each test opens its own window without a
 * board; the Tab test plugs one in later, because the panel's controls are disabled until then.
 */
#include <QApplication>

#include "board/simulated_board.h"
#include "platform/gui/form_behaviour.h"
#include "tests/window/board_window.h"

namespace {

TEST_F(BoardWindow, TheWindowIsAsDesigned) {
    open();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Tolvane Zephan HID Example"));
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("Zephan Demonstration"));
    EXPECT_EQ(form->size(), QSize(330, 227));
    for (int side : {16, 24, 32, 48}) {
        EXPECT_FALSE(form->windowIcon().pixmap(side).isNull()) << side;
    }
    // An empty text means that the caption is not compared, as for the panel and the status line.
    struct Case {
        QWidget* control;
        QRect geometry;
        QString text;
    };
    const Case cases[] = {
        {form->lblHIDstatus, {0, 210, 330, 17}, {}},
        {form->Panel1, {0, 0, 330, 210}, {}},
        {form->StaticText1, {56, 169, 153, 17}, "INT1 not pressed"},
        {form->Button1, {86, 11, 75, 25}, "Vendor Name"},
        {form->Button2, {86, 42, 75, 25}, "Product Name"},
        {form->Button3, {86, 74, 75, 25}, "Serial Number"},
        {form->Button5, {86, 106, 75, 25}, "Interface"},
        {form->LED0, {8, 12, 72, 17}, "P1.16"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control->objectName().toStdString());
        EXPECT_EQ(c.control->geometry(), c.geometry);
        // Covers the push buttons and the check box. A row that is no button but has a text must
        // be a CaptionLabel, since the cast below does not check it.
        if (auto* button = qobject_cast<QAbstractButton*>(c.control)) {
            EXPECT_EQ(button->text(), c.text);
        } else if (!c.text.isEmpty()) {
            EXPECT_EQ(static_cast<gui::CaptionLabel*>(c.control)->caption(), c.text);
        }
    }
    // The labels take the width of their text, at their designed places.
    const std::pair<gui::CaptionLabel*, const char*> labels[] = {{form->Label1, "Vendor Name"},
                                                                 {form->Label2, "Product Name"},
                                                                 {form->Label3, "Serial Number"},
                                                                 {form->Label4, "Interface"}};
    // The tops are 15, 47, 79 and 111, four or five pixels below the tops of the buttons beside
    // them.
    int top = 15;
    for (const auto& [label, caption] : labels) {
        EXPECT_EQ(label->caption(), QString::fromUtf8(caption));
        EXPECT_EQ(label->pos(), QPoint(166, top));
        // The width is worked out from the label's own font, as it depends on the font the machine
        // supplies.
        EXPECT_EQ(label->width(),
                  label->fontMetrics().size(Qt::TextShowMnemonic, label->caption()).width());
        top += 32;
    }
    EXPECT_EQ(gui::color(form->StaticText1), gui::clCream());
    EXPECT_EQ(gui::fontColor(form->StaticText1), gui::clWindowText());
    EXPECT_EQ(gui::fontColor(form->Label1), gui::clNavy());
    EXPECT_EQ(gui::fontColor(form->Button1), gui::clNavy());
    EXPECT_EQ(gui::fontColor(form->lblHIDstatus), gui::clWhite());
    EXPECT_TRUE(form->lblHIDstatus->font().bold());
}

TEST_F(BoardWindow, ResizingKeepsTheStatusLineAtTheBottomAndThePanelControlsInPlace) {
    open();
    form->resize(500, 400);
    settle();
    // The status line keeps its height of 17 and takes the new width; the panel gets the rest, 400
    // - 17 = 383.
    EXPECT_EQ(form->lblHIDstatus->geometry(), QRect(0, 383, 500, 17));
    EXPECT_EQ(form->Panel1->geometry(), QRect(0, 0, 500, 383));
    EXPECT_EQ(form->Button1->pos(), QPoint(86, 11));

    form->resize(120, 90);
    settle();
    EXPECT_EQ(form->size(), QSize(120, 90)) << "smaller cuts off, nothing holds the window";
    EXPECT_EQ(form->lblHIDstatus->geometry(), QRect(0, 73, 120, 17));
    // The panel is now only 73 high, so this control at 169 lies below its visible part, unmoved.
    EXPECT_EQ(form->StaticText1->geometry(), QRect(56, 169, 153, 17));
}

TEST_F(BoardWindow, FormCreateAddsTheSevenLedBoxesBehindLed0) {
    open();
    // The first entry is LED0 itself, so the loop below starts at 1.
    ASSERT_EQ(form->LedBoxes[0], form->LED0);
    EXPECT_EQ(gui::tag(form->LED0), 1);
    EXPECT_EQ(gui::tabOrder(form->LED0), 5);
    EXPECT_EQ(gui::tabOrder(form->StaticText1), 0) << "a static text holds a place, Tab skips it";
    for (int i = 1; i <= 7; ++i) {
        SCOPED_TRACE(i);
        QCheckBox* box = form->LedBoxes[static_cast<std::size_t>(i)];
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), QStringLiteral("P1.%1").arg(16 + i));
        // Steps of 16 with a height of 17 make neighbours share one pixel row. Box 1 is P1.17 at
        // 28 with tag 2 and tab place 6; box 7 is P1.23 at 124 with tag 128 and tab place 12.
        EXPECT_EQ(box->geometry(), QRect(8, 12 + 16 * i, 72, 17));
        EXPECT_EQ(gui::tag(box), 1 << i);
        EXPECT_EQ(gui::tabOrder(box), 5 + i);
        EXPECT_EQ(box->parentWidget(), form->Panel1);
        EXPECT_TRUE(box->isVisible());
        EXPECT_EQ(box->font(), form->LED0->font());
    }
}

TEST_F(BoardWindow, TabVisitsTheButtonsAndBoxesInDesignedOrderSkippingDisabledOnes) {
    open();
    form->activateWindow();
    // Key focus needs an active window; without one, QApplication::focusWidget() would be null.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));

    // Without a board every control of the panel is disabled: Tab finds none of them.
    for (int press = 0; press < 13; ++press) {
        // The key goes to the form, because no widget may have the focus here. Thirteen presses
        // are one more than the twelve buttons and boxes.
        QTest::keyClick(form.get(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        EXPECT_TRUE(focus == nullptr || focus->isEnabled());
    }

    sim.plug(board::simulatedBoard());
    ASSERT_TRUE(waitForBoard());
    form->Button2->setFocus();
    std::vector<QWidget*> visited;
    // Twelve presses make one full round: three buttons, eight boxes and back to Button2. Each key
    // goes to the widget that has the focus at that moment, as the press before moved it.
    for (int press = 0; press < 12; ++press) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited.push_back(QApplication::focusWidget());
    }
    // Button1 comes after Button5 although it stands at the top: the order is the designed one,
    // not that of the places on the panel.
    std::vector<QWidget*> expected{form->Button3, form->Button5, form->Button1};
    expected.insert(expected.end(), form->LedBoxes.begin(), form->LedBoxes.end());
    expected.push_back(form->Button2);
    EXPECT_EQ(visited, expected);
}

}  // namespace
