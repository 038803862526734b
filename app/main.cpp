#include <QIcon>

#include "app/zephan_form.h"
#include "platform/gui/application.h"
#include "platform/gui/qt_main_thread.h"
#include "platform/hid/default_backend.h"

int main(int argc, char** argv) {
    gui::Application application(argc, argv);
    application.setWindowIcon(QIcon(QStringLiteral(":/program/zephan-hid-32.png")));

    gui::QtMainThread mainThread;
    const std::unique_ptr<hid::HidBackend> backend = hid::makeSystemBackend();
    TfrmMain frmMain(*backend, mainThread);
    frmMain.show();
    return application.exec();
}
