#pragma once

#include <QLabel>
#include <QString>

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

}  // namespace gui
