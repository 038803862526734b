#pragma once

#include <QString>

namespace gui {

// The text the error box shows for `message`: "." is appended when the last character's code is
// higher than that of ".", so "Failed" becomes "Failed." while "Failed." and "Failed!" stay.
QString errorBoxText(const QString& message);

// The modal error box: the text above as plain text, the application title as caption, the
// error icon and one OK button. Returns when the user has dismissed it.
void showErrorBox(const QString& message);

}  // namespace gui
