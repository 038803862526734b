/*
 * Looks up a form's handlers once, at construction; two wait for the owner's call, the third runs
 * at the first show.
 */
#include "platform/gui/form_events.h"

#include <QWidget>

#include "platform/gui/first_activation.h"
#include "platform/gui/handler_binding.h"

namespace gui {

FormEvents::FormEvents(QWidget* form)
    : onCreate_(bindHandler<void>(form, "OnCreate")),
      onDestroy_(bindHandler<void>(form, "OnDestroy")) {
    if (auto onActivate = bindHandler<void>(form, "OnActivate")) {
        // `form` becomes its parent and deletes it.
        new FirstActivation(form, std::move(onActivate));
    }
}

void FormEvents::created() const {
    if (onCreate_) {
        onCreate_();
    }
}

void FormEvents::destroying() const {
    if (onDestroy_) {
        onDestroy_();
    }
}

}  // namespace gui
