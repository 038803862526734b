#pragma once

#include <string>
#include <string_view>

namespace hid::windows {

// Device paths arrive from SetupAPI as UTF-16 and go back to CreateFileW. In between they are
// kept as UTF-8 in ListedDevice; a lone surrogate is carried as its three-byte form (as WTF-8
// does), so every path makes the round trip unchanged and still opens the same device.
std::string pathToUtf8(std::u16string_view path);
std::u16string pathFromUtf8(std::string_view path);

}  // namespace hid::windows
