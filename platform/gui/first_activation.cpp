#include "platform/gui/first_activation.h"

#include <QEvent>
#include <QWidget>

namespace gui {

FirstActivation::FirstActivation(QWidget* window, std::function<void()> activate)
    : QObject(window), activate_(std::move(activate)) {
    window->installEventFilter(this);
}

bool FirstActivation::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show) {
        watched->removeEventFilter(this);
        // Taken out first: the once-rule holds even when the handler throws.
        const std::function<void()> activate = std::move(activate_);
        activate_ = nullptr;
        if (activate) {
            activate();
        }
    }
    return false;
}

}  // namespace gui
