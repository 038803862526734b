#pragma once

#include <string>
#include <string_view>

namespace hid {

// Narrow text is Windows-1252 on every platform, standing in for the system's ANSI code page
// so that every label follows one fixed rule. Characters the code page lacks, and lone
// surrogates, become '?', as the system's default conversion does.
std::string WideToAnsi(std::u16string_view wide);

// Windows-1252 bytes back to UTF-16 for display. The five bytes the code page leaves
// undefined map to the C1 controls of the same value, as the system's table does.
std::u16string AnsiToWide(std::string_view narrow);

}  // namespace hid
