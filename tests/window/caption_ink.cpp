/*
 * Measures captions by looking at pixels. captionInk compares two grabs of the window, with and
 * without the caption, while wholeCaptionWidth draws the same text alone on a transparent canvas
 * and measures the columns it touches. All results are in device pixels; deviceRect and colourAt
 * get there by multiplying logical coordinates by the scale.
 */
#include "tests/window/caption_ink.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "platform/gui/controls.h"

namespace {

// The largest difference allowed on each channel: for black text, a channel value of 24 still
// counts and 25 does not.
constexpr int kColourLevels = 24;

QString captionOf(const QWidget* control) {
    if (const auto* button = qobject_cast<const QAbstractButton*>(control)) {
        return button->text();
    }
    if (const auto* label = qobject_cast<const gui::CaptionLabel*>(control)) {
        return label->caption();
    }
    // captionInk comes through here before it changes anything, so an unsupported control throws
    // with the window untouched; setCaptionOf would silently ignore it.
    throw std::logic_error("no caption on " + control->objectName().toStdString());
}

void setCaptionOf(QWidget* control, const QString& caption) {
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        button->setText(caption);
    } else if (auto* label = qobject_cast<gui::CaptionLabel*>(control)) {
        label->setCaption(caption);
    }
}

bool near(QRgb pixel, const QColor& colour) {
    return std::abs(qRed(pixel) - colour.red()) <= kColourLevels &&
           std::abs(qGreen(pixel) - colour.green()) <= kColourLevels &&
           std::abs(qBlue(pixel) - colour.blue()) <= kColourLevels;
}

// RGB32 stores each pixel as one 32-bit QRgb, which lets captionInk read scan lines as QRgb arrays
// and compare whole pixels.
QImage grabOf(QWidget* window) {
    return window->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

}  // namespace

CaptionInk captionInk(QWidget* window, QWidget* control, const QColor& textColour) {
    const QString caption = captionOf(control);
    const QImage with = grabOf(window);
    setCaptionOf(control, QString());
    const QImage without = grabOf(window);
    setCaptionOf(control, caption);

    CaptionInk ink;
    for (int y = 0; y < with.height(); ++y) {
        const auto* drawn = reinterpret_cast<const QRgb*>(with.constScanLine(y));
        const auto* bare = reinterpret_cast<const QRgb*>(without.constScanLine(y));
        for (int x = 0; x < with.width(); ++x) {
            if (drawn[x] != bare[x]) {
                // Uniting a null rectangle with another gives the other, so the first changed
                // pixel sets the box and later ones extend it.
                ink.box |= QRect(x, y, 1, 1);
                ink.inTextColour += near(drawn[x], textColour) ? 1 : 0;
            }
        }
    }
    return ink;
}

int wholeCaptionWidth(const QWidget* control, qreal scale) {
    const QString caption = captionOf(control);
    const QFontMetrics metrics(control->font());
    // One font height of room on each side, and three heights in all, keeps strokes that overhang
    // their advance width on the canvas.
    const int margin = metrics.height();
    const QSize logical(metrics.horizontalAdvance(caption) + 2 * margin, 3 * margin);
    // The extra pixel makes up for rounding down: 101 logical pixels at scale 1.25 are 126.25,
    // rounded to 126, so 127 are needed.
    QImage canvas((QSizeF(logical) * scale).toSize() + QSize(1, 1),
                  QImage::Format_ARGB32_Premultiplied);
    // Must be set before painting starts, so that the painter takes logical coordinates and draws
    // the font at the scaled size.
    canvas.setDevicePixelRatio(scale);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        painter.setFont(control->font());
        painter.drawText(QRect(QPoint(0, 0), logical), Qt::AlignCenter | Qt::TextDontClip, caption);
    }
    int left = canvas.width();
    int right = -1;
    for (int y = 0; y < canvas.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(canvas.constScanLine(y));
        for (int x = 0; x < canvas.width(); ++x) {
            if (qAlpha(line[x]) != 0) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    // Both ends count: ink from column 10 to 14 is 5 wide. With no ink, right is still -1 and the
    // width is 0.
    return right < left ? 0 : right - left + 1;
}

QRect deviceRect(const QWidget* window, const QWidget* control, qreal scale) {
    const QRectF logical(control->mapTo(window, QPoint(0, 0)), control->size());
    // Rounds outwards, so partly covered pixels belong to the control: at scale 1.5, x 5 and width
    // 11 span 7.5 to 24, which becomes x 7 and width 17.
    return QRectF(logical.topLeft() * scale, logical.size() * scale).toAlignedRect();
}

QColor colourAt(const QImage& grab, QPointF point, qreal scale) {
    return grab.pixelColor((point * scale).toPoint());
}
