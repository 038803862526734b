#include "platform/gui/tab_order.h"

#include <QWidget>
#include <algorithm>
#include <vector>

namespace gui {
namespace {

bool takesTab(const QWidget* control) {
    return (control->focusPolicy() & Qt::TabFocus) != 0;
}

// The parent's Tab-taking children in focus-chain order, which is the order Tab follows.
std::vector<QWidget*> tabSequence(const QWidget* parent) {
    std::vector<QWidget*> sequence;
    // The chain is a ring through the whole window; the bound guards against a broken ring.
    const auto bound = parent->window()->findChildren<QWidget*>().size() + 1;
    QWidget* control = parent->nextInFocusChain();
    for (qsizetype step = 0; control != parent && step < bound; ++step) {
        if (control->parentWidget() == parent && takesTab(control)) {
            sequence.push_back(control);
        }
        control = control->nextInFocusChain();
    }
    return sequence;
}

}  // namespace

int tabOrder(const QWidget* control) {
    const QWidget* parent = control->parentWidget();
    if (parent == nullptr || !takesTab(control)) {
        return -1;
    }
    const std::vector<QWidget*> sequence = tabSequence(parent);
    const auto place = std::find(sequence.begin(), sequence.end(), control);
    return place == sequence.end() ? -1 : static_cast<int>(place - sequence.begin());
}

void setTabOrder(QWidget* control, int order) {
    QWidget* parent = control->parentWidget();
    if (parent == nullptr) {
        return;
    }
    std::vector<QWidget*> sequence = tabSequence(parent);
    std::erase(sequence, control);
    const auto place = static_cast<std::size_t>(
        std::clamp<std::ptrdiff_t>(order, 0, static_cast<std::ptrdiff_t>(sequence.size())));
    sequence.insert(sequence.begin() + static_cast<std::ptrdiff_t>(place), control);
    for (std::size_t next = 1; next < sequence.size(); ++next) {
        QWidget::setTabOrder(sequence[next - 1], sequence[next]);
    }
}

}  // namespace gui
