/*
 * Shows one camera as a card with a picture and a short name, and reports a click on it through
 * chosen. configure moves the card between cameras: it leaves the old one, then binds the feed to
 * the render view and registers it as the new camera's delegate. The destructor leaves by the same
 * path, so a camera does not keep the feed of a destroyed card as delegate.
 */
#include "screen/SdCardDeviceCollectionItem.h"

#include "screen/SdCardPreviewFeed.h"
#include "output/render/VideoRenderingView.h"

#include "uikit/TextUtility.h"
#include "uikit/ViewExtensions.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace pravelo::screen {

namespace {
constexpr const char *kCardBackground = "#113D4F";
constexpr const char *kCardBorder = "#2D9BFF";
constexpr int kMargin = 5;
constexpr int kNameGap = 15;
} // namespace

SdCardDeviceCollectionItem::SdCardDeviceCollectionItem(QWidget *parent)
    : QWidget(parent), renderView_(new output::VideoRenderingView(this)), titleLable_(uikit::whiteLabel(this)),
      feed_(std::make_shared<SdCardPreviewFeed>())
{
    setFixedSize(kWidth, kHeight);
    renderView_->setGeometry(kMargin, kMargin, kPreviewWidth, kPreviewHeight);
    renderView_->setupMetalView(QRect(0, 0, 160, 90));
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(0, 0, kPreviewWidth, kPreviewHeight), 8, 8);
    // The render view is a child widget that the card's own painting cannot clip, so a mask cuts
    // its corners.
    renderView_->setMask(QRegion(rounded.toFillPolygon().toPolygon()));
    QFont font = titleLable_->font();
    font.setPixelSize(12);
    titleLable_->setFont(font);
    const int nameLeft = kMargin + kPreviewWidth + kNameGap;
    // A camera's name may be in any script.
    titleLable_->setGeometry(nameLeft, kMargin, kWidth - nameLeft - kMargin, uikit::lineHeight(font));
    // A click anywhere on the card chooses it.
    renderView_->setAttribute(Qt::WA_TransparentForMouseEvents);
    titleLable_->setAttribute(Qt::WA_TransparentForMouseEvents);
}

SdCardDeviceCollectionItem::~SdCardDeviceCollectionItem() { leaveCamera(); }

// The feed is detached first, whether or not the camera still exists. Resetting model_ makes a
// repeated call harmless.
void SdCardDeviceCollectionItem::leaveCamera()
{
    feed_->detach();
    if (const devices::EntityPtr camera = model_.lock())
        camera->removeDelegate(feed_);
    model_.reset();
}

// A null camera empties the card: no name and no delegate.
void SdCardDeviceCollectionItem::configure(const devices::EntityPtr &camera)
{
    leaveCamera();
    model_ = camera;
    titleLable_->setText(camera ? camera->deviceShortName() : QString());
    if (!camera)
        return;
    // The feed knows its camera before the camera knows the feed.
    feed_->bind(camera.get(), renderView_, QSize(kPreviewWidth, kPreviewHeight));
    camera->setDelegate(feed_);
}

void SdCardDeviceCollectionItem::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    uikit::paintRoundedBox(painter, QRectF(rect()), QColor(kCardBackground), QColor(kCardBorder), 8);
}

// QWidget ignores presses by default, which would send the release to the parent instead of this
// card.
void SdCardDeviceCollectionItem::mousePressEvent(QMouseEvent *event) { event->accept(); }

void SdCardDeviceCollectionItem::mouseReleaseEvent(QMouseEvent *event)
{
    // Letting go outside the card cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit chosen(this);
}

} // namespace pravelo::screen
