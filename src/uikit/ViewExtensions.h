#pragma once
// Small operations on widgets used across the interface: pictures of views, gradient
// backgrounds, dashed outlines, a spinning icon, the standard labels, dropped files and a text
// filter.

#include <QBrush>
#include <QColor>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

class QAbstractScrollArea;
class QLabel;
class QLineEdit;
class QMimeData;
class QPainter;
class QVariantAnimation;

namespace pravelo::uikit {

// `window` moved the least so that it lies inside `area`; a window larger than the area keeps its
// top-left corner (its title bar and close button) inside it.
QRect placedInside(const QRect &window, const QRect &area);

// A picture of the widget as drawn, at its size; null for a widget without area.
QImage snapshotImage(QWidget *view);

// Where a gradient background runs. Like the design it follows, "vertical" starts at the bottom
// edge and "diagonal" at the bottom-left corner.
enum class GradientDirection { vertical, horizontal, diagonal };

// Replaces the widget's background with a linear gradient of `colors` (evenly spaced) that
// stretches with the widget. Calling it again replaces the earlier gradient.
void setGradientBackground(QWidget *view, const QList<QColor> &colors, GradientDirection direction);

// Lays a dashed outline over the widget's bounds (no fill, round caps and joins); `dashPattern`
// holds dash and gap lengths in pixels. The outline ignores the mouse and follows the widget's size.
QWidget *addDashedBorder(QWidget *view, const QColor &color, const QList<double> &dashPattern, double lineWidth,
                         double cornerRadius);

// Fills `bounds` with a rounded box and draws its border of `borderWidth` pixels inside the edge,
// as a view's layer with a background, corner radius and border does. A transparent colour (or an
// empty brush) draws nothing.
void paintRoundedBox(QPainter &painter, const QRectF &bounds, const QBrush &fill, const QColor &border,
                     double cornerRadius, double borderWidth = 1);

// Draws the view (and its children) at `opacity`, 1 being fully drawn. Below 1 the view carries an
// opacity effect; at 1 it carries none, because Qt leaves a view with a fully opaque effect out of
// pictures of its ancestors (QWidget::render and grab), which would lose it from screenshots.
void setViewOpacity(QWidget *view, double opacity);

// Lets what lies under a scroll area show through it and its viewport.
void makeTransparent(QAbstractScrollArea *area);

// The label of most screens: 14-pixel system font, left-aligned, white, no frame or background,
// not selectable.
QLabel *whiteLabel(QWidget *parent = nullptr);
// The title of dialogs: bold 18-pixel system font, centred, white.
QLabel *boldTitleLabel(QWidget *parent = nullptr);

// The local files of a drag, in order; empty when it carries none.
QList<QUrl> fileURLs(const QMimeData *mimeData);

// The text without its runs of CJK unified ideographs (U+4E00..U+9FFF).
QString removeChineseCharacters(const QString &text);
// Writes back the field's text without its CJK unified ideographs.
void removeChineseCharacters(QLineEdit *field);

// An icon that can spin endlessly about its centre (searching and connecting icons).
class SpinningIconView : public QWidget {
    Q_OBJECT
public:
    explicit SpinningIconView(const QPixmap &icon = QPixmap(), QWidget *parent = nullptr);

    void setIcon(const QPixmap &icon);
    // Starts one clockwise turn per `durationSeconds`, repeated without end; nothing when it
    // already spins.
    void startRotationAnimation(double durationSeconds);
    void stopRotationAnimation();
    bool isAnimating() const;
    double angle() const { return angle_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap icon_;
    double angle_ = 0.0;
    QPointer<QVariantAnimation> rotation_;
};

} // namespace pravelo::uikit
