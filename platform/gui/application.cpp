#include "platform/gui/application.h"

#include <QMessageBox>
#include <QStyleFactory>
#include <exception>

#include "platform/gui/button_caption_style.h"
#include "platform/gui/design_look.h"

namespace gui {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    // The application name, not the display name: Qt appends a display name to every window
    // title, and the window's title bar must show the form's caption alone.
    setApplicationName(title());
    // Lets the desktop match the windows with the program's desktop entry and its icon.
    setDesktopFileName(QStringLiteral("zephan-hid"));
    loadDesignFaces();
    // The desktop's style (or the one -style names), with a native button's room for captions.
    setStyle(new ButtonCaptionStyle(QStyleFactory::create(style()->name())));
}

QString Application::title() {
    return QStringLiteral("Zephan Demonstration");
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        showErrorBox(QString::fromUtf8(error.what()));
    } catch (...) {
        showErrorBox(QStringLiteral("Unknown error"));
    }
    return false;
}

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

QMessageBox* openWarningBox(QWidget* window, const QString& text) {
    auto* box =
        new QMessageBox(QMessageBox::Warning, Application::title(), text, QMessageBox::Ok, window);
    // The text may carry a device's path; never let it be read as markup.
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    return box;
}

}  // namespace gui
