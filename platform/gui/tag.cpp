/*
 * Stores a control's integer in a dynamic property; an unset one converts to 0.
 */
#include "platform/gui/tag.h"

#include <QObject>
#include <QVariant>

namespace gui {

int tag(const QObject* control) {
    return control->property("Tag").toInt();
}

void setTag(QObject* control, int value) {
    control->setProperty("Tag", value);
}

}  // namespace gui
