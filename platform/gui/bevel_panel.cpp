/*
 * Paints a plain panel with up to two nested bevels. The setters store a bevel and schedule a
 * repaint; painting then works from the edge inwards.
 */
#include "platform/gui/bevel_panel.h"

#include <qdrawutil.h>
#include <QPainter>

namespace gui {
namespace {

// Draws one bevel along the edge of `rect` and returns the rect inside it.
QRect drawBevel(QPainter& painter, const QRect& rect, const QPalette& palette,
                BevelPanel::Bevel bevel) {
    if (bevel == BevelPanel::None) {
        return rect;
    }
    qDrawShadePanel(&painter, rect, palette, bevel == BevelPanel::Lowered, 1);
    return rect.adjusted(1, 1, -1, -1);
}

}  // namespace

BevelPanel::BevelPanel(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
}

void BevelPanel::setOuterBevel(Bevel bevel) {
    outer_ = bevel;
    update();
}

void BevelPanel::setInnerBevel(Bevel bevel) {
    inner_ = bevel;
    update();
}

void BevelPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The inner bevel starts where the outer one ends: on a 100x50 panel it gets 98x48, or the
    // full 100x50 when the outer bevel is None.
    const QRect inside = drawBevel(painter, rect(), palette(), outer_);
    drawBevel(painter, inside, palette(), inner_);
}

}  // namespace gui
