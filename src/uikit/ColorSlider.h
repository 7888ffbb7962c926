#pragma once
// A horizontal slider drawn as a capsule filled with a colour gradient and a round knob filled with
// the colour under it: `hue` runs through the hues, `alpha` from transparent to opaque white. While
// the user drags it reports the chosen fraction and colour through colorChosen; a value set in code
// reports nothing.

#include <QColor>
#include <QList>
#include <QRectF>
#include <QWidget>

#include <functional>

namespace pravelo::uikit {

class ColorSlider : public QWidget {
    Q_OBJECT
public:
    enum class ColorType { hue, alpha };

    explicit ColorSlider(const QRect &frame = {}, QWidget *parent = nullptr);

    ColorType colorType = ColorType::hue;
    int knobInset = 0;
    // The fraction of the range (value / maxValue) and the colour under the knob.
    std::function<void(double, const QColor &)> colorChosen;

    double minValue() const { return minValue_; }
    double maxValue() const { return maxValue_; }
    void setRange(double minValue, double maxValue);
    double doubleValue() const { return value_; }
    // Moves and recolours the knob; reports nothing.
    void setDoubleValue(double value);
    bool isTracking() const { return isTracking_; }

    // The knob's centre along the slider.
    double knobCenterX() const;
    QRectF knobRect() const;
    QList<QColor> gradientColors() const;
    // The colour under the knob; light grey (251) while disabled.
    QColor currentColor() const;
    // The knob's shadow: stronger while enabled.
    double shadowOpacity() const;
    // Shows a changed colour type or knob inset.
    void layoutLayers();

    static constexpr int knobRing = 4;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // The value under the mouse, within the range.
    double valueAt(double x) const;
    void report();

    double minValue_ = 0;
    double maxValue_ = 1;
    double value_ = 0;
    bool isTracking_ = false;
};

} // namespace pravelo::uikit
