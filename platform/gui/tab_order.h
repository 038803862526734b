#pragma once

class QWidget;

namespace gui {

// A control's place, from 0, in the Tab sequence of its parent's controls that take the focus
// by Tab; -1 for a control that takes none.
int tabOrder(const QWidget* control);

// Moves `control` to place `order` of that sequence (to its end when `order` lies past it);
// the others keep their sequence.
void setTabOrder(QWidget* control, int order);

}  // namespace gui
