#pragma once
// A plain view drawn the way the design describes a view's layer: a fill, rounded corners that
// also cut what its children draw, and a border drawn over its children inside the edge (as a
// layer's border lies above its sublayers). The rows of the connect panels are made of these.

#include <QBrush>
#include <QColor>
#include <QWidget>

namespace pravelo::uikit {

class LayerView : public QWidget {
    Q_OBJECT
public:
    explicit LayerView(QWidget *parent = nullptr);

    // Each takes effect at once.
    void setBackground(const QBrush &fill);
    void setCornerRadius(double radius);
    void setBorder(const QColor &color, double width);

    QBrush background() const { return background_; }
    double cornerRadius() const { return cornerRadius_; }
    QColor borderColor() const { return borderColor_; }
    double borderWidth() const { return borderWidth_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void childEvent(QChildEvent *event) override;

private:
    class BorderOverlay;
    // Cuts the view (children included) to its rounded shape and keeps the border on top.
    void updateShape();

    QBrush background_ = Qt::NoBrush;
    double cornerRadius_ = 0;
    QColor borderColor_ = Qt::transparent;
    double borderWidth_ = 0;
    BorderOverlay *overlay_ = nullptr;
};

} // namespace pravelo::uikit
