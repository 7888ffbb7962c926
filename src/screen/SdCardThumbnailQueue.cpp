#include "screen/SdCardThumbnailQueue.h"

#include "screen/CameraFileInput.h"
#include "screen/SdCardRecordModel.h"

#include "media/pull/RecordingThumbnail.h"
#include "platform/Log.h"

#include <QEventLoop>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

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

// Where the camera's answer for `url` leads when it is a redirect: one HEAD request that follows
// nothing, on this thread, given up after `limit` or once `closing` is set. None when the answer
// is no redirect or does not come.
std::optional<QUrl> redirectTarget(const QUrl &url, std::chrono::milliseconds limit, const std::atomic<bool> &closing)
{
    QNetworkAccessManager network;
    QNetworkRequest ask(url);
    ask.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    ask.setTransferTimeout(static_cast<int>(limit.count()));
    QNetworkReply *reply = network.head(ask);
    QEventLoop wait;
    QObject::connect(reply, &QNetworkReply::finished, &wait, &QEventLoop::quit);
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &wait, [&] {
        if (closing)
            reply->abort();
    });
    watch.start(100);
    if (!reply->isFinished())
        wait.exec();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QUrl to = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    delete reply;
    if (status < 300 || status > 399 || to.isEmpty())
        return std::nullopt;
    return url.resolved(to);
}

// What a failed grab says, with the cause FFmpeg leaves out when the camera answered with a
// redirect (it is not followed, so FFmpeg only says "Input/output error").
SdCardThumbnailQueue::Failure failureOf(const media::RecordingThumbnailResult &result, const QUrl &url,
                                        const std::atomic<bool> &closing)
{
    SdCardThumbnailQueue::Failure failure{QString::fromStdString(result.error), false};
    if (!result.redirectPossible)
        return failure;
    constexpr std::chrono::milliseconds kProbeLimit{5000};
    if (const std::optional<QUrl> to = redirectTarget(url, kProbeLimit, closing))
        failure = {unfollowedThumbnailRedirectText(url, *to), true};
    return failure;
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
        const Failure error = result.picture ? Failure{} : failureOf(result, QUrl(QString::fromStdString(url)), closing_);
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
                                   const Failure &error)
{
    if (image.isNull()) {
        const std::string text =
            (error.text.isEmpty() ? QStringLiteral("the picture could not be made") : error.text).toStdString();
        // A camera sending its media elsewhere is worth a warning; a file that does not read is not.
        if (error.refusedRedirect)
            PV_LOG_WARN("Failed to get thumbnail image: {}", text);
        else
            PV_LOG_INFO("Failed to get thumbnail image: {}", text);
        return;
    }
    if (const std::shared_ptr<SdCardRecordModel> alive = record.lock())
        alive->thumbnailArrived(image);
}

} // namespace pravelo::screen
