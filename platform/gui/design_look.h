#pragma once

class QWidget;

namespace gui {

// Gives `root` and every control under it the looks its design states in three dynamic
// properties, which Qt Designer keeps and uic sets:
//   vclFont       "Face,Height[,bold]" (see design_fonts.h)
//   vclFontColor  a design colour name, the text colour
//   vclColor      a design colour name, the background
//   vclIcon       the image files of a window's icon, one per size
// A control without them takes its parent's, as in the design. Throws std::logic_error for a
// property that does not follow the notation: the design is broken.
void applyDesignLook(QWidget* root);

}  // namespace gui
