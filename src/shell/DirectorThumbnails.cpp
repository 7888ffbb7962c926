#include "shell/DirectorThumbnails.h"

#include <QPainter>
#include <QPainterPath>

#include "media/picture/QVFFVideoScale.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace pravelo::shell {

ThumbnailSlot::ThumbnailSlot() = default;
ThumbnailSlot::~ThumbnailSlot() = default;

void ThumbnailSlot::attach(ThumbnailView *view)
{
    std::lock_guard lock(mutex_);
    view_ = view;
}

void ThumbnailSlot::detach()
{
    std::lock_guard lock(mutex_);
    view_ = nullptr;
}

void ThumbnailSlot::offer(const AVFrame *frame)
{
    if (!frame || frame->width <= 0 || frame->height <= 0)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (lastTaken_ != std::chrono::steady_clock::time_point{} && now - lastTaken_ < minInterval)
        return;
    {
        std::lock_guard lock(mutex_);
        if (!view_)
            return;
    }
    lastTaken_ = now;
    if (!scaler_ || scalerFormat_ != frame->format || scalerWidth_ != frame->width || scalerHeight_ != frame->height) {
        scaler_ = media::QVFFVideoScale::create(frame->format, AV_PIX_FMT_BGRA, frame->width, frame->height, width, height);
        scalerFormat_ = frame->format;
        scalerWidth_ = frame->width;
        scalerHeight_ = frame->height;
    }
    AVFrame *out = nullptr;
    if (!scaler_ || !scaler_->rescaleFrame(frame, &out) || !out)
        return;
    // A copy: the scaler's picture is overwritten by the next frame.
    QImage picture = QImage(out->data[0], width, height, out->linesize[0], QImage::Format_RGB32).copy();
    std::lock_guard lock(mutex_);
    picture_ = std::move(picture);
    ++scaled_;
    if (!view_ || pickupPending_)
        return;
    pickupPending_ = true;
    // Posted under the lock: the view cannot go meanwhile (its destructor detaches under it), and
    // Qt drops the call if the view goes before it runs.
    ThumbnailView *view = view_;
    QMetaObject::invokeMethod(view, [view] { view->pickUp(); }, Qt::QueuedConnection);
}

QImage ThumbnailSlot::take()
{
    std::lock_guard lock(mutex_);
    pickupPending_ = false;
    return picture_;
}

int ThumbnailSlot::scaled() const
{
    std::lock_guard lock(mutex_);
    return scaled_;
}

ThumbnailView::ThumbnailView(std::shared_ptr<ThumbnailSlot> slot, QWidget *parent)
    : QWidget(parent), slot_(std::move(slot))
{
    slot_->attach(this);
}

ThumbnailView::~ThumbnailView() { slot_->detach(); }

void ThumbnailView::pickUp()
{
    shown_ = slot_->take();
    update();
}

void ThumbnailView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(rect()), 8, 8);
    painter.setClipPath(rounded);
    painter.fillRect(rect(), Qt::black);
    if (!shown_.isNull())
        painter.drawImage(rect(), shown_);
}

std::shared_ptr<ThumbnailSlot> DirectorThumbnails::slotFor(const devices::QVDeviceEntity *camera)
{
    std::lock_guard lock(mutex_);
    std::shared_ptr<ThumbnailSlot> &slot = slots_[camera];
    if (!slot)
        slot = std::make_shared<ThumbnailSlot>();
    return slot;
}

void DirectorThumbnails::detachAll()
{
    std::map<const devices::QVDeviceEntity *, std::shared_ptr<ThumbnailSlot>> gone;
    {
        std::lock_guard lock(mutex_);
        gone.swap(slots_);
    }
    for (auto &[camera, slot] : gone)
        slot->detach();
}

void DirectorThumbnails::receivedVideoFrame(devices::QVDeviceEntity *device, std::shared_ptr<media::QVFFFrameItem> item)
{
    std::shared_ptr<ThumbnailSlot> slot;
    {
        std::lock_guard lock(mutex_);
        const auto found = slots_.find(device);
        if (found == slots_.end())
            return; // a camera without a card (yet)
        slot = found->second;
    }
    if (item)
        slot->offer(item->frame());
}

} // namespace pravelo::shell
