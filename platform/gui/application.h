#pragma once

#include <QApplication>
#include <QString>

class QMessageBox;
class QWidget;

// The application object, the error box it shows for a handler's escaped exception, and the
// warning box.
namespace gui {

// The program's application object: its title, the design's font faces, the style that gives a
// button's caption a native button's room, and the net that turns
// an exception escaping any handler into the error box while the loop goes on.
class Application : public QApplication {
    Q_OBJECT

public:
    Application(int& argc, char** argv);

    // "Zephan Demonstration": the name the desktop lists the program under and the caption of
    // the error box.
    static QString title();

    // Every event, queued call, timer and socket notification passes here; an exception that
    // escapes its handler is shown in the error box and the event counts as not handled.
    bool notify(QObject* receiver, QEvent* event) override;
};

// The text the error box shows for `message`: "." is appended when the last character's code is
// higher than that of ".", so "Failed" becomes "Failed." while "Failed." and "Failed!" stay.
QString errorBoxText(const QString& message);

// The modal error box: the text above as plain text, the application title as caption, the
// error icon and one OK button. Returns when the user has dismissed it.
void showErrorBox(const QString& message);

// A warning over `window`: the application title as caption, `text` as plain text, the warning
// icon and one OK button. Modal to `window` alone and returns at once: no nested event loop, so
// the caller's work and the main loop go on while it is shown. It deletes itself when dismissed
// and goes with `window`. Returns the box, for a caller that later updates its text.
QMessageBox* openWarningBox(QWidget* window, const QString& text);

}  // namespace gui
