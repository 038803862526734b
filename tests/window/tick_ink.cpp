/*
 * Asks the style where a check box's indicator lies, maps that rectangle into the window's grab
 * and counts the dark pixels in it.
 */
#include "tests/window/tick_ink.h"

#include <QCheckBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <cmath>

namespace {

// The darker half of the grey scale: every tick mark's core, no indicator's frame or face.
constexpr int kDarkestFrameGrey = 128;

}  // namespace

TickInk tickInk(const QImage& grab, const QWidget* window, const QCheckBox* box, qreal scale) {
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect logical = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    const QRectF inWindow(box->mapTo(window, logical.topLeft()), logical.size());
    TickInk ink;
    // Rounds outwards to whole pixels: at 1.25, an edge at 12.5 becomes 12. The intersection keeps
    // pixel() inside the image.
    ink.indicator = QRectF(inWindow.topLeft() * scale, inWindow.size() * scale)
                        .toAlignedRect()
                        .intersected(grab.rect());
    for (int y = ink.indicator.top(); y <= ink.indicator.bottom(); ++y) {
        for (int x = ink.indicator.left(); x <= ink.indicator.right(); ++x) {
            ink.pixels += qGray(grab.pixel(x, y)) < kDarkestFrameGrey ? 1 : 0;
        }
    }
    return ink;
}

int wholeTickPixels(qreal scale) {
    // Rounded up: at 1.25, 7.5 becomes 8.
    return static_cast<int>(std::ceil(6 * scale));
}
