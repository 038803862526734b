#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <QTimer>
#include <vector>

// Records every modal message box that opens while it lives, then dismisses it with OK, so that
// a test can drive code that shows one.
class ModalBoxWatch {
public:
    struct Seen {
        QString caption;
        QString text;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
        Qt::TextFormat format;
    };

    ModalBoxWatch() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) {
                return;
            }
            seen_.push_back({box->windowTitle(), box->text(), box->icon(), box->standardButtons(),
                             box->textFormat()});
            box->button(QMessageBox::Ok)->click();
        });
        timer_.start(5);
    }

    const std::vector<Seen>& seen() const { return seen_; }

private:
    QTimer timer_;
    std::vector<Seen> seen_;
};
