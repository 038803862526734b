// The INT1 indicator follows the first data byte of every input report.
#include "app/zephan_form.h"
#include "platform/gui/colours.h"

void TfrmMain::HidCtlDeviceData(hid::TJvHidDevice*, std::uint8_t, const std::uint8_t* Data,
                                std::uint16_t Size) {
    // The board always sends a data byte; a report without one carries no INT1 state.
    if (Size == 0 || Data == nullptr) {
        return;
    }
    // Each setter leaves the screen alone when the value is unchanged.
    if (Data[0] != 0) {
        StaticText1->setCaption(QStringLiteral("INT1 pressed"));
        gui::setColor(StaticText1, gui::clRed());
        gui::setFontColor(StaticText1, gui::clCream());
    } else {
        StaticText1->setCaption(QStringLiteral("INT1 not pressed"));
        gui::setColor(StaticText1, gui::clCream());
        gui::setFontColor(StaticText1, gui::clNavy());
    }
}
