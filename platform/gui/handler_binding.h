#pragma once

#include <QMetaType>
#include <QObject>
#include <functional>
#include <initializer_list>
#include <type_traits>

namespace gui {

// The index of the method of `form` that the design names for `event` (the dynamic property
// of that name holds the method's name), checked against the handler's types. -1 when the
// design gives the event no handler. Throws std::logic_error when the named method is missing
// or has other types: the design and the form do not fit together.
int findHandler(const QObject* form, const char* event, QMetaType result,
                std::initializer_list<QMetaType> parameters);

// The handler that the design binds to `event`, as a callable for a plain C++ event member;
// empty when the design binds none. The form must outlive the callable.
template <class Result, class... Args>
std::function<Result(Args...)> bindHandler(QObject* form, const char* event) {
    const int index =
        findHandler(form, event, QMetaType::fromType<Result>(), {QMetaType::fromType<Args>()...});
    if (index < 0) {
        return {};
    }
    return [form, index](Args... args) -> Result {
        if constexpr (std::is_void_v<Result>) {
            void* argv[] = {nullptr, const_cast<void*>(static_cast<const void*>(&args))...};
            QMetaObject::metacall(form, QMetaObject::InvokeMetaMethod, index, argv);
        } else {
            Result result{};
            void* argv[] = {&result, const_cast<void*>(static_cast<const void*>(&args))...};
            QMetaObject::metacall(form, QMetaObject::InvokeMetaMethod, index, argv);
            return result;
        }
    };
}

}  // namespace gui
