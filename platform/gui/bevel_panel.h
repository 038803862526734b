#pragma once

#include <QWidget>

namespace gui {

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
