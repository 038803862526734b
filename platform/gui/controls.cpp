/*
 * Implements a one-line caption label and a bevelled panel, plus the conversion of narrow text to
 * a Qt string. The label measures and paints its text with the same flags, and changes of caption,
 * font or auto-sizing pass through one refit that may resize it and then repaints. The panel keeps
 * two bevel settings and draws them from the edge inwards on each paint.
 */
#include "platform/gui/controls.h"

#include <qdrawutil.h>
#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <algorithm>

#include "platform/hid/text/ansi_text.h"

namespace gui {
namespace {

// How a caption is laid out, for painting and for measuring alike.
constexpr int kTextFlags = Qt::TextShowMnemonic | Qt::TextSingleLine;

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

CaptionLabel::CaptionLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setOpenExternalLinks(false);
    setWordWrap(false);
}

void CaptionLabel::setCaption(const QString& caption) {
    // Returning here also skips the refit, so setting the same caption again never undoes a size
    // given by hand.
    if (caption == text()) {
        return;
    }
    setText(caption);
    fitToText();
}

void CaptionLabel::setAutoSize(bool autoSize) {
    autoSize_ = autoSize;
    fitToText();
}

QSize CaptionLabel::sizeHint() const {
    const QFontMetrics metrics = fontMetrics();
    QSize size = metrics.size(kTextFlags, text());
    size.setHeight(std::max(size.height(), metrics.height()));
    // Frame and margin count on both sides: a frame of 1 and a margin of 2 add 6 pixels to the
    // width and to the height.
    const int edge = 2 * (frameWidth() + margin());
    return size + QSize(edge, edge);
}

QSize CaptionLabel::minimumSizeHint() const {
    return sizeHint();
}

void CaptionLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawFrame(&painter);
    const int inset = margin();
    const QRect area = contentsRect().adjusted(inset, inset, -inset, -inset);
    // Swaps left and right alignment in a right-to-left layout.
    const int flags =
        static_cast<int>(QStyle::visualAlignment(layoutDirection(), alignment())) | kTextFlags;
    style()->drawItemText(&painter, area, flags, palette(), isEnabled(), text(), foregroundRole());
}

void CaptionLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    // The base class has handled the event by now, so the refit measures with the new font.
    if (event->type() == QEvent::FontChange) {
        fitToText();
    }
}

void CaptionLabel::fitToText() {
    // Switching auto-sizing off leaves the control at its last size.
    if (autoSize_) {
        resize(sizeHint());
    }
    update();
}

QString fromAnsi(std::string_view narrow) {
    return QString::fromStdU16String(hid::AnsiToWide(narrow));
}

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
    // With no outer bevel this is the whole panel, so the inner bevel is then drawn at the very
    // edge.
    const QRect inside = drawBevel(painter, rect(), palette(), outer_);
    drawBevel(painter, inside, palette(), inner_);
}

}  // namespace gui
