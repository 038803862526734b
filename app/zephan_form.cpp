#include "app/zephan_form.h"

#include "app/hidctl_design.h"
#include "platform/gui/design_look.h"

TfrmMain::TfrmMain(hid::HidBackend& backend, hid::MainThread& mainThread, QWidget* parent)
    : QWidget(parent) {
    setupUi(this);
    gui::applyDesignLook(this);
    HidCtl = makeHidCtl(this, backend, mainThread);
    events_ = std::make_unique<gui::FormEvents>(this);
    events_->created();
}

TfrmMain::~TfrmMain() {
    events_->destroying();
}

void TfrmMain::FormActivate() {
    UpdateControls();
}
