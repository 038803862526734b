// The four identity buttons: each shows one of the board's USB strings in its label.
#include "app/zephan_form.h"
#include "platform/gui/ansi_caption.h"
#include "platform/hid/ansi_text.h"

namespace {

// Labels take narrow text: wide text goes through the one narrow-text rule first, so a label
// shows the same characters whichever read filled it.
QString narrowCaption(const std::u16string& wide) {
    return gui::fromAnsi(hid::WideToAnsi(wide));
}

// The interface name is string descriptor 86.
constexpr std::uint8_t kInterfaceStringIndex = 86;

}  // namespace

void TfrmMain::Button1Click() {
    if (BoardDevice != nullptr) {
        Label1->setCaption(narrowCaption(BoardDevice->ReadVendorString()));
    }
}

void TfrmMain::Button2Click() {
    if (BoardDevice != nullptr) {
        Label2->setCaption(narrowCaption(BoardDevice->ReadProductString()));
    }
}

void TfrmMain::Button3Click() {
    if (BoardDevice != nullptr) {
        Label3->setCaption(narrowCaption(BoardDevice->ReadSerialString()));
    }
}

void TfrmMain::Button5Click() {
    if (BoardDevice != nullptr) {
        Label4->setCaption(gui::fromAnsi(BoardDevice->ReadIndexedString(kInterfaceStringIndex)));
    }
}
