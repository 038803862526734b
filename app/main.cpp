#include <QIcon>

#include "app/program_info.h"
#include "app/zephan_form.h"
#include "board/dorlit_board.h"
#include "platform/gui/application.h"
#include "platform/gui/qt_main_thread.h"

int main(int argc, char** argv) {
    if (const auto status = app::answerProgramInfo(argc, argv)) {
        return *status;
    }
    gui::Application application(argc, argv);
    application.setWindowIcon(QIcon(QStringLiteral(":/program/zephan-hid-32.png")));

    gui::QtMainThread mainThread;
    // The window's controller owns the backend, with any thread the system still holds in a
    // call at the window's end.
    TfrmMain frmMain(hid::makeSystemBackend(board::accessHint("Zephan_HID")), mainThread);
    frmMain.show();
    return application.exec();
}
