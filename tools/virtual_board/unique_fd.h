#pragma once

#include "platform/hid/linux/unique_fd.h"

namespace vboard {

// The board is Linux-only, like the hidraw backend whose fd owner it shares.
using hid::hidraw::UniqueFd;

}  // namespace vboard
