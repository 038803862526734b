#pragma once

class QWidget;

// The style's fades between a control's looks.
namespace gui {

// Whether the style is still fading a control of `window` from its old look into its new one.
// Windows' visual styles do so for a check box, radio button or push button over the theme's
// transition time (100 ms under Wine 8's theme) when the desktop's client-area animation is on,
// beginning at the control's first paint after the change; until the fade ends, the control and
// any grab of it show mostly the old look (a box just ticked, unticked). Main thread.
bool styleTransitionsRunning(const QWidget* window);

}  // namespace gui
