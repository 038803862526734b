#pragma once

#include <QObject>
#include <functional>

class QWidget;

namespace gui {

// Runs `activate` once, when `window` is first shown: inside show(), so before the loop handles
// anything queued earlier. The program has one window, so no later activation comes from
// another of its forms: restoring, re-showing or the desktop activating the window again runs
// nothing. Belongs to `window`.
class FirstActivation : public QObject {
    Q_OBJECT

public:
    FirstActivation(QWidget* window, std::function<void()> activate);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> activate_;
};

}  // namespace gui
