#pragma once

class QWidget;

namespace gui {

// A windowed control's designed place among its parent's windowed controls (its "TabOrder"
// property), or -1 where it has none. Controls that take no focus, such as static texts,
// hold a place too, as in the design; Tab skips them.
int tabOrder(const QWidget* control);

// Gives `control` the place `order` and makes Tab follow the places of its parent's controls
// that take the focus by Tab.
void setTabOrder(QWidget* control, int order);

}  // namespace gui
