/*
 * Turns the handler name that a form's design stores in a property into a method index, by
 * searching the form's meta-object for that name with exactly the expected types. An unnamed event
 * gives -1, while a name without a match throws, so a mismatch shows at binding and not when the
 * event occurs.
 */
#include "platform/gui/handler_binding.h"

#include <QMetaMethod>
#include <QVariant>
#include <stdexcept>
#include <string>

namespace gui {
namespace {

bool hasTypes(const QMetaMethod& method, QMetaType result,
              std::initializer_list<QMetaType> parameters) {
    if (method.returnMetaType() != result ||
        method.parameterCount() != static_cast<int>(parameters.size())) {
        return false;
    }
    int position = 0;
    for (const QMetaType& parameter : parameters) {
        if (method.parameterMetaType(position++) != parameter) {
            return false;
        }
    }
    return true;
}

}  // namespace

int findHandler(const QObject* form, const char* event, QMetaType result,
                std::initializer_list<QMetaType> parameters) {
    const QByteArray name = form->property(event).toString().toUtf8();
    if (name.isEmpty()) {
        return -1;
    }
    const QMetaObject* meta = form->metaObject();
    for (int index = 0; index < meta->methodCount(); ++index) {
        const QMetaMethod method = meta->method(index);
        // Types are tested along with the name, so the search goes on past an overload that does
        // not fit.
        if (method.name() == name && method.methodType() != QMetaMethod::Signal &&
            hasTypes(method, result, parameters)) {
            return index;
        }
    }
    throw std::logic_error(std::string(event) + ": the form has no handler " + name.toStdString() +
                           " of the event's type");
}

}  // namespace gui
