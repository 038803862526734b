#include "platform/gui/check_box_click.h"

namespace gui {

void setOnClick(QCheckBox* box, QObject* form, std::function<void(QObject* sender)> handler) {
    clearOnClick(box, form);
    // `toggled`, not `clicked`: it follows changes made by the program as well as the user's.
    QObject::connect(box, &QCheckBox::toggled, form,
                     [box, handler = std::move(handler)](bool) { handler(box); });
}

void clearOnClick(QCheckBox* box, QObject* form) {
    QObject::disconnect(box, &QCheckBox::toggled, form, nullptr);
}

}  // namespace gui
