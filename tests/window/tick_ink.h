#pragma once

#include <QImage>
#include <QRect>

class QCheckBox;
class QWidget;

// What a check box's tick mark leaves on the screen, read from a grab of its window in device
// pixels: the dark pixels inside its indicator, in the darker half of the grey scale. Styles
// draw the mark in the text colour (Fusion, Windows' classic style; navy here) or in their
// theme's near-black (Windows' visual styles, softened at scales where the theme's image is
// resampled), while the indicator's face and frame are light greys and white, so an unticked
// box leaves none, and neither does a mark lost or still fading in.
struct TickInk {
    // The indicator in the window's grab.
    QRect indicator;
    int pixels = 0;
};

TickInk tickInk(const QImage& grab, const QWidget* window, const QCheckBox* box, qreal scale);

// The fewest such pixels a whole mark leaves at device pixel ratio `scale`: a stroke six logical
// pixels long, about half of the smallest mark seen (Windows' theme under Wine at 100 %).
int wholeTickPixels(qreal scale);
