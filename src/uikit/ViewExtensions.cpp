/*
 * Geometry, painting and palette helpers for widgets, mostly free functions that keep no state of
 * their own: whatever they set lives in the widget they are given, as its palette, its graphics
 * effect or a child. Backgrounds go through the palette so that Qt repaints and stretches them
 * without further calls. Two small widgets do hold state: the dashed outline watches its host's
 * resize events, and the spinning icon is driven by an animation that writes an angle and asks for
 * a repaint, which the paint step then reads.
 */
#include "uikit/ViewExtensions.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QVariantAnimation>

#include <algorithm>

namespace pravelo::uikit {

// With an area of 100 by 100 at the origin, a window 50 wide at x 80 ends at 129, past 99, and
// moves to x 50. One 150 wide at x 10 is first moved to x -50, then back to 0 by the left check.
QRect placedInside(const QRect &window, const QRect &area)
{
    // An empty area gives nothing to fit into, so the window stays where it was.
    if (area.isEmpty())
        return window;
    QRect placed = window;
    // Right and bottom first, so that left and top win for a window larger than the area.
    if (placed.right() > area.right())
        placed.moveRight(area.right());
    if (placed.bottom() > area.bottom())
        placed.moveBottom(area.bottom());
    if (placed.left() < area.left())
        placed.moveLeft(area.left());
    if (placed.top() < area.top())
        placed.moveTop(area.top());
    return placed;
}

namespace {

// The outline drawn by addDashedBorder: a transparent child that keeps its parent's size.
class DashedBorderView : public QWidget {
public:
    DashedBorderView(QWidget *host, const QColor &color, const QList<double> &dashPattern, double lineWidth,
                     double cornerRadius)
        : QWidget(host), color_(color), dashPattern_(dashPattern), lineWidth_(lineWidth), cornerRadius_(cornerRadius)
    {
        // The outline covers the whole host, so without this it would take the clicks meant for
        // the host and its children.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(host->rect());
        // A child is not resized with its parent when no layout manages it, so the host's events
        // are watched. Qt drops the filter when either object is destroyed.
        host->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parent() && event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        // The base filter returns false, so the host still handles its own resize.
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(color_, lineWidth_, Qt::CustomDashLine, Qt::RoundCap, Qt::RoundJoin);
        // Qt measures dashes in pen widths; the pattern is given in pixels.
        QList<qreal> pattern;
        const double unit = lineWidth_ > 0 ? lineWidth_ : 1.0;
        for (double length : dashPattern_)
            pattern.append(length / unit);
        if (pattern.size() % 2 == 1)
            pattern.append(pattern); // Qt wants dash and gap pairs; repeating keeps the rhythm
        // With no lengths given the outline is drawn solid.
        if (!pattern.isEmpty())
            pen.setDashPattern(pattern);
        else
            pen.setStyle(Qt::SolidLine);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        QPainterPath path;
        if (cornerRadius_ > 0)
            path.addRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
        else
            path.addRect(QRectF(rect()));
        painter.drawPath(path);
    }

private:
    QColor color_;
    QList<double> dashPattern_;
    double lineWidth_;
    double cornerRadius_;
};

QLabel *makeLabel(QWidget *parent, int pixelSize, bool bold, Qt::Alignment alignment)
{
    auto *label = new QLabel(parent);
    label->setFrameShape(QFrame::NoFrame);
    label->setAutoFillBackground(false);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setFocusPolicy(Qt::NoFocus);
    // Starting from the application's font keeps its family; just the size and weight change.
    QFont font = QApplication::font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    label->setAlignment(alignment);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(palette);
    return label;
}

} // namespace

QImage snapshotImage(QWidget *view)
{
    if (!view || view->size().isEmpty())
        return QImage();
    // The widget is rendered off screen, children included, so it need not be visible. On a
    // high-density display the image has more pixels than the widget's size and carries the pixel
    // ratio.
    return view->grab().toImage();
}

void setGradientBackground(QWidget *view, const QList<QColor> &colors, GradientDirection direction)
{
    // An empty colour list leaves the present background in place.
    if (!view || colors.isEmpty())
        return;
    // Unit coordinates of the widget, y downwards: the design's gradients start at the bottom.
    QLinearGradient gradient;
    // Object mode maps 0 to 1 onto the shape being filled, which is why the gradient follows a
    // resize without being set again.
    gradient.setCoordinateMode(QGradient::ObjectMode);
    switch (direction) {
    case GradientDirection::vertical:
        gradient.setStart(0.5, 1.0);
        gradient.setFinalStop(0.5, 0.0);
        break;
    case GradientDirection::horizontal:
        gradient.setStart(0.0, 0.5);
        gradient.setFinalStop(1.0, 0.5);
        break;
    case GradientDirection::diagonal:
        gradient.setStart(0.0, 1.0);
        gradient.setFinalStop(1.0, 0.0);
        break;
    }
    // A single colour needs its own case, because the spacing below divides by the count less one.
    // Three colours land at 0, 0.5 and 1.
    if (colors.size() == 1) {
        gradient.setColorAt(0.0, colors.front());
        gradient.setColorAt(1.0, colors.front());
    } else {
        for (qsizetype i = 0; i < colors.size(); ++i)
            gradient.setColorAt(static_cast<double>(i) / static_cast<double>(colors.size() - 1), colors[i]);
    }
    QPalette palette = view->palette();
    palette.setBrush(QPalette::Window, QBrush(gradient));
    view->setPalette(palette);
    // A view inherits its parent's background role: inside a button that is Button, whose plain
    // brush would be filled instead of the gradient.
    view->setBackgroundRole(QPalette::Window);
    // A child widget paints its Window brush only with this on; the palette alone would change
    // nothing visible.
    view->setAutoFillBackground(true);
}

QWidget *addDashedBorder(QWidget *view, const QColor &color, const QList<double> &dashPattern, double lineWidth,
                         double cornerRadius)
{
    if (!view)
        return nullptr;
    // The host owns the outline as its child. Each call adds another one, so a caller that wants
    // to replace it must delete the widget returned earlier.
    auto *border = new DashedBorderView(view, color, dashPattern, lineWidth, cornerRadius);
    border->raise();
    // A child created after its parent was shown stays hidden until it is shown itself.
    border->show();
    return border;
}

void paintRoundedBox(QPainter &painter, const QRectF &bounds, const QBrush &fill, const QColor &border,
                     double cornerRadius, double borderWidth)
{
    // Only a solid brush is tested for transparency; a gradient counts as a fill whatever its
    // colours.
    const bool fills = fill.style() != Qt::NoBrush && !(fill.style() == Qt::SolidPattern && fill.color().alpha() == 0);
    const bool strokes = border.alpha() > 0 && borderWidth > 0;
    if (!fills && !strokes)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The border's centre line, so that the whole stroke lies inside the bounds.
    const double inset = std::max(borderWidth, 1.0) / 2.0;
    QPainterPath outline;
    // A border 4 wide gives an inset of 2, so its stroke covers the outer 4 pixels of the bounds.
    // The minimum of half a pixel applies even without a border, and the corner radius is that of
    // this centre line.
    outline.addRoundedRect(bounds.adjusted(inset, inset, -inset, -inset), cornerRadius, cornerRadius);
    if (fills)
        painter.fillPath(outline, fill);
    if (strokes) {
        painter.setPen(QPen(border, borderWidth));
        painter.drawPath(outline);
    }
    painter.restore();
}

void setViewOpacity(QWidget *view, double opacity)
{
    if (opacity >= 1.0) {
        // Setting null deletes the installed effect, whatever its kind. The view must not be null
        // here.
        view->setGraphicsEffect(nullptr);
        return;
    }
    // An existing opacity effect is reused, so repeated calls during a fade do not create a new
    // object each time. An effect of another kind is replaced and deleted by Qt.
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(view->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(view);
        view->setGraphicsEffect(effect);
    }
    effect->setOpacity(opacity);
}

void makeTransparent(QAbstractScrollArea *area)
{
    // The viewport is a separate widget with its own background, so clearing the area alone would
    // leave it opaque.
    for (QWidget *view : {static_cast<QWidget *>(area), area->viewport()}) {
        view->setAutoFillBackground(false);
        QPalette palette = view->palette();
        palette.setColor(QPalette::Window, Qt::transparent);
        palette.setColor(QPalette::Base, Qt::transparent);
        view->setPalette(palette);
    }
}

QLabel *whiteLabel(QWidget *parent)
{
    return makeLabel(parent, 14, false, Qt::AlignLeft | Qt::AlignVCenter);
}

QLabel *boldTitleLabel(QWidget *parent)
{
    return makeLabel(parent, 18, true, Qt::AlignCenter);
}

QList<QUrl> fileURLs(const QMimeData *mimeData)
{
    QList<QUrl> files;
    if (!mimeData || !mimeData->hasUrls())
        return files;
    for (const QUrl &url : mimeData->urls()) {
        // Web links and other remote addresses in the same drag are skipped.
        if (url.isLocalFile())
            files.append(url);
    }
    return files;
}

QString removeChineseCharacters(const QString &text)
{
    // Static, so the pattern is compiled once. Characters outside the range stay, full-width
    // punctuation such as U+FF0C among them.
    static const QRegularExpression ideographs(QStringLiteral("[\\x{4e00}-\\x{9fff}]+"));
    QString result = text;
    result.remove(ideographs);
    return result;
}

void removeChineseCharacters(QLineEdit *field)
{
    if (field)
        field->setText(removeChineseCharacters(field->text()));
}

SpinningIconView::SpinningIconView(const QPixmap &icon, QWidget *parent)
    : QWidget(parent), icon_(icon)
{
}

void SpinningIconView::setIcon(const QPixmap &icon)
{
    icon_ = icon;
    update();
}

void SpinningIconView::startRotationAnimation(double durationSeconds)
{
    // A new duration is ignored while the icon spins; stop it first to change the speed.
    if (isAnimating())
        return;
    auto *rotation = new QVariantAnimation(this);
    rotation->setStartValue(0.0);
    rotation->setEndValue(360.0);
    // 1.5 seconds becomes 1500 ms. The floor of 1 ms keeps zero, negative or tiny values from
    // giving an unusable duration.
    rotation->setDuration(std::max(1, static_cast<int>(durationSeconds * 1000.0)));
    rotation->setLoopCount(-1);
    connect(rotation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        angle_ = value.toDouble();
        update();
    });
    rotation_ = rotation;
    // The animation deletes itself once stopped, and the guarded pointer then becomes null, so it
    // must not be kept as a plain pointer.
    rotation->start(QAbstractAnimation::DeleteWhenStopped);
}

void SpinningIconView::stopRotationAnimation()
{
    if (rotation_)
        rotation_->stop();
    // Without the reset the icon would stay tilted at the last angle drawn.
    angle_ = 0.0;
    update();
}

bool SpinningIconView::isAnimating() const
{
    // The state is checked as well as the pointer: a stopped animation is deleted later by the
    // event loop, and until then the pointer is still set. This lets a start directly after a stop
    // work.
    return rotation_ && rotation_->state() == QAbstractAnimation::Running;
}

void SpinningIconView::paintEvent(QPaintEvent *)
{
    if (icon_.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    // The origin moves to the centre so that the rotation turns about it. For a widget of 40 by 20
    // the target then runs from (-20, -10) to (20, 10).
    painter.translate(width() / 2.0, height() / 2.0);
    painter.rotate(angle_);
    const QRectF target(-width() / 2.0, -height() / 2.0, width(), height());
    // The whole icon is stretched to the widget's size, so its proportions hold only if the widget
    // has the same ones.
    painter.drawPixmap(target, icon_, QRectF(icon_.rect()));
}

} // namespace pravelo::uikit
