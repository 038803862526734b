#pragma once

#include <QProxyStyle>

// The room a push button gives its caption.
namespace gui {

// The desktop's own style, except that a push button's caption is laid out as a native Win32
// BUTTON lays it out: centred in the button less its 2-pixel 3D frame. Qt's styles keep wider
// margins (the Windows styles 4 pixels: a 1-pixel frame and the theme's 3-pixel content margin)
// and cut the caption to them, so a caption that fits the native button lost its first and last
// columns there. Everything else, the frame and the focus rectangle included, is the base
// style's. Main thread, as every style.
class ButtonCaptionStyle : public QProxyStyle {
    Q_OBJECT

public:
    // Wraps `base` (owned from now on), or the application's default style without one.
    explicit ButtonCaptionStyle(QStyle* base = nullptr);

    QRect subElementRect(SubElement element, const QStyleOption* option,
                         const QWidget* widget) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
};

}  // namespace gui
