#pragma once

#include <QString>
#include <string_view>

namespace gui {

// A caption from narrow text (Windows-1252, the one narrow-text rule of the program).
QString fromAnsi(std::string_view narrow);

}  // namespace gui
