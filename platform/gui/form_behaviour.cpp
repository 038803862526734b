/*
 * Adds window and control behaviour on top of Qt, with the state kept on the objects themselves.
 * An event filter runs a callback at the first Show, dynamic properties hold a control's integer
 * and tab place, and a signal connection carries a check box's handler. Setting a place relinks
 * the siblings, so places can be given one by one.
 */
#include "platform/gui/form_behaviour.h"

#include <QEvent>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <vector>

namespace gui {
namespace {

constexpr char kTabOrder[] = "TabOrder";

bool takesTab(const QWidget* control) {
    return (control->focusPolicy() & Qt::TabFocus) != 0;
}

}  // namespace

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
    // False passes the Show event on, so the window still handles it itself.
    return false;
}

int tag(const QObject* control) {
    return control->property("Tag").toInt();
}

void setTag(QObject* control, int value) {
    control->setProperty("Tag", value);
}

int tabOrder(const QWidget* control) {
    const QVariant order = control->property(kTabOrder);
    return order.isValid() ? order.toInt() : -1;
}

void setTabOrder(QWidget* control, int order) {
    control->setProperty(kTabOrder, order);
    QWidget* parent = control->parentWidget();
    if (parent == nullptr) {
        return;
    }
    std::vector<QWidget*> sequence;
    for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (takesTab(child) && tabOrder(child) >= 0) {
            sequence.push_back(child);
        }
    }
    // Stable, so siblings with equal places keep their child order; places 2, 0, 1 are linked as
    // 0, 1, 2.
    std::stable_sort(sequence.begin(), sequence.end(),
                     [](const QWidget* a, const QWidget* b) { return tabOrder(a) < tabOrder(b); });
    for (std::size_t next = 1; next < sequence.size(); ++next) {
        QWidget::setTabOrder(sequence[next - 1], sequence[next]);
    }
}

void setOnClick(QCheckBox* box, QObject* form, std::function<void(QObject* sender)> handler) {
    // Qt connections add up, so the old handler goes first; otherwise one change would run both.
    clearOnClick(box, form);
    // `toggled`, not `clicked`: it follows changes made by the program as well as the user's.
    QObject::connect(box, &QCheckBox::toggled, form,
                     [box, handler = std::move(handler)](bool) { handler(box); });
}

void clearOnClick(QCheckBox* box, QObject* form) {
    // The null slot matches all connections from toggled to `form`, including ones made outside
    // setOnClick.
    QObject::disconnect(box, &QCheckBox::toggled, form, nullptr);
}

}  // namespace gui
