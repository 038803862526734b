/*
 * Measures and paints a one-line caption itself instead of leaving that to QLabel. Both use the
 * same text flags and allow for the same frame and margin, so the size hint matches what is
 * painted. A new caption, font or auto-size setting ends in one refit, which resizes only while
 * auto-sizing is on and then repaints.
 */
#include "platform/gui/caption_label.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <algorithm>

namespace gui {
namespace {

// How a caption is laid out, for painting and for measuring alike.
constexpr int kTextFlags = Qt::TextShowMnemonic | Qt::TextSingleLine;

}  // namespace

CaptionLabel::CaptionLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setOpenExternalLinks(false);
    setWordWrap(false);
}

void CaptionLabel::setCaption(const QString& caption) {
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
    // An empty caption still gets the height of one line.
    size.setHeight(std::max(size.height(), metrics.height()));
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
    // contentsRect() already leaves out the frame, so only the margin is taken off here.
    const QRect area = contentsRect().adjusted(inset, inset, -inset, -inset);
    const int flags =
        static_cast<int>(QStyle::visualAlignment(layoutDirection(), alignment())) | kTextFlags;
    style()->drawItemText(&painter, area, flags, palette(), isEnabled(), text(), foregroundRole());
}

void CaptionLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        fitToText();
    }
}

void CaptionLabel::fitToText() {
    if (autoSize_) {
        resize(sizeHint());
    }
    // A new caption can measure the same as the old one, and then the resize alone would repaint
    // nothing.
    update();
}

}  // namespace gui
