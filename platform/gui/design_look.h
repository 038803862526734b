#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <QStringView>

class QWidget;

// The design's looks: its colour names, its fonts and the dynamic properties that carry them.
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

// On Linux, registers the font files that stand in for the design's faces where the system's
// font configuration does not list them (Wine's metric clones of Tahoma and MS Sans Serif).
// Files that are missing are skipped; the faces then fall back as designFamilies() says. On
// Windows the faces are the system's own and nothing is registered. Returns the files
// registered.
QStringList loadDesignFaces();

// The families tried, in order, for a face of the design on a screen of device pixel ratio
// `scale`: the face itself where it is installed, then the Debian font closest in shape and
// metrics. The bitmap face MS Sans Serif has sizes drawn for 100 % only, which Qt would stretch
// into blur; at any other scale its scalable forms stand in for it: Microsoft Sans Serif
// (Windows' TrueType cut of the same design), then Tahoma (Wine's, on Linux and under Wine).
QStringList designFamilies(const QString& face, qreal scale = 1.0);

// A font as the design states it: `height` negative is the character height in pixels without
// internal leading (the em size), so -11 is an 11-pixel em; a positive height is taken as the
// same size. Sizes are logical pixels, which Qt scales with the screen.
QFont designFont(const QString& face, int height, bool bold, qreal scale = 1.0);

// Parses the design's font notation "Face,Height[,bold]", for example "Verdana,-12,bold", for a
// screen of device pixel ratio `scale`. Returns false (leaving `font` alone) when the text does
// not follow it.
bool parseDesignFont(const QString& text, QFont& font, qreal scale = 1.0);

// Gives `root` and every control under it the looks its design states in three dynamic
// properties, which Qt Designer keeps and uic sets:
//   vclFont       "Face,Height[,bold]" (see parseDesignFont)
//   vclFontColor  a design colour name, the text colour
//   vclColor      a design colour name, the background
//   vclIcon       the image files of a window's icon, one per size
// A control without them takes its parent's, as in the design. Fonts are chosen for the scale of
// the screen `root` opens on. Throws std::logic_error for a
// property that does not follow the notation: the design is broken.
void applyDesignLook(QWidget* root);

}  // namespace gui
