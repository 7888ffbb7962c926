/*
 * Implements a button whose image and title are two child labels, while the button paints only its
 * background and border. Public fields hold the wanted look; refreshAppearance() queues
 * applyAppearance(), which copies them into the labels and the shown... members that painting
 * uses, then calls layoutSubviews() to place the labels. Resizing and changes of image position or
 * alignment lay out at once, from the image and font last applied. Mouse presses pass a short time
 * filter before QAbstractButton sees them, so a bounce of the mouse button gives no second click.
 */
#include "uikit/CustomButton.h"

#include <cmath>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include "uikit/ViewExtensions.h"

namespace pravelo::uikit {

namespace {

constexpr qint64 kClickFilterMs = 10;
constexpr double kDisabledOpacity = 0.6;

// The clock starts at the first call and is shared by the buttons that keep this default. Only
// differences between readings matter, and changes of the system time do not affect them.
qint64 monotonicMilliseconds()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

} // namespace

QLabel *makeClearImageView(QWidget *parent)
{
    auto *view = new QLabel(parent);
    view->setFrameShape(QFrame::NoFrame);
    view->setAutoFillBackground(false);
    view->setAttribute(Qt::WA_TranslucentBackground);
    view->setAlignment(Qt::AlignCenter);
    return view;
}

CustomButton::CustomButton(const QRect &frame, const QString &title, const QColor &titleColor,
                           const QColor &selectedTitleColor, const QPixmap &image, const QPixmap &selectedImage,
                           QWidget *parent)
    : QAbstractButton(parent),
      defaultTitleColor(titleColor),
      selectedTitleColor(selectedTitleColor),
      defaultImage(image),
      selectedImage(selectedImage),
      imageView_(makeClearImageView(this)),
      titleLable_(whiteLabel(this)),
      clock_(monotonicMilliseconds)
{
    setGeometry(frame);
    // Set here because the first refresh is only queued, while sizeHint() and layoutSubviews() may
    // need the image's size before it runs.
    currentImage_ = defaultImage;
    setText(title);
    // Called from the constructor, this runs CustomButton's own setupUI(); an override in a
    // derived class is not reached from here.
    setupUI();
}

void CustomButton::setupUI()
{
    setCheckable(false);
    setFocusPolicy(Qt::NoFocus);
    // The labels cover much of the button, so they let mouse events through to it; otherwise a
    // click on the image or title could miss the button.
    for (QWidget *child : {static_cast<QWidget *>(imageView_), static_cast<QWidget *>(titleLable_)})
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A button's children would draw in the button's text role; the title keeps its own colour.
    titleLable_->setForegroundRole(QPalette::WindowText);
    refreshAppearance();
}

void CustomButton::setTitle(const QString &title)
{
    setText(title);
    refreshAppearance();
}

void CustomButton::setImagePosition(ImagePosition position)
{
    imagePosition_ = position;
    layoutSubviews();
}

void CustomButton::setAlignment(Qt::Alignment alignment)
{
    // Vertical flags are dropped here; applyAppearance() adds AlignVCenter itself. The labels move
    // at once, but the text's alignment inside its label changes at the next refresh.
    alignment_ = alignment & Qt::AlignHorizontal_Mask;
    layoutSubviews();
}

void CustomButton::refreshAppearance()
{
    // Queued, so fields assigned after this call in the same turn are still picked up. Qt drops
    // the pending call if the button is destroyed first.
    QMetaObject::invokeMethod(this, &CustomButton::applyAppearance, Qt::QueuedConnection);
}

void CustomButton::applyAppearance()
{
    // The font goes first because layoutSubviews(), called below, measures the title with the
    // label's font size.
    titleLable_->setFont(font());
    currentImage_ = isSelected ? selectedImage : defaultImage;
    imageView_->setPixmap(currentImage_);
    QPalette palette = titleLable_->palette();
    palette.setColor(QPalette::WindowText, isSelected ? selectedTitleColor : defaultTitleColor);
    titleLable_->setPalette(palette);
    titleLable_->setAlignment(alignment_ | Qt::AlignVCenter);
    titleLable_->setText(text());
    // Painting uses these copies, so a repaint between a field's change and the refresh still
    // shows the old look as a whole.
    shownBorderColor_ = isSelected ? selectedBorderColor : defaultBorderColor;
    shownBackColor_ = isSelected ? selectedBackColor : defaultBackColor;
    opacity_ = isEnabled() ? 1.0 : kDisabledOpacity;
    setViewOpacity(this, opacity_);
    layoutSubviews();
    update();
}

double CustomButton::shownOpacity() const
{
    return opacity_;
}

void CustomButton::layoutSubviews()
{
    const double W = width(), H = height();
    const QSizeF image = currentImage_.isNull() ? QSizeF(0, 0) : currentImage_.deviceIndependentSize();
    const double iw = image.width(), ih = image.height();
    QFont measured = QApplication::font();
    // pixelSize() is -1 for a font sized in points, hence the two branches.
    const QFont labelFont = titleLable_->font();
    if (labelFont.pixelSize() > 0)
        measured.setPixelSize(labelFont.pixelSize());
    else
        measured.setPointSizeF(labelFont.pointSizeF());
    const QFontMetricsF metrics(measured);
    double tw = metrics.horizontalAdvance(text());
    // The title's line is as tall as the fonts it is drawn in: a fallback font (CJK) reaches lower
    // than the interface font, and its descent must stay inside the label.
    double th = std::max(metrics.height(), metrics.boundingRect(QRectF(0, 0, 1e6, 1e6), Qt::AlignLeft, text()).height());

    switch (imagePosition_) {
    case ImagePosition::left:
    case ImagePosition::right: {
        const double total = iw + tw;
        double x = (W - total) / 2;
        if (alignment_ & Qt::AlignLeft)
            x = 0;
        else if (alignment_ & Qt::AlignRight)
            x = W - total;
        // A title may overrun by up to 5 before it wraps. With W = 100, iw = 20 and tw = 90 the
        // total of 110 exceeds 105, so the title gets a width of 75 and twice the height.
        const bool twoLines = W + 5 < total;
        if (twoLines) {
            tw = W - 5 - iw;
            th = 2 * th;
        }
        titleLable_->setWordWrap(twoLines);
        const double imageY = (H - ih) / 2, labelY = (H - th) / 2;
        if (imagePosition_ == ImagePosition::left) {
            imageView_->setGeometry(QRectF(x, imageY, iw, ih).toRect());
            // The label is 10 wider than the measured text. Without an image it starts 5 further
            // left, which spreads the extra evenly: x = 20 and tw = 60 give a label from 15 to 85.
            const double labelX = iw == 0 ? x - 5 : x + iw;
            titleLable_->setGeometry(QRectF(labelX, labelY, tw + 10, th).toRect());
        } else {
            titleLable_->setGeometry(QRectF(x, labelY, tw + 10, th).toRect());
            imageView_->setGeometry(QRectF(x + tw + 10, imageY, iw, ih).toRect());
        }
        break;
    }
    case ImagePosition::above: {
        // A title wider than the button breaks into a second line rather than being cut.
        const bool twoLines = tw > W;
        if (twoLines)
            th = 2 * std::max(th, std::ceil(metrics.lineSpacing())); // each laid-out line takes whole pixels
        // Image, gap of 5 and title are centred as one block: H = 60, ih = 24 and th = 14 leave
        // 17, so the image starts at 8.5 and the title at 37.5.
        const double y0 = (H - (ih + th + 5)) / 2;
        titleLable_->setWordWrap(twoLines);
        imageView_->setGeometry(QRectF((W - iw) / 2, y0, iw, ih).toRect());
        titleLable_->setGeometry(QRectF(0, y0 + ih + 5, W, th).toRect());
        break;
    }
    case ImagePosition::imageOnly:
    case ImagePosition::overlaps:
    case ImagePosition::noImage:
        break;
    }
}

QSize CustomButton::sizeHint() const
{
    const QSizeF image = currentImage_.isNull() ? QSizeF(0, 0) : currentImage_.deviceIndependentSize();
    if (text().isEmpty())
        return image.toSize();
    const QFontMetricsF metrics(titleLable_->font());
    return QSizeF(image.width() + metrics.horizontalAdvance(text()) + 10, qMax(image.height(), metrics.height()))
        .toSize();
}

void CustomButton::paintEvent(QPaintEvent *)
{
    // The content is the two child views; the button itself only draws its background and border.
    QPainter painter(this);
    paintRoundedBox(painter, QRectF(rect()), shownBackColor_, shownBorderColor_, cornerRadius, borderWidth);
}

void CustomButton::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    layoutSubviews();
}

void CustomButton::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::EnabledChange)
        refreshAppearance();
}

void CustomButton::mousePressEvent(QMouseEvent *event)
{
    // A press that follows the end of the previous click too closely is a bounce: swallowed.
    pressAccepted_ = !(lastClickTime_ && clock_() - *lastClickTime_ < kClickFilterMs);
    // After a click ending at 1000 ms, a press at 1006 is swallowed and one at 1010 passes. The
    // base class never sees a swallowed press, so the button does not go down and its release
    // emits no click.
    if (!pressAccepted_) {
        event->accept();
        return;
    }
    QAbstractButton::mousePressEvent(event);
}

void CustomButton::mouseReleaseEvent(QMouseEvent *event)
{
    QAbstractButton::mouseReleaseEvent(event);
    if (pressAccepted_ && event->button() == Qt::LeftButton) {
        pressAccepted_ = false;
        // Read after the base class has emitted clicked, so the filter's time runs from the end of
        // the connected handlers, however long they take.
        lastClickTime_ = clock_();
    }
}

void CustomButton::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The base class is not called, so the button stays up, and the release that follows neither
    // clicks nor restarts the filter.
    event->accept(); // the second click of a double click is not another press
}

} // namespace pravelo::uikit
