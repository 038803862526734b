#include <QIcon>

#include "app/zephan_form.h"
#include "board/dorlit_board.h"
#include "platform/gui/application.h"
#include "platform/gui/qt_main_thread.h"

int main(int argc, char** argv) {
    gui::Application application(argc, argv);
    application.setWindowIcon(QIcon(QStringLiteral(":/program/zephan-hid-32.png")));

    gui::QtMainThread mainThread;
    const std::unique_ptr<hid::HidBackend> backend =
        hid::makeSystemBackend(board::accessHint("Zephan_HID"));
    TfrmMain frmMain(*backend, mainThread);
    frmMain.show();
    return application.exec();
}
