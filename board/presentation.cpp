// The window's presentation of the connection: status line, LED boxes, identity buttons.
#include <QCheckBox>

#include "app/zephan_form.h"
#include "platform/gui/check_box_click.h"
#include "platform/gui/colours.h"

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
        gui::clearOnClick(box, this);
        box->setChecked(false);
        gui::setOnClick(box, this, &TfrmMain::LEDClick);
    }
    LedMask = 0;
    for (QPushButton* button : {Button1, Button2, Button3, Button5}) {
        button->setEnabled(false);
    }
}
