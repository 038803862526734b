#pragma once

#include <QCheckBox>
#include <QObject>
#include <functional>

class QWidget;

// What the form's code relies on in the toolkit beyond the controls themselves: its first
// activation, a control's Tag and TabOrder, and a check box's OnClick.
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

// A control's `Tag`: a free integer the design and the form's code give a control, held as the
// dynamic property "Tag" so that the design (.ui) can set it. 0 when never set.
int tag(const QObject* control);
void setTag(QObject* control, int value);

// A windowed control's designed place among its parent's windowed controls (its "TabOrder"
// property), or -1 where it has none. Controls that take no focus, such as static texts,
// hold a place too, as in the design; Tab skips them.
int tabOrder(const QWidget* control);

// Gives `control` the place `order` and makes Tab follow the places of its parent's controls
// that take the focus by Tab.
void setTabOrder(QWidget* control, int order);

// A check box's OnClick: runs after every change of the ticked state, whether the user or the
// program changed it, with the box as sender; setting the state it already has runs nothing.
// A box has one such handler at a time, which belongs to `form`.
void setOnClick(QCheckBox* box, QObject* form, std::function<void(QObject* sender)> handler);

// Removes the box's OnClick handler; the box then only changes its state.
void clearOnClick(QCheckBox* box, QObject* form);

template <class Form>
void setOnClick(QCheckBox* box, Form* form, void (Form::*handler)(QObject*)) {
    setOnClick(box, static_cast<QObject*>(form),
               [form, handler](QObject* sender) { (form->*handler)(sender); });
}

}  // namespace gui
