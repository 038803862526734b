#pragma once

#include <QLabel>
#include <QString>
#include <QWidget>
#include <string_view>

// The design's own controls, which uic makes from the .ui file: the caption label and the
// bevelled panel.
namespace gui {

// A label or static text of the design. Its caption is always plain text: whatever a device
// sends is shown as characters, never as markup, links or images, and on one line. "&" marks
// the next character, which is shown underlined, and "&&" shows one "&". No keyboard shortcut
// is taken: the design gives these controls no control to focus.
//
// With autoSize set, a new caption or font resizes the control to its text, keeping its left
// and top; a long caption grows to the right and is cut off by the parent.
class CaptionLabel : public QLabel {
    Q_OBJECT
    Q_PROPERTY(QString caption READ caption WRITE setCaption)
    Q_PROPERTY(bool autoSize READ autoSize WRITE setAutoSize)

public:
    explicit CaptionLabel(QWidget* parent = nullptr);

    QString caption() const { return text(); }
    // Unchanged text repaints nothing.
    void setCaption(const QString& caption);

    bool autoSize() const { return autoSize_; }
    void setAutoSize(bool autoSize);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void fitToText();

    bool autoSize_ = false;
};

// A caption from narrow text (Windows-1252, the one narrow-text rule of the program).
QString fromAnsi(std::string_view narrow);

// A panel of the design: a plain area with an outer and an inner bevel of one pixel each, its
// children placed by their geometry alone (no layout), so that a child that grows is cut off at
// the panel's edge instead of growing the window.
class BevelPanel : public QWidget {
    Q_OBJECT
    Q_PROPERTY(Bevel outerBevel READ outerBevel WRITE setOuterBevel)
    Q_PROPERTY(Bevel innerBevel READ innerBevel WRITE setInnerBevel)

public:
    enum Bevel { None, Lowered, Raised };
    Q_ENUM(Bevel)

    explicit BevelPanel(QWidget* parent = nullptr);

    Bevel outerBevel() const { return outer_; }
    void setOuterBevel(Bevel bevel);
    Bevel innerBevel() const { return inner_; }
    void setInnerBevel(Bevel bevel);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Bevel outer_ = Raised;
    Bevel inner_ = None;
};

}  // namespace gui
