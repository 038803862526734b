#include "platform/gui/design_look.h"

#include <QIcon>
#include <QList>
#include <QVariant>
#include <QWidget>
#include <stdexcept>

#include "platform/gui/colours.h"
#include "platform/gui/design_fonts.h"

namespace gui {
namespace {

[[noreturn]] void designError(const QWidget* control, const char* property) {
    throw std::logic_error(control->objectName().toStdString() + ": bad " + property);
}

QColor designColour(const QWidget* control, const char* property) {
    QColor colour;
    if (!colourByName(control->property(property).toString(), colour)) {
        designError(control, property);
    }
    return colour;
}

void applyLook(QWidget* control) {
    const QVariant icon = control->property("vclIcon");
    if (icon.isValid()) {
        QIcon images;
        for (const QString& file : icon.toStringList()) {
            images.addFile(file);
        }
        control->setWindowIcon(images);
    }
    const QVariant font = control->property("vclFont");
    if (font.isValid()) {
        QFont designed;
        if (!parseDesignFont(font.toString(), designed)) {
            designError(control, "vclFont");
        }
        control->setFont(designed);
    }
    if (control->property("vclFontColor").isValid()) {
        setFontColor(control, designColour(control, "vclFontColor"));
    }
    if (control->property("vclColor").isValid()) {
        setColor(control, designColour(control, "vclColor"));
    }
}

}  // namespace

void applyDesignLook(QWidget* root) {
    applyLook(root);
    // Parents come before their children, so a child's own look overrides what it inherits.
    const QList<QWidget*> controls = root->findChildren<QWidget*>();
    for (QWidget* control : controls) {
        applyLook(control);
    }
}

}  // namespace gui
