#include "platform/gui/style_transitions.h"

#include <QAbstractAnimation>
#include <QList>
#include <QWidget>
#include <algorithm>

namespace gui {

bool styleTransitionsRunning(const QWidget* window) {
    // A style's animations are children of the control they animate.
    const QList<QAbstractAnimation*> animations = window->findChildren<QAbstractAnimation*>();
    return std::any_of(animations.begin(), animations.end(), [](const QAbstractAnimation* fade) {
        return fade->state() == QAbstractAnimation::Running;
    });
}

}  // namespace gui
