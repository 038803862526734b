/*
 * Gives a tree of widgets the look stated in their dynamic properties: icon, font, text colour and
 * background. The walk starts at the root, reads the screen scale once and applies whichever of
 * the properties each control has. Font texts are parsed into a QFont and colour names looked up
 * in a table, and a value that fails either step ends the walk with an exception naming the
 * control. Colours reach a control through its palette, by way of a helper that skips changes
 * without effect. The design's font files are registered separately and should be loaded before
 * fonts are used.
 */
#include "platform/gui/design_look.h"

#include <QApplication>
#include <QFontDatabase>
#include <QIcon>
#include <QList>
#include <QPalette>
#include <QVariant>
#include <QWidget>
#include <array>
#include <stdexcept>

namespace gui {
namespace {

struct NamedColour {
    QStringView name;
    QColor (*value)();
};

// The values are functions so that the palette-based colours are read at the time of the lookup,
// not fixed in the table.
constexpr std::array kNamedColours{
    NamedColour{u"clBtnFace", &clBtnFace}, NamedColour{u"clWindowText", &clWindowText},
    NamedColour{u"clWhite", &clWhite},     NamedColour{u"clNavy", &clNavy},
    NamedColour{u"clCream", &clCream},     NamedColour{u"clGreen", &clGreen},
    NamedColour{u"clRed", &clRed},
};

// Only the groups of an enabled control: the disabled group keeps the desktop's greyed text.
constexpr std::array kEnabledGroups{QPalette::Active, QPalette::Inactive};
// Which of these roles a control draws its text with depends on its kind, so all are set together.
constexpr std::array kTextRoles{QPalette::WindowText, QPalette::ButtonText, QPalette::Text};

// Setting an equal palette must not schedule a repaint.
void applyPalette(QWidget* control, const QPalette& palette) {
    const QPalette& current = control->palette();
    // The brushes can match while the mask differs: a control that merely inherits navy and is now
    // given navy must still record it as its own, or it would change with its parent.
    if (palette == current && palette.resolveMask() == current.resolveMask()) {
        return;
    }
    control->setPalette(palette);
}

#ifdef Q_OS_LINUX
// Wine's clones keep the faces' advance widths, so captions measure as designed.
constexpr const char* kWineFontDir = "/usr/share/wine/fonts/";
constexpr const char* kWineFaceFiles[] = {"tahoma.ttf", "tahomabd.ttf", "ms_sans_serif.ttf"};
#endif

}  // namespace

QColor clBtnFace() {
    return QApplication::palette().color(QPalette::Active, QPalette::Button);
}
QColor clWindowText() {
    return QApplication::palette().color(QPalette::Active, QPalette::WindowText);
}
QColor clWhite() {
    return QColor(255, 255, 255);
}
QColor clNavy() {
    return QColor(0, 0, 128);
}
QColor clCream() {
    return QColor(255, 251, 240);
}
QColor clGreen() {
    return QColor(0, 128, 0);
}
QColor clRed() {
    return QColor(255, 0, 0);
}

bool colourByName(QStringView name, QColor& colour) {
    for (const NamedColour& named : kNamedColours) {
        if (named.name == name) {
            colour = named.value();
            return true;
        }
    }
    return false;
}

void setColor(QWidget* control, const QColor& colour) {
    QPalette palette = control->palette();
    // Without a group this sets the active, inactive and disabled groups alike, so the background
    // stays the same when the control is disabled.
    palette.setColor(QPalette::Window, colour);
    applyPalette(control, palette);
    // A child widget does not fill its own background by default, and the parent's would show
    // through.
    control->setAutoFillBackground(true);
}

QColor color(const QWidget* control) {
    return control->palette().color(QPalette::Window);
}

void setFontColor(QWidget* control, const QColor& colour) {
    QPalette palette = control->palette();
    for (QPalette::ColorGroup group : kEnabledGroups) {
        for (QPalette::ColorRole role : kTextRoles) {
            palette.setColor(group, role, colour);
        }
    }
    applyPalette(control, palette);
}

QColor fontColor(const QWidget* control) {
    // The active group keeps the colour that was set even while the control is disabled.
    return control->palette().color(QPalette::Active, QPalette::WindowText);
}

QStringList loadDesignFaces() {
    QStringList registered;
#ifdef Q_OS_LINUX
    for (const char* file : kWineFaceFiles) {
        const QString path = QString::fromLatin1(kWineFontDir) + QString::fromLatin1(file);
        // Qt returns -1 for a file it cannot load, such as a missing one. Such files are left out
        // of the result, and on other systems than Linux the result is empty.
        if (QFontDatabase::addApplicationFont(path) != -1) {
            registered.append(path);
        }
    }
#endif
    return registered;
}

QStringList designFamilies(const QString& face, qreal scale) {
    // At any scale but 1 the face itself is not tried: at 1.5 the list begins with Microsoft Sans
    // Serif, at 1.0 with MS Sans Serif followed by DejaVu Sans.
    if (face == u"MS Sans Serif" && !qFuzzyCompare(scale, 1.0)) {
        return {QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Tahoma"),
                QStringLiteral("DejaVu Sans")};
    }
    // Liberation Sans is metric-compatible with Arial; DejaVu Sans (from Bitstream Vera) is the
    // wide humanist sans that stands nearest to Verdana, Tahoma and MS Sans Serif.
    if (face == u"Arial") {
        return {face, QStringLiteral("Liberation Sans")};
    }
    return {face, QStringLiteral("DejaVu Sans")};
}

QFont designFont(const QString& face, int height, bool bold, qreal scale) {
    QFont font;
    font.setFamilies(designFamilies(face, scale));
    // The sign is dropped, so -11 and 11 both give 11 pixels. The scale is not multiplied in,
    // because Qt's pixel sizes are device-independent and Qt scales them itself.
    font.setPixelSize(height < 0 ? -height : height);
    font.setBold(bold);
    return font;
}

bool parseDesignFont(const QString& text, QFont& font, qreal scale) {
    const QStringList parts = text.split(u',');
    // "Verdana,-12,bold" gives three parts and "Verdana,-12" two; a text without a comma gives one
    // and is refused.
    if (parts.size() < 2 || parts.size() > 3 || parts[0].trimmed().isEmpty()) {
        return false;
    }
    bool isNumber = false;
    const int height = parts[1].trimmed().toInt(&isNumber);
    if (!isNumber || height == 0) {
        return false;
    }
    bool bold = false;
    if (parts.size() == 3) {
        // The match is exact apart from outer spaces: "Bold" is refused, and so is a trailing
        // comma, which leaves an empty third part.
        if (parts[2].trimmed() != u"bold") {
            return false;
        }
        bold = true;
    }
    // Assigned only after every check has passed, so a refused text leaves the caller's font as it
    // was.
    font = designFont(parts[0].trimmed(), height, bold, scale);
    return true;
}

namespace {

// The message joins object name and property, so a bad font on a control named "title" reads
// "title: bad vclFont".
[[noreturn]] void designError(const QWidget* control, const char* property) {
    throw std::logic_error(control->objectName().toStdString() + ": bad " + property);
}

// Callers first check that the property exists, since a missing one reads as an empty name and
// would throw like an unknown colour.
QColor designColour(const QWidget* control, const char* property) {
    QColor colour;
    if (!colourByName(control->property(property).toString(), colour)) {
        designError(control, property);
    }
    return colour;
}

// Each property is optional, and one that is absent leaves that part of the control's look alone.
void applyLook(QWidget* control, qreal scale) {
    const QVariant icon = control->property("vclIcon");
    if (icon.isValid()) {
        QIcon images;
        // All files go into one icon, so Qt can choose the image that suits the size it needs.
        for (const QString& file : icon.toStringList()) {
            images.addFile(file);
        }
        control->setWindowIcon(images);
    }
    const QVariant font = control->property("vclFont");
    if (font.isValid()) {
        QFont designed;
        if (!parseDesignFont(font.toString(), designed, scale)) {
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
    // Taken from the root and used for the whole tree, so that all its controls choose their font
    // families by the same scale.
    const qreal scale = root->devicePixelRatioF();
    applyLook(root, scale);
    // Parents come before their children, so a child's own look overrides what it inherits.
    const QList<QWidget*> controls = root->findChildren<QWidget*>();
    // The list holds all descendants, not just direct children. A bad property throws out of this
    // loop, leaving earlier controls styled and later ones untouched.
    for (QWidget* control : controls) {
        applyLook(control, scale);
    }
}

}  // namespace gui
