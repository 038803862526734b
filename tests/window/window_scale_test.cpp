// The window at the display scale it is started with, read from grabs in device pixels. Each
// row of the table of systems and scales (tests/window/CMakeLists.txt on Linux,
// scripts/test-windows.sh under Wine) runs these at one scale and names it in
// ZEPHAN_WINDOW_SCALE, so that a row whose scale did not take effect fails instead of passing at
// 100 %.
#include <QAbstractButton>
#include <QFontDatabase>
#include <QFontInfo>
#include <QtGlobal>
#include <cmath>

#include "board/simulated_board.h"
#include "platform/gui/style_transitions.h"
#include "tests/window/board_window.h"
#include "tests/window/caption_ink.h"
#include "tests/window/tick_ink.h"

namespace {

class ScaledWindow : public BoardWindow {
protected:
    void openAndSettle() {
        open();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        settle();
        dropFocus();
    }

    // No focus frame: only captions should differ between grabs.
    void dropFocus() {
        if (QWidget* focus = form->focusWidget()) {
            focus->clearFocus();
        }
    }

    // A board held, P1.18 ticked and INT1 pressed: every control enabled, every colour changed.
    void showBoardWithInt1Pressed() {
        countDeliveries();
        const auto board = sim.plug(board::simulatedBoard());
        ASSERT_TRUE(waitForBoard());
        ASSERT_TRUE(waitForReading());
        form->LedBoxes[2]->click();
        const int before = delivered;
        sim.sendInputReport(board, {0x00, 0x01});
        ASSERT_TRUE(waitFor([&] { return delivered > before; }));
        settle();
        dropFocus();
        // The caption checks compare two grabs; a tick still fading in would differ between them.
        static_cast<void>(grab());
    }

    qreal scale() const { return form->devicePixelRatioF(); }
    // The window as it shows once the style's fades have ended: a control changed since its
    // last paint begins its fade in the grab itself and shows its old look there.
    QImage grab() const {
        QImage window = form->grab().toImage();
        while (gui::styleTransitionsRunning(form.get())) {
            if (!waitFor([&] { return !gui::styleTransitionsRunning(form.get()); })) {
                ADD_FAILURE() << "the style's fades did not end";
                break;
            }
            window = form->grab().toImage();
        }
        return window;
    }

