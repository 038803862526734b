#include "platform/gui/button_caption_style.h"

#include <QPainter>
#include <QStyleOption>

namespace gui {
namespace {

// What a native BUTTON leaves between its edge and its caption's room: its 3D frame.
constexpr int kNativeFrame = 2;

}  // namespace

ButtonCaptionStyle::ButtonCaptionStyle(QStyle* base) : QProxyStyle(base) {}

QRect ButtonCaptionStyle::subElementRect(SubElement element, const QStyleOption* option,
                                         const QWidget* widget) const {
    if (element == SE_PushButtonContents) {
        return option->rect.adjusted(kNativeFrame, kNativeFrame, -kNativeFrame, -kNativeFrame);
    }
    return QProxyStyle::subElementRect(element, option, widget);
}

void ButtonCaptionStyle::drawControl(ControlElement element, const QStyleOption* option,
                                     QPainter* painter, const QWidget* widget) const {
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    if (element != CE_PushButton || button == nullptr) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    // Qt's styles draw the label in their own contents rectangle, not in the one this style
    // gives; so the button is drawn here in their order, bevel, label, focus.
    proxy()->drawControl(CE_PushButtonBevel, button, painter, widget);
    QStyleOptionButton label = *button;
    label.rect = subElementRect(SE_PushButtonContents, button, widget);
    proxy()->drawControl(CE_PushButtonLabel, &label, painter, widget);
    if (button->state & State_HasFocus) {
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(*button);
        focus.rect = proxy()->subElementRect(SE_PushButtonFocusRect, button, widget);
        proxy()->drawPrimitive(PE_FrameFocusRect, &focus, painter, widget);
    }
}

}  // namespace gui
