/*
 * Maps the design's colour names to colours and puts colours on controls through their palettes. A
 * setter copies the control's palette, changes the roles it is about and hands the copy back
 * through one helper, which drops it when nothing would change. The getters read the same palette,
 * so no colour is stored anywhere else.
 */
#include "platform/gui/colours.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>
#include <array>

namespace gui {
namespace {

struct NamedColour {
    QStringView name;
    QColor (*value)();
};

// Holds functions, not colours, because the first two entries read the application's palette,
// which can change while the program runs.
constexpr std::array kNamedColours{
    NamedColour{u"clBtnFace", &clBtnFace}, NamedColour{u"clWindowText", &clWindowText},
    NamedColour{u"clWhite", &clWhite},     NamedColour{u"clNavy", &clNavy},
    NamedColour{u"clCream", &clCream},     NamedColour{u"clGreen", &clGreen},
    NamedColour{u"clRed", &clRed},
};

// Only the groups of an enabled control: the disabled group keeps the desktop's greyed text.
constexpr std::array kEnabledGroups{QPalette::Active, QPalette::Inactive};
// Labels, buttons and entry fields draw their text with different roles, so a text colour must go
// into all three.
constexpr std::array kTextRoles{QPalette::WindowText, QPalette::ButtonText, QPalette::Text};

// Setting an equal palette must not schedule a repaint.
void applyPalette(QWidget* control, const QPalette& palette) {
    const QPalette& current = control->palette();
    // Palettes compare equal by their brushes alone. The mask tells which colours are the
    // control's own, so setting a colour that so far was only inherited still goes through and no
    // longer follows the parent.
    if (palette == current && palette.resolveMask() == current.resolveMask()) {
        return;
    }
    control->setPalette(palette);
}

}  // namespace

QColor clBtnFace() {
    return QApplication::palette().color(QPalette::Active, QPalette::Button);
}
QColor clWindowText() {
    return QApplication::palette().color(QPalette::Active, QPalette::WindowText);
}
QColor clWhite() {
    return QColor(255, 255, 255);
}
QColor clNavy() {
    return QColor(0, 0, 128);
}
QColor clCream() {
    return QColor(255, 251, 240);
}
QColor clGreen() {
    return QColor(0, 128, 0);
}
QColor clRed() {
    return QColor(255, 0, 0);
}

bool colourByName(QStringView name, QColor& colour) {
    for (const NamedColour& named : kNamedColours) {
        if (named.name == name) {
            colour = named.value();
            return true;
        }
    }
    return false;
}

void setColor(QWidget* control, const QColor& colour) {
    QPalette palette = control->palette();
    palette.setColor(QPalette::Window, colour);
    applyPalette(control, palette);
    control->setAutoFillBackground(true);
}

QColor color(const QWidget* control) {
    return control->palette().color(QPalette::Window);
}

void setFontColor(QWidget* control, const QColor& colour) {
    QPalette palette = control->palette();
    for (QPalette::ColorGroup group : kEnabledGroups) {
        for (QPalette::ColorRole role : kTextRoles) {
            palette.setColor(group, role, colour);
        }
    }
    applyPalette(control, palette);
}

QColor fontColor(const QWidget* control) {
    // Reads the active group, so a disabled control still reports the colour it was given, not the
    // greyed one.
    return control->palette().color(QPalette::Active, QPalette::WindowText);
}

}  // namespace gui
