#pragma once
// The plain value controls: RectSlider (an ordinary slider), RectBlobSlider (the zoom slider, with
// its own tick marks, reporting the final value once when the mouse is released) and
// RectProgressBar (a flat bar whose filled part is stretched to the fraction of the range).

#include <QColor>
#include <QList>
#include <QPixmap>
#include <QRectF>
#include <QSlider>
#include <QWidget>

#include <functional>
#include <optional>

namespace pravelo::uikit {

class RectSlider : public QSlider {
    Q_OBJECT
public:
    explicit RectSlider(const QRect &frame = {}, QWidget *parent = nullptr);
};

// The tick marks of the zoom slider.
struct RectBlobSliderCell {
    struct Tick {
        QRectF rect;
        bool isLong = false;
    };
    static constexpr const char *tickColor = "#3BABF5";

    // Ticks 0 .. n-1 across a slider of `width` x `height` whose knob is `knobThickness` long:
    // long ticks (16 high) at the first, middle (n / 2) and last, short ones (8) elsewhere; none
    // for n < 1.
    static QList<Tick> tickMarks(double knobThickness, int n, double width, double height);
    static void drawTickMarks(QPainter &painter, const QList<Tick> &ticks);
};

// A horizontal slider over a range of doubles. With tick values only, the knob stops at the ticks.
class RectBlobSlider : public QSlider {
    Q_OBJECT
public:
    explicit RectBlobSlider(const QRect &frame = {}, QWidget *parent = nullptr);

    // Called with doubleValue() when the mouse is released.
    std::function<void(double)> lastValueBlock;

    void setDoubleRange(double minValue, double maxValue);
    double minValue() const { return minValue_; }
    double maxValue() const { return maxValue_; }
    double doubleValue() const;
    void setDoubleValue(double value);
    int numberOfTickMarks() const { return tickMarks_; }
    void setNumberOfTickMarks(int count);
    bool allowsTickMarkValuesOnly() const { return tickValuesOnly_; }
    void setAllowsTickMarkValuesOnly(bool only);
    // The knob's length along the slider.
    double knobThickness() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void updateSteps();

    double minValue_ = 0;
    double maxValue_ = 1;
    int tickMarks_ = 0;
    bool tickValuesOnly_ = false;
};

class RectProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit RectProgressBar(const QRect &frame = {}, QWidget *parent = nullptr);

    // The filled part.
    QWidget *progressView() const { return progressView_; }

    QPixmap tintImage() const { return tintImage_; }
    void setTintImage(const QPixmap &image);
    QColor tintColor() const { return tintColor_; }
    void setTintColor(const QColor &color);
    QColor emptyColor() const { return emptyColor_; }
    void setEmptyColor(const QColor &color);
    // The colours the bar shows: unset until the matching colour has been assigned.
    std::optional<QColor> shownTintColor() const { return shownTint_; }
    std::optional<QColor> shownEmptyColor() const { return shownEmpty_; }

    double maxValue = 1.0;
    double minValue = 0.0;
    double doubleValue = 0.0;

    // Stretches the filled part to `value` on the next loop turn; ignored unless
    // minValue < maxValue and minValue <= doubleValue. A value past maxValue fills past the bar.
    void updateProgress(double value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *progressView_;
    QPixmap tintImage_;
    QColor tintColor_ = Qt::blue;
    QColor emptyColor_ = Qt::white;
    std::optional<QColor> shownTint_;
    std::optional<QColor> shownEmpty_;
};

} // namespace pravelo::uikit
