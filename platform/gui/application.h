#pragma once

#include <QApplication>
#include <QString>

namespace gui {

// The program's application object: its title, the design's font faces, and the net that turns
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

}  // namespace gui
