// Renders the main window to PNG files with a simulated board, so that anyone can look at the
// window without a display or a board:
//   window-<system>-<percent>.png  a board attached, its strings fetched, P1.18 ticked and INT1
//                                  pressed, at the display scale the window is drawn at
//                                  (window-linux-125.png, window-windows-200.png, ...)
// and at 100 % also:
//   window-start.png    as the user first sees it (no board)
//   window-board.png    with a board attached
//   window-strings.png  with long, "&" and markup strings fetched from the board
// Usage: zephan-render-window [--scale PERCENT] [output folder, default "docs"]
// --scale draws at PERCENT % through Qt's scale factor; without it, the screen's scale holds
// (under Wine, the prefix's LogPixels). Qt's offscreen platform unless QT_QPA_PLATFORM says.
#include <QDir>
#include <QPixmap>
#include <QPushButton>
#include <QString>
#include <QTest>
#include <cstdio>
#include <cstring>
#include <utility>

#include "app/zephan_form.h"
#include "board/dorlit_board.h"
#include "board/simulated_board.h"
#include "platform/gui/application.h"
#include "platform/gui/qt_main_thread.h"
#include "platform/gui/style_transitions.h"

namespace {

bool save(TfrmMain& form, const QDir& folder, const QString& name) {
    QCoreApplication::processEvents();
    QPixmap picture = form.grab();
    // A control changed since its last paint begins its style's fade in the grab itself and
    // shows its old look there (a box just ticked, unticked): the window is taken again once
    // every fade has ended.
    while (gui::styleTransitionsRunning(&form)) {
        if (!QTest::qWaitFor([&] { return !gui::styleTransitionsRunning(&form); }, 5000)) {
            std::fprintf(stderr, "the style's fades did not end\n");
            return false;
        }
        picture = form.grab();
    }
    const QString path = folder.filePath(name);
    if (!picture.save(path)) {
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

QString scaledName(const TfrmMain& form) {
#ifdef Q_OS_WIN
    const char* system = "windows";
#else
    const char* system = "linux";
#endif
    const int percent = qRound(form.devicePixelRatioF() * 100);
    return QStringLiteral("window-%1-%2.png").arg(QLatin1String(system)).arg(percent);
}

// Fetches the four strings, ticks P1.18 and presses INT1 on `board`; true once the window shows
// all of it.
bool useTheBoard(TfrmMain& form, hid::sim::SimulatedBackend& backend,
                 hid::sim::SimulatedBackend::DeviceId board) {
    const auto wait = [](auto condition) { return QTest::qWaitFor(condition, 5000); };
    // The strings come back from the board's own thread; a mark shows each label's read pending.
    static const QString kPending = QStringLiteral("\x01 read pending");
    const std::pair<QPushButton*, gui::CaptionLabel*> reads[] = {{form.Button1, form.Label1},
                                                                 {form.Button2, form.Label2},
                                                                 {form.Button3, form.Label3},
                                                                 {form.Button5, form.Label4}};
    if (!wait([&] { return form.Button1->isEnabled() && form.LedBoxes[2]->isEnabled(); })) {
        return false;
    }
    for (const auto& [button, label] : reads) {
        label->setCaption(kPending);
        button->click();
    }
    // Ticked, whatever it was before: a second picture of the same board must not untick it.
    form.LedBoxes[2]->setChecked(true);
    // A report sent before the board's reading thread reads is lost, as on a real system.
    if (!wait([&] { return backend.readingChannelCount(board) > 0; })) {
        return false;
    }
    backend.sendInputReport(board, {0x00, 0x01});
    return wait([&] {
        for (const auto& [button, label] : reads) {
            if (label->caption() == kPending) {
                return false;
            }
        }
        return form.StaticText1->caption() == u"INT1 pressed";
    });
}

struct Options {
    const char* scalePercent = nullptr;
    QString folder = QStringLiteral("docs");
};

bool readOptions(int argc, char** argv, Options& options) {
    int next = 1;
    if (next < argc && std::strcmp(argv[next], "--scale") == 0) {
        if (next + 1 >= argc) {
            return false;
        }
        options.scalePercent = argv[next + 1];
        next += 2;
    }
    if (next < argc) {
        options.folder = QString::fromLocal8Bit(argv[next++]);
    }
    return next == argc;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!readOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: zephan-render-window [--scale PERCENT] [folder]\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    if (options.scalePercent != nullptr) {
        bool isNumber = false;
        const double percent = QByteArray(options.scalePercent).toDouble(&isNumber);
        if (!isNumber || percent < 50 || percent > 400) {
            std::fprintf(stderr, "--scale takes a percentage from 50 to 400\n");
            return 2;
        }
        // Qt reads its scale factor when the application object is made.
        qputenv("QT_SCALE_FACTOR", QByteArray::number(percent / 100));
    }
    gui::Application application(argc, argv);
    const QDir folder(options.folder);
    if (!QDir().mkpath(folder.path())) {
        std::fprintf(stderr, "cannot make %s\n", qPrintable(folder.path()));
        return 1;
    }

    hid::sim::SimulatedBackend backend;
    gui::QtMainThread mainThread;
    TfrmMain form(backend.sharedHandle(), mainThread);
    form.show();
    const bool atDesignScale = qFuzzyCompare(form.devicePixelRatioF(), 1.0);
    bool saved = !atDesignScale || save(form, folder, QStringLiteral("window-start.png"));

    const auto telling = backend.plug(boardWithTellingStrings());
    bool claimed = QTest::qWaitFor([&] { return form.BoardDevice != nullptr; }, 5000);
    if (atDesignScale) {
        saved = saved && claimed && save(form, folder, QStringLiteral("window-board.png"));
        saved = saved && useTheBoard(form, backend, telling) &&
                save(form, folder, QStringLiteral("window-strings.png"));
    }

    // The scaled picture with the board's own strings, which fit their labels.
    backend.unplug(telling);
    const bool released = QTest::qWaitFor([&] { return form.BoardDevice == nullptr; }, 5000);
    const auto plain = backend.plug(board::simulatedBoard());
    claimed = released && QTest::qWaitFor([&] { return form.BoardDevice != nullptr; }, 5000);
    saved = saved && claimed && useTheBoard(form, backend, plain) &&
            save(form, folder, scaledName(form));
    return saved ? 0 : 1;
}
