// The window's path: Zephan_HID's own window, controller and Qt main thread, made as the
// program makes them, on Qt's offscreen platform. The INT1 indicator is watched through the
// accessibility tree: the name-changed notice an assistive tool gets when the caption changes.
// The form carries nothing for the benchmark, and no build of the program carries this watcher.
// Writes "ready" once the board is claimed, then one line per caption change: 1 for pressed.
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <QAccessible>
#include <QAccessibleEvent>
#include <QTimer>
#include <cstdio>

#include "app/zephan_form.h"
#include "bench/kernel/change_line.h"
#include "board/dorlit_board.h"
#include "platform/gui/application.h"
#include "platform/gui/qt_main_thread.h"

namespace {

// Accessibility updates come with no context of ours, so the indicator is known by its name
// in the design.
void onAccessibilityUpdate(QAccessibleEvent* event) {
    if (event->type() != QAccessible::NameChanged || event->object() == nullptr ||
        event->object()->objectName() != QLatin1String("StaticText1")) {
        return;
    }
    const QAccessibleInterface* indicator = event->accessibleInterface();
    if (indicator != nullptr) {
        const bool pressed = indicator->text(QAccessible::Name) == QLatin1String("INT1 pressed");
        kbench::writeChangeLine(pressed ? 1 : 0);
    }
}

// The offscreen platform says on every window that it keeps no size hints; the benchmark's
// output stays its figures and real warnings.
void onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (!message.contains(QLatin1String("propagateSizeHints"))) {
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: watch_window /dev/hidrawN (the program finds the board)\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    qInstallMessageHandler(onQtMessage);
    int qtArgc = 1;
    gui::Application application(qtArgc, argv);
    gui::QtMainThread mainThread;
    TfrmMain frmMain(hid::makeSystemBackend(board::accessHint("Zephan_HID")), mainThread);
    frmMain.show();

    // Qt sends accessibility notices only while an assistive tool is on; the offscreen
    // platform has none, so the benchmark switches its accessibility on as one would.
    QPlatformAccessibility* accessibility =
        QGuiApplicationPrivate::platformIntegration()->accessibility();
    if (accessibility == nullptr) {
        std::fprintf(stderr, "watch_window: the Qt platform offers no accessibility\n");
        return 1;
    }
    QAccessible::installUpdateHandler(onAccessibilityUpdate);
    accessibility->setActive(true);
    QTimer claimed;
    QObject::connect(&claimed, &QTimer::timeout, [&] {
        if (frmMain.BoardDevice != nullptr) {
            claimed.stop();
            kbench::writeReadyLine();
        }
    });
    claimed.start(5);
    return application.exec();
}
