// The form's making and its own events, and the one place where every handler is bound.
#include "app/zephan_form.h"

#include <QCheckBox>
#include <functional>
#include <utility>

#include "platform/gui/design_look.h"
#include "platform/gui/form_behaviour.h"

namespace {

// A new check box as the toolkit makes one: 97 x 17, enabled, visible, unticked, a tab stop,
// no click handler, no parent yet.
QCheckBox* makeCheckBox() {
    auto* box = new QCheckBox();
    box->resize(97, 17);
    return box;
}

}  // namespace

TfrmMain::TfrmMain(std::shared_ptr<hid::HidBackend> backend, hid::MainThread& mainThread,
                   QWidget* parent)
    : QWidget(parent) {
    setupUi(this);
    gui::applyDesignLook(this);
    HidCtl = std::make_unique<hid::TJvHidDeviceController>(std::move(backend), mainThread);
    bindHandlers();
    // The window's own start, once every control exists and has its handlers.
    FormCreate();
}

TfrmMain::~TfrmMain() {
    // The window's own end, while every control and the controller still exist.
    FormDestroy();
}

// Every binding of a handler, checked by the compiler: the window's (FormCreate and FormDestroy
// are the constructor's last step and the destructor's first), the buttons', then the
// controller's, which is made after every control.
void TfrmMain::bindHandlers() {
    new gui::FirstActivation(this, std::bind_front(&TfrmMain::FormActivate, this));
    connect(Button1, &QPushButton::clicked, this, &TfrmMain::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TfrmMain::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TfrmMain::Button3Click);
    connect(Button5, &QPushButton::clicked, this, &TfrmMain::Button5Click);
    HidCtl->OnEnumerate = std::bind_front(&TfrmMain::HidCtlEnumerate, this);
    HidCtl->OnDeviceChange = std::bind_front(&TfrmMain::HidCtlDeviceChange, this);
    HidCtl->OnDeviceData = std::bind_front(&TfrmMain::HidCtlDeviceData, this);
}

void TfrmMain::setLedBoxHandler(QCheckBox* box, bool attached) {
    if (attached) {
        gui::setOnClick(box, this, &TfrmMain::LEDClick);
    } else {
        gui::clearOnClick(box, this);
    }
}

void TfrmMain::FormCreate() {
    LedBoxes[0] = LED0;
    for (int i = 1; i < board::kLedCount; ++i) {
        QCheckBox* box = makeCheckBox();
        LedBoxes[static_cast<std::size_t>(i)] = box;
        box->resize(LED0->width(), box->height());
        box->setText(QString::fromStdString(board::pinName(i)));
        box->move(LED0->x(), box->y());
        // A fixed 16-pixel step: each box overlaps the one above by a pixel.
        box->move(box->x(), LED0->y() + 16 * i);
        box->setParent(LED0->parentWidget());
        gui::setTabOrder(box, gui::tabOrder(LED0) + i);
        gui::setTag(box, 1 << i);
    }
}

void TfrmMain::FormActivate() {
    UpdateControls();
}
