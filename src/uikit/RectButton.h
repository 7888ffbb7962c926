#pragma once
// The plain buttons of the interface. BaseButton is a flat toggle button that ignores double
// clicks. RectButton draws its own image and title (through RectButtonCell, which can move each),
// an optional background colour per state and an optional line along its lower edge: the icon
// buttons of the lists and the tabs of the main screen's tab bar.

#include <QBrush>
#include <QColor>
#include <QPushButton>
#include <QRectF>

#include <optional>

class QPainter;

namespace pravelo::uikit {

class BaseButton : public QPushButton {
    Q_OBJECT
public:
    explicit BaseButton(const QRect &frame = {}, QWidget *parent = nullptr);

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
};

// Where a RectButton's image and title go: the image left of the title (or above it), the pair
// centred in the bounds, each then moved by its offsets.
struct RectButtonCell {
    bool imageAbove = false;
    double horizontalImagePadding = 0;
    double verticalImagePadding = 0;
    double horizontalTitlePadding = 0;
    double verticalTitlePadding = 0;

    static constexpr double imageTitleGap = 4;

    QRectF imageRectForBounds(const QRectF &bounds, const QSizeF &image, const QSizeF &title) const;
    QRectF titleRectForBounds(const QRectF &bounds, const QSizeF &image, const QSizeF &title) const;
    // Image and title at their rectangles.
    void draw(QPainter &painter, const QRectF &bounds, const QIcon &icon, const QSize &iconSize,
              const QString &title, const QColor &titleColor) const;

private:
    // The rectangles before the offsets move them.
    QRectF baseImageRect(const QRectF &bounds, const QSizeF &image, const QSizeF &title) const;
    QRectF baseTitleRect(const QRectF &bounds, const QSizeF &image, const QSizeF &title) const;
};

class RectButton : public BaseButton {
    Q_OBJECT
public:
    explicit RectButton(const QRect &frame = {}, QWidget *parent = nullptr);

    double horizontalImagePadding() const { return cell_.horizontalImagePadding; }
    void setHorizontalImagePadding(double value);
    double verticalImagePadding() const { return cell_.verticalImagePadding; }
    void setVerticalImagePadding(double value);
    double horizontalTitlePadding() const { return cell_.horizontalTitlePadding; }
    void setHorizontalTitlePadding(double value);
    double verticalTitlePadding() const { return cell_.verticalTitlePadding; }
    void setVerticalTitlePadding(double value);
    // The image above the title instead of left of it.
    void setImageAbove(bool above);
    const RectButtonCell &cell() const { return cell_; }

    std::optional<QColor> normalBackgroundColor;
    std::optional<QColor> selectedBackgroundColor;
    bool isHasLine = false;
    std::optional<QColor> lineNormalBackgroundColor;
    std::optional<QColor> lineSelectedBackgroundColor;

    // The layer under the image and title, as the design's rounded buttons set it: a fill (a colour,
    // or a picture laid as a pattern from the top-left corner), a corner radius that also rounds
    // the per-state background, and a border drawn over everything inside the edge. Changes show
    // at the next draw (call update()).
    QBrush layerBackground = Qt::NoBrush;
    double layerCornerRadius = 0;
    QColor layerBorderColor = Qt::transparent;
    double layerBorderWidth = 0;

    // The background the button shows now; unset until a background colour has been applied.
    std::optional<QColor> shownBackground() const { return background_; }

    // Where the cell puts the image and the title in the current bounds.
    QRectF imageRect() const;
    QRectF titleRect() const;

    static constexpr double lineWidth = 4;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QSizeF imageSize() const;
    QSizeF titleSize() const;
    // Chooses the background for this draw and the colour of the lower line (unset: no line).
    std::optional<QColor> updateBackground();

    RectButtonCell cell_;
    std::optional<QColor> background_;
};

} // namespace pravelo::uikit
