// Renders the main window to PNG files on Qt's offscreen platform with a simulated board, so that
// anyone can look at the window without a display or a board:
//   window-start.png    as the user first sees it (no board)
//   window-board.png    with a board attached
//   window-strings.png  with long, "&" and markup strings fetched from the board
// Usage: zephan-render-window [output folder, default "docs"]
#include <QDir>
#include <QPushButton>
#include <QString>
#include <QTest>
#include <cstdio>

#include "app/zephan_form.h"
#include "board/dorlit_board.h"
#include "platform/gui/application.h"
#include "platform/gui/qt_main_thread.h"

namespace {

bool save(TfrmMain& form, const QDir& folder, const char* name) {
    QCoreApplication::processEvents();
    const QString path = folder.filePath(QString::fromLatin1(name));
    if (!form.grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

hid::sim::DeviceProfile boardWithTellingStrings() {
    hid::sim::DeviceProfile profile = board::simulatedBoard();
    profile.manufacturer = u"Tolvane Semiconductors & Microsystems, a very long manufacturer name";
    profile.product = u"Dorlit && Zephan <b>Board</b>";
    profile.indexedStrings[board::kInterfaceStringIndex] = u"HID &Interface";
    return profile;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    gui::Application application(argc, argv);
    const QDir folder(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs"));
    if (!QDir().mkpath(folder.path())) {
        std::fprintf(stderr, "cannot make %s\n", qPrintable(folder.path()));
        return 1;
    }

    hid::sim::SimulatedBackend backend;
    gui::QtMainThread mainThread;
    TfrmMain form(backend, mainThread);
    form.show();
    bool saved = save(form, folder, "window-start.png");

    const auto board = backend.plug(boardWithTellingStrings());
    const bool claimed = QTest::qWaitFor([&] { return form.BoardDevice != nullptr; }, 5000);
    saved = saved && claimed && save(form, folder, "window-board.png");

    for (QPushButton* button : {form.Button1, form.Button2, form.Button3, form.Button5}) {
        button->click();
    }
    form.LedBoxes[2]->click();
    backend.sendInputReport(board, {0x00, 0x01});
    const bool pressed =
        QTest::qWaitFor([&] { return form.StaticText1->caption() == u"INT1 pressed"; }, 5000);
    saved = saved && pressed && save(form, folder, "window-strings.png");
    return saved ? 0 : 1;
}
