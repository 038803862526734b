#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

namespace gui {

// Registers the font files that stand in for the design's faces where the system's font
// configuration does not list them (Wine's metric clones of Tahoma and MS Sans Serif). Files
// that are missing are skipped; the faces then fall back as designFamilies() says.
void loadDesignFaces();

// The families tried, in order, for a face of the design: the face itself where it is
// installed, then the Debian font closest in shape and metrics.
QStringList designFamilies(const QString& face);

// A font as the design states it: `height` negative is the character height in pixels without
// internal leading (the em size), so -11 is an 11-pixel em; a positive height is taken as the
// same size.
QFont designFont(const QString& face, int height, bool bold);

// Parses the design's font notation "Face,Height[,bold]", for example "Verdana,-12,bold".
// Returns false (leaving `font` alone) when the text does not follow it.
bool parseDesignFont(const QString& text, QFont& font);

}  // namespace gui
