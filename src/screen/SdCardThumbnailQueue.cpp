#include "screen/SdCardThumbnailQueue.h"

#include "screen/SdCardRecordModel.h"

#include "media/pull/RecordingThumbnail.h"
#include "platform/Log.h"

#include <QImage>

#include <pthread.h>

#include <cstring>

namespace pravelo::screen {

namespace {

QImage toImage(const media::RecordingThumbnail &picture)
{
    QImage image(picture.width, picture.height, QImage::Format_RGBA8888);
    if (image.isNull())
        return image;
    const size_t rowBytes = static_cast<size_t>(picture.width) * 4;
    for (int y = 0; y < picture.height; ++y)
        std::memcpy(image.scanLine(y), picture.rgba.data() + rowBytes * y, rowBytes);
    return image;
}

} // namespace

SdCardThumbnailQueue::SdCardThumbnailQueue(QObject *parent) : QObject(parent)
{
    pool_.setMaxThreadCount(kMaxFetches);
}

SdCardThumbnailQueue::~SdCardThumbnailQueue()
{
    closing_ = true;
    pool_.clear();
    pool_.waitForDone();
}

void SdCardThumbnailQueue::fetch(std::weak_ptr<SdCardRecordModel> record, const QString &url)
{
    pool_.start([this, record = std::move(record), url = url.toStdString()] {
        pthread_setname_np(pthread_self(), "thumb-fetch");
        media::RecordingThumbnailRequest request;
        request.url = url;
        request.cancel = &closing_;
        const media::RecordingThumbnailResult result = media::grabRecordingThumbnail(request);
        const QImage image = result.picture ? toImage(*result.picture) : QImage();
        const QString error = QString::fromStdString(result.error);
        // The queue outlives its fetches (its destructor waits for them); a delivery still
        // waiting when it goes is dropped with it.
        QMetaObject::invokeMethod(
            this, [this, record, image, error] { deliver(record, image, error); }, Qt::QueuedConnection);
    });
}

void SdCardThumbnailQueue::dropPending()
{
    pool_.clear();
}

void SdCardThumbnailQueue::deliver(const std::weak_ptr<SdCardRecordModel> &record, const QImage &image,
                                   const QString &error)
{
    if (image.isNull()) {
        PV_LOG_INFO("Failed to get thumbnail image: {}",
                    (error.isEmpty() ? QStringLiteral("the picture could not be made") : error).toStdString());
        return;
    }
    if (const std::shared_ptr<SdCardRecordModel> alive = record.lock())
        alive->thumbnailArrived(image);
}

} // namespace pravelo::screen
