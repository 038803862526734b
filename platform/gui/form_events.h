#pragma once

#include <functional>

class QWidget;

namespace gui {

// The form's own events, bound to the handlers that the form's design names in its dynamic
// properties OnCreate, OnActivate and OnDestroy (a missing property binds nothing).
class FormEvents {
public:
    // Binds the three events; OnActivate is raised at the form's first activation (see
    // first_activation.h). Call once the design is loaded.
    explicit FormEvents(QWidget* form);

    // Raises OnCreate: the design is loaded and every designed object exists.
    void created() const;
    // Raises OnDestroy: the form is going away, every control and the controller still exist.
    void destroying() const;

private:
    std::function<void()> onCreate_;
    std::function<void()> onDestroy_;
};

}  // namespace gui
