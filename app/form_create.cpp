#include <QCheckBox>

#include "app/zephan_form.h"
#include "platform/gui/tab_order.h"
#include "platform/gui/tag.h"

namespace {

// A new check box as the toolkit makes one: 97 x 17, enabled, visible, unticked, a tab stop,
// no click handler, no parent yet.
QCheckBox* makeCheckBox() {
    auto* box = new QCheckBox();
    box->resize(97, 17);
    return box;
}

}  // namespace

void TfrmMain::FormCreate() {
    LedBoxes[0] = LED0;
    for (int i = 1; i <= 7; ++i) {
        QCheckBox* box = makeCheckBox();
        LedBoxes[static_cast<std::size_t>(i)] = box;
        box->resize(LED0->width(), box->height());
        box->setText(QStringLiteral("P1.%1").arg(i + 16));
        box->move(LED0->x(), box->y());
        // A fixed 16-pixel step: each box overlaps the one above by a pixel.
        box->move(box->x(), LED0->y() + 16 * i);
        box->setParent(LED0->parentWidget());
        gui::setTabOrder(box, gui::tabOrder(LED0) + i);
        gui::setTag(box, 1 << i);
    }
}
