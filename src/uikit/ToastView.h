#pragma once
// Two transient notices any widget can carry: the toast, a rounded bubble with a short message and
// an optional icon that shows at once, stays one second and fades out over one second; and the
// activity indicator, a dim overlay with a centred "loading" picture that swallows clicks until it
// is hidden or its time runs out. Main thread only; other threads go through ViewUtility.

#include <QColor>
#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>

#include "uikit/AppImage.h"

class QAbstractAnimation;

namespace pravelo::uikit {

// Where a toast's bubble sits in its host.
struct MBToastPosition {
    enum class Kind { topCenter, bottomCenter, topLeft, bottomLeft, topRight, bottomRight, center };
    Kind kind = Kind::center;
    double marginX = 0;
    double marginY = 0;

    static MBToastPosition topCenter(double marginY) { return {Kind::topCenter, 0, marginY}; }
    static MBToastPosition bottomCenter(double marginY) { return {Kind::bottomCenter, 0, marginY}; }
    static MBToastPosition topLeft(double marginX, double marginY) { return {Kind::topLeft, marginX, marginY}; }
    static MBToastPosition bottomLeft(double marginX, double marginY) { return {Kind::bottomLeft, marginX, marginY}; }
    static MBToastPosition topRight(double marginX, double marginY) { return {Kind::topRight, marginX, marginY}; }
    static MBToastPosition bottomRight(double marginX, double marginY) { return {Kind::bottomRight, marginX, marginY}; }
    static MBToastPosition center() { return {}; }

    // The bubble's centre in host coordinates (y grows downwards, so "top" is a small y).
    QPointF point(const QSizeF &bubbleSize, const QSizeF &hostSize) const;
};

// Look of a toast or an activity indicator. Sizes in device-independent pixels, times in seconds.
struct Style {
    double fontSize = 16;
    double horizontalPadding = 50;
    double verticalPadding = 10;
    double cornerRadius = 6;
    QColor backgroundColor;
    QColor textColor = Qt::white;
    double fadeInOutDuration = 1.0;
    double fadeInOutDelay = 1.0;
    QSizeF activitySize{100, 100};
    MBToastPosition position = MBToastPosition::center();
};

// The style of every toast made without an explicit one.
struct DefaultStyle : Style {
    DefaultStyle() { backgroundColor = QColor(12, 62, 83); }
};

// The quick fades of the activity indicator.
struct IndicatorStyle : Style {
    IndicatorStyle()
    {
        fadeInOutDuration = 0.1;
        fadeInOutDelay = 0.0;
        backgroundColor = QColor::fromRgbF(0, 0, 0, 0.8f);
    }
    static const IndicatorStyle &shared();
};

class ToastView : public QWidget {
    Q_OBJECT
public:
    explicit ToastView(const QString &message, const Style &style = DefaultStyle());

    const QString &message() const { return message_; }
    // How far a bubble keeps from its host's left and right edges when it has to wrap.
    static constexpr double kHostMargin = 20;

    // The message's size in one line per line break, never wrapped.
    QSizeF labelSize() const { return labelSize_; }
    const Style &style() const { return style_; }

    // Set before the toast is added to its host; it sits left of the text.
    void setIcon(const QPixmap &icon) { icon_ = icon; }
    const QPixmap &icon() const { return icon_; }

    // Geometry inside the host, fixed when the toast is added (the toast covers the whole host).
    // A message whose one-line bubble would be wider than the host less its margins wraps at
    // word boundaries to that width (textRect is then narrower than labelSize).
    QRectF bubbleRect() const { return bubbleRect_; }
    QRectF textRect() const { return textRect_; }
    QRectF iconRect() const { return iconRect_; }

    // Starts the disappearance: after the style's delay it fades over the style's duration and
    // then removes itself.
    void fadeOut();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void layoutInHost();

    QString message_;
    QSizeF labelSize_;
    Style style_;
    QPixmap icon_;
    QRectF bubbleRect_;
    QRectF textRect_;
    QRectF iconRect_;
    int wrap_ = 0; // the text's wrap flag when it wraps, else 0
    double opacity_ = 1.0;
};

class ActivityView : public QWidget {
    Q_OBJECT
public:
    ActivityView();

    // Called once when the time limit expires while the indicator is still shown.
    std::function<void()> timeoutHandler;

    const Style &style() const { return style_; }
    bool hasPicture() const { return !picture_.isNull(); }
    QRectF pictureRect() const;
    bool isHiding() const { return hiding_; }

    void fadeIn();
    // Fades out and removes itself; no time-out fires after this.
    void fadeOut();
    // Hides and removes itself at once (a newer indicator replaces it).
    void dismiss();

    // Fires the time-out after `seconds` unless the indicator is hidden first.
    void startTimeout(double seconds, std::function<void()> onExpired);
    bool timeoutPending() const { return timer_.isActive(); }

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void followHost();
    void animateOpacity(double from, double to, const Style &style, std::function<void()> done);

    Style style_ = IndicatorStyle();
    QPixmap picture_;
    QTimer timer_;
    QPointer<QAbstractAnimation> animation_;
    QPointer<QWidget> host_;
    double opacity_ = 0.0;
    bool hiding_ = false;
};

// Toasts on any widget (the host). Each adds a new bubble on top of earlier ones.
ToastView *makeToast(QWidget *host, const QString &message);
ToastView *makeToast(QWidget *host, const QString &message, const QString &imageName);
ToastView *makeToast(QWidget *host, const QString &message, const Style &style);
// A warning stays until it can be read: a second, and a second more for every fifteen characters
// (at most eight in all) before it fades.
ToastView *makeWarningToast(QWidget *host, const QString &message);
double readingSeconds(const QString &message);
ToastView *makeSuccessToast(QWidget *host, const QString &message);

// Shows the activity indicator over host for at most `seconds`. When the time runs out the handler
// runs and the indicator is hidden. An indicator the host already carries is removed first, so an
// old overlay never stays behind blocking clicks.
ActivityView *showActivity(QWidget *host, double seconds, std::function<void()> timeoutHandler);
// Hides the host's indicator, dropping its handler; nothing when it has none.
void hideActivity(QWidget *host);
// The indicator the host carries, or nullptr.
ActivityView *activityView(QWidget *host);

} // namespace pravelo::uikit
