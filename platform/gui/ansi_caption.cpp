/*
 * Converts narrow text to UTF-16 and wraps it as a Qt string.
 */
#include "platform/gui/ansi_caption.h"

#include "platform/hid/ansi_text.h"

namespace gui {

QString fromAnsi(std::string_view narrow) {
    return QString::fromStdU16String(hid::AnsiToWide(narrow));
}

}  // namespace gui
