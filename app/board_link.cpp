// The board link: finding, claiming and releasing the board and the window's presentation of
// it, the LED and INT1 reports, and the identity strings. What the board is comes from board/.
#include <QCheckBox>
#include <QMessageBox>

#include "app/zephan_form.h"
#include "platform/gui/application.h"
#include "platform/gui/controls.h"
#include "platform/gui/design_look.h"
#include "platform/gui/form_behaviour.h"
#include "platform/hid/text/ansi_text.h"

std::uint8_t LedMask = 0;

namespace {

// Labels take narrow text: wide text goes through the one narrow-text rule first, so a label
// shows the same characters whichever read filled it.
QString narrowCaption(const std::u16string& wide) {
    return gui::fromAnsi(hid::WideToAnsi(wide));
}

}  // namespace

// --- Discovery and connection state ---

bool TfrmMain::HidCtlEnumerate(hid::TJvHidDevice* HidDev, int Idx) {
    if (board::isBoard(HidDev->VendorID(), HidDev->ProductID())) {
        HidCtl->ClaimDeviceAt(Idx, BoardDevice);
        if (BoardDevice != nullptr) {
            // All LEDs off: the boxes start unticked with every claim. Like every report of
            // the window, it goes to the board's writing thread: the window never waits for a
            // board that stops taking reports.
            LedReport = board::ledReport(0);
            BoardDevice->WriteReportQueued(LedReport.data(), board::kOutputReportLength);
        }
    }
    return BoardDevice == nullptr;
}

void TfrmMain::HidCtlDeviceChange() {
    if (BoardDevice != nullptr && !BoardDevice->Attached()) {
        HidCtl->ReleaseDevice(BoardDevice);
        BoardDevice = nullptr;
    }
    // Also right after a release, so that another attached board is taken over at once.
    if (BoardDevice == nullptr) {
        HidCtl->EnumerateDevices();
    }
    UpdateControls();
    warnOfDeniedAccess();
}

void TfrmMain::warnOfDeniedAccess() {
    if (BoardDevice == nullptr || !BoardDevice->AccessDenied() ||
        BoardDevice->InstanceId() == deniedAccessTold_) {
        return;
    }
    deniedAccessTold_ = BoardDevice->InstanceId();
    const QString text = QString::fromStdString(board::accessDeniedText(BoardDevice->DevicePath()));
    // From the main loop, once this handler and the controller's rescan have returned. One box
    // at a time: a box still open from an earlier plug names a node that is gone, so it is
    // brought up to date rather than joined by another.
    QMetaObject::invokeMethod(
        this,
        [this, text] {
            if (accessBox_ != nullptr) {
                accessBox_->setText(text);
            } else {
                accessBox_ = gui::openWarningBox(this, text);
            }
        },
        Qt::QueuedConnection);
}

void TfrmMain::UpdateControls() {
    if (LedBoxes[0] == nullptr) {
        return;
    }
    const bool boardHeld = BoardDevice != nullptr;
    for (QCheckBox* box : LedBoxes) {
        box->setEnabled(boardHeld);
    }
    if (boardHeld) {
        lblHIDstatus->setCaption(QStringLiteral("Dorlit Board detected"));
        gui::setColor(lblHIDstatus, gui::clGreen());
        for (QPushButton* button : {Button1, Button2, Button3, Button5}) {
            button->setEnabled(true);
        }
        return;
    }
    lblHIDstatus->setCaption(QStringLiteral("Dorlit Board not detected"));
    gui::setColor(lblHIDstatus, gui::clRed());
    for (QCheckBox* box : LedBoxes) {
        // Unticked with the handler detached, so that no report is written.
        setLedBoxHandler(box, false);
        box->setChecked(false);
        setLedBoxHandler(box, true);
    }
    LedMask = 0;
    for (QPushButton* button : {Button1, Button2, Button3, Button5}) {
        button->setEnabled(false);
    }
}

void TfrmMain::FormDestroy() {
    // No report at shutdown: the LEDs keep their state.
    if (BoardDevice != nullptr) {
        HidCtl->ReleaseDevice(BoardDevice);
        BoardDevice = nullptr;
    }
}

// --- The LED output report and the INT1 input report ---

void TfrmMain::LEDClick(QObject* Sender) {
    auto* box = qobject_cast<QCheckBox*>(Sender);
    if (box == nullptr) {
        return;
    }
    // Every toggle sends the whole LED byte.
    const auto bits = static_cast<std::uint8_t>(gui::tag(box) & 0xFF);
    if (box->isChecked()) {
        LedMask = static_cast<std::uint8_t>(LedMask | bits);
    } else {
        LedMask = static_cast<std::uint8_t>(LedMask & ~bits);
    }
    LedReport = board::ledReport(LedMask);
    // The boxes are enabled only while a board is held; the guard keeps a stray call harmless.
    if (BoardDevice != nullptr) {
        BoardDevice->WriteReportQueued(LedReport.data(), board::kOutputReportLength);
    }
}

void TfrmMain::HidCtlDeviceData(hid::TJvHidDevice*, std::uint8_t, const std::uint8_t* Data,
                                std::uint16_t Size) {
    const std::optional<bool> pressed = board::int1Pressed(Data, Size);
    if (!pressed) {
        return;
    }
    // Each setter leaves the screen alone when the value is unchanged.
    if (*pressed) {
        StaticText1->setCaption(QStringLiteral("INT1 pressed"));
        gui::setColor(StaticText1, gui::clRed());
        gui::setFontColor(StaticText1, gui::clCream());
    } else {
        StaticText1->setCaption(QStringLiteral("INT1 not pressed"));
        gui::setColor(StaticText1, gui::clCream());
        gui::setFontColor(StaticText1, gui::clNavy());
    }
}

// --- The identity buttons: each shows one of the board's USB strings in its label ---
// The board answers on its own thread and the label follows when it has: a board that never
// answers a control request leaves the label as it was, and the window keeps answering. The
// device never calls back after its release, which FormDestroy does before the labels go.

void TfrmMain::Button1Click() {
    if (BoardDevice != nullptr) {
        BoardDevice->ReadVendorStringLater(
            [this](const std::u16string& text) { Label1->setCaption(narrowCaption(text)); });
    }
}

void TfrmMain::Button2Click() {
    if (BoardDevice != nullptr) {
        BoardDevice->ReadProductStringLater(
            [this](const std::u16string& text) { Label2->setCaption(narrowCaption(text)); });
    }
}

void TfrmMain::Button3Click() {
    if (BoardDevice != nullptr) {
        BoardDevice->ReadSerialStringLater(
            [this](const std::u16string& text) { Label3->setCaption(narrowCaption(text)); });
    }
}

void TfrmMain::Button5Click() {
    if (BoardDevice != nullptr) {
        BoardDevice->ReadIndexedStringLater(
            board::kInterfaceStringIndex,
            [this](const std::string& text) { Label4->setCaption(gui::fromAnsi(text)); });
    }
}
