#pragma once

#include <QColor>
#include <QStringView>

class QWidget;

namespace gui {

// The design's colour names. clBtnFace and clWindowText follow the desktop's palette.
QColor clBtnFace();
QColor clWindowText();
QColor clWhite();
QColor clNavy();
QColor clCream();
QColor clGreen();
QColor clRed();

// The colour of a design colour name ("clCream"); false for a name the design does not use.
bool colourByName(QStringView name, QColor& colour);

// A control's background (`Color`): painted in `colour` from now on, enabled or not. Setting
// the colour it already has changes nothing and repaints nothing.
void setColor(QWidget* control, const QColor& colour);
QColor color(const QWidget* control);

// A control's text colour (`Font.Color`), passed on to children without a colour of their own.
// A disabled control still shows the desktop's greyed text. No repaint when unchanged.
void setFontColor(QWidget* control, const QColor& colour);
QColor fontColor(const QWidget* control);

}  // namespace gui
