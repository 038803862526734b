#pragma once

class QObject;

namespace gui {

// A control's `Tag`: a free integer the design and the form's code give a control, held as the
// dynamic property "Tag" so that the design (.ui) can set it. 0 when never set.
int tag(const QObject* control);
void setTag(QObject* control, int value);

}  // namespace gui