    // Every control a user sees, the panel's and the window's.
    std::vector<QWidget*> captionedControls() const {
        std::vector<QWidget*> controls{form->lblHIDstatus, form->StaticText1, form->Label1,
                                       form->Label2,       form->Label3,      form->Label4};
        for (QPushButton* button : buttons()) {
            controls.push_back(button);
        }
        controls.insert(controls.end(), form->LedBoxes.begin(), form->LedBoxes.end());
        return controls;
    }
};

QString shownCaption(const QWidget* control) {
    if (const auto* button = qobject_cast<const QAbstractButton*>(control)) {
        return button->text();
    }
    return static_cast<const gui::CaptionLabel*>(control)->caption();
}

TEST_F(ScaledWindow, IsDrawnAtTheScaleOfItsRow) {
    openAndSettle();
    const QByteArray row = qgetenv("ZEPHAN_WINDOW_SCALE");
    if (!row.isEmpty()) {
        EXPECT_DOUBLE_EQ(scale(), row.toDouble()) << "the row's scale did not take effect";
    }
    EXPECT_EQ(form->size(), QSize(330, 227)) << "the design's size, in logical pixels";
    const QSize drawn = grab().size();
    EXPECT_NEAR(drawn.width(), 330 * scale(), 1.0);
    EXPECT_NEAR(drawn.height(), 227 * scale(), 1.0);
}

// The window font, MS Sans Serif, is a bitmap face drawn for 100 % only.
TEST_F(ScaledWindow, TheWindowFontIsTheBitmapFaceAtOneHundredPercentOnly) {
    openAndSettle();
    const QString family = QFontInfo(form->font()).family();
    EXPECT_EQ(family == u"MS Sans Serif", qFuzzyCompare(scale(), 1.0)) << family.toStdString();
    if (!qFuzzyCompare(scale(), 1.0)) {
        EXPECT_TRUE(QFontDatabase::isSmoothlyScalable(family)) << family.toStdString();
    }
}

TEST_F(ScaledWindow, EveryControlLiesInsideTheClientAreaAndNoneOverlapsAnother) {
    openAndSettle();
    const QRect clientArea(QPoint(0, 0), grab().size());
    const std::vector<QWidget*> controls = captionedControls();
    for (QWidget* control : controls) {
        SCOPED_TRACE(shownCaption(control).toStdString());
        EXPECT_TRUE(clientArea.contains(deviceRect(form.get(), control, scale())));
    }
    // The design's one overlap: each LED box covers the top pixel row of the box below it.
    for (std::size_t a = 0; a < controls.size(); ++a) {
        for (std::size_t b = a + 1; b < controls.size(); ++b) {
            const QRect overlap = controls[a]->geometry() & controls[b]->geometry();
            if (controls[a]->parentWidget() != controls[b]->parentWidget() || overlap.isEmpty()) {
                continue;
            }
            const bool boxes = qobject_cast<QCheckBox*>(controls[a]) != nullptr &&
                               qobject_cast<QCheckBox*>(controls[b]) != nullptr;
            EXPECT_TRUE(boxes && overlap.height() == 1)
                << shownCaption(controls[a]).toStdString() << " overlaps "
                << shownCaption(controls[b]).toStdString();
        }
    }
}

TEST_F(ScaledWindow, EveryCaptionIsDrawnWholeInsideItsControl) {
    struct Presentation {
        const char* name;
        bool board;
    };
    for (const Presentation presentation :
         {Presentation{"no board", false}, Presentation{"board, INT1 pressed", true}}) {
        SCOPED_TRACE(presentation.name);
        openAndSettle();
        if (presentation.board) {
            showBoardWithInt1Pressed();
        }
        for (QWidget* control : captionedControls()) {
            const QString caption = shownCaption(control);
            SCOPED_TRACE(caption.toStdString());
            const CaptionInk ink = captionInk(form.get(), control, gui::fontColor(control));
            ASSERT_FALSE(ink.box.isEmpty()) << "nothing drawn";
            // A button's caption stays off its 3D frame, two pixels at 100 %.
            const int frame = qobject_cast<QPushButton*>(control) != nullptr
                                  ? static_cast<int>(std::floor(2 * scale()))
                                  : 0;
            const QRect inside =
                deviceRect(form.get(), control, scale()).adjusted(frame, frame, -frame, -frame);
            EXPECT_TRUE(inside.contains(ink.box))
                << "ink " << ink.box.x() << "," << ink.box.y() << " " << ink.box.width() << "x"
                << ink.box.height() << " outside " << inside.x() << "," << inside.y() << " "
                << inside.width() << "x" << inside.height();
            // Clipped or missing columns make the ink narrower than the caption drawn whole.
            EXPECT_GE(ink.box.width(), wholeCaptionWidth(control, scale()) - 1);
            if (control->isEnabled()) {
                EXPECT_GT(ink.inTextColour, 0) << "no stroke in the text colour: blurred";
            }
        }
        form.reset();
    }
}

TEST_F(ScaledWindow, TheStatusLineAndTheIndicatorKeepTheirDesignedColours) {
    struct Case {
        const char* name;
        bool board;
        QColor status;
        QColor indicator;
    };
    const Case cases[] = {
        {"no board", false, gui::clRed(), gui::clCream()},
        {"board, INT1 pressed", true, gui::clGreen(), gui::clRed()},
    };
    // Points clear of the captions and of the status line's sunken frame.
    const QPointF statusPoint(322.5, 218.5);
    const QPointF indicatorPoint(59.5, 177.5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openAndSettle();
        if (c.board) {
            showBoardWithInt1Pressed();
        }
        const QImage window = grab();
        EXPECT_EQ(colourAt(window, statusPoint, scale()), c.status);
        EXPECT_EQ(colourAt(window, indicatorPoint, scale()), c.indicator);
        form.reset();
    }
}

// Each LED box shows a tick mark exactly while it is ticked, whichever box and however often.
TEST_F(ScaledWindow, ATickedLedBoxShowsItsTickMarkAndAnUntickedOneNone) {
    struct Step {
        const char* name;
        std::size_t clicked;
    };
    const Step steps[] = {
        {"P1.18 ticked", 2},
        {"P1.23 ticked too", 7},
        {"P1.18 unticked again", 2},
    };
    openAndSettle();
    showBoardWithInt1Pressed();
    form->LedBoxes[2]->click();  // the board's picture ticked it; the steps start all unticked
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        form->LedBoxes[step.clicked]->click();
        settle();
        const QImage window = grab();
        for (QCheckBox* box : form->LedBoxes) {
            SCOPED_TRACE(box->text().toStdString());
            const TickInk ink = tickInk(window, form.get(), box, scale());
            ASSERT_FALSE(ink.indicator.isEmpty());
            if (box->isChecked()) {
                EXPECT_GE(ink.pixels, wholeTickPixels(scale())) << "no tick mark";
            } else {
                EXPECT_EQ(ink.pixels, 0) << "a tick mark on an unticked box";
            }
        }
    }
}

}  // namespace
