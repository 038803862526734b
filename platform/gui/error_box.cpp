#include "platform/gui/error_box.h"

#include <QApplication>
#include <QMessageBox>

#include "platform/gui/application.h"

namespace gui {

QString errorBoxText(const QString& message) {
    if (!message.isEmpty() && message.back() > QChar(u'.')) {
        return message + u'.';
    }
    return message;
}

void showErrorBox(const QString& message) {
    QMessageBox box(QMessageBox::Critical, Application::title(), errorBoxText(message),
                    QMessageBox::Ok, QApplication::activeWindow());
    // Messages may carry text from a device; never let it be read as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

}  // namespace gui
