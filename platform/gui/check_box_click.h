#pragma once

#include <QCheckBox>
#include <functional>

namespace gui {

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
