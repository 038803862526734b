// The LED output report: every toggle sends the whole LED byte.
#include <QCheckBox>

#include "app/zephan_form.h"
#include "platform/gui/tag.h"

std::uint8_t LedMask = 0;

void TfrmMain::LEDClick(QObject* Sender) {
    auto* box = qobject_cast<QCheckBox*>(Sender);
    if (box == nullptr) {
        return;
    }
    const auto bits = static_cast<std::uint8_t>(gui::tag(box) & 0xFF);
    if (box->isChecked()) {
        LedMask = static_cast<std::uint8_t>(LedMask | bits);
    } else {
        LedMask = static_cast<std::uint8_t>(LedMask & ~bits);
    }
    LedReport[1] = LedMask;
    // The boxes are enabled only while a board is held; the guard keeps a stray call harmless.
    if (BoardDevice != nullptr) {
        std::uint32_t written = 0;
        BoardDevice->WriteReport(LedReport.data(), 2, written);
    }
}
