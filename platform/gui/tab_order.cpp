/*
 * Keeps a control's tab place in a dynamic property and derives Qt's Tab chain from it. A write
 * collects the siblings that have a place and take Tab, sorts them and links neighbours, so the
 * chain is right after the last write whatever the order of calls.
 */
#include "platform/gui/tab_order.h"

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
    std::stable_sort(sequence.begin(), sequence.end(),
                     [](const QWidget* a, const QWidget* b) { return tabOrder(a) < tabOrder(b); });
    // Linked front to back, so a control goes right behind one already in position.
    for (std::size_t next = 1; next < sequence.size(); ++next) {
        QWidget::setTabOrder(sequence[next - 1], sequence[next]);
    }
}

}  // namespace gui
