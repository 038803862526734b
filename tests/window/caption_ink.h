#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

class QWidget;

// What a control's caption leaves on the screen, read from grabs of its window in device pixels:
// the pixels that change when the caption is taken away. Works with every style and
// background, since only the caption's own pixels differ.
struct CaptionInk {
    // The smallest rectangle around those pixels, in the window's grab; empty when none changed.
    QRect box;
    // How many of them are within a few levels of `textColour` on every channel: a crisp face
    // draws whole strokes in the text colour, a blurred bitmap hardly any.
    int inTextColour = 0;
};

// The caption ink of `control` (a button, check box or gui::CaptionLabel) in `window`. Takes
// the caption away for a second grab and gives it back.
CaptionInk captionInk(QWidget* window, QWidget* control, const QColor& textColour);

// How wide `control`'s caption is drawn whole, unclipped, in its font at device pixel ratio
// `scale`: what its ink in the window must match.
int wholeCaptionWidth(const QWidget* control, qreal scale);

// The rectangle of `control` in `window`'s grab at device pixel ratio `scale`.
QRect deviceRect(const QWidget* window, const QWidget* control, qreal scale);

// The colour of `window`'s grab at the logical point `point`.
QColor colourAt(const QImage& grab, QPointF point, qreal scale);
