/*
 * Every device query goes to the null backend, which finds nothing.
 */
#include "platform/hid/default_backend.h"

namespace hid {

std::unique_ptr<HidBackend> makeSystemBackend() { return makeNullBackend(); }

}  // namespace hid
