/*
 * Turns the camera's file-list JSON into shared records and carries each record's thumbnail from
 * request to screen. Parsing is lenient: a value that does not fit leaves its field as
 * constructed, and the record is still made. For a thumbnail the view is attached first, then a
 * fetch is queued for an address checked against cameraHost; the picture is stored under a mutex
 * and shown in whichever view is attached by then. The JSON does not supply cameraHost, so the
 * caller has to set it before asking for a thumbnail.
 */
#include "screen/SdCardRecordModel.h"

#include "screen/CameraFileInput.h"
#include "screen/SdCardThumbnailQueue.h"

#include "platform/Log.h"

#include <QLabel>
#include <QPixmap>
#include <QUrl>

#include <cmath>
#include <limits>
#include <type_traits>

namespace pravelo::screen {

namespace {

// A JSON number, or a string that holds one, as a double; none for anything else.
std::optional<double> numberOf(const QJsonValue &value)
{
    if (value.isDouble())
        return value.toDouble();
    if (value.isString()) {
        bool ok = false;
        const double number = value.toString().trimmed().toDouble(&ok);
        if (ok)
            return number;
    }
    return std::nullopt;
}

// A whole number within T's range: an integral value as it is (exactly, also from a string beyond
// a double's precision), a fraction cut toward zero; none when it does not fit.
template <class T>
std::optional<T> integerOf(const QJsonValue &value)
{
    // Text is read as an integer first because a double is exact only up to 2^53:
    // "9007199254740993" would come out ending in 992. Text such as "12.7" fails here and falls
    // through to the double path, which gives 12.
    if (value.isString()) {
        bool ok = false;
        const QString text = value.toString().trimmed();
        if constexpr (std::is_signed_v<T>) {
            const qlonglong exact = text.toLongLong(&ok);
            if (ok)
                return static_cast<T>(exact);
        } else {
            const qulonglong exact = text.toULongLong(&ok);
            if (ok)
                return static_cast<T>(exact);
        }
    } else if (value.isDouble()) {
        // toInteger returns its default for a fraction or a value outside qint64, so the minimum
        // serves as "no exact integer". A genuine -2^63 also falls through, and the double path
        // still yields it exactly.
        const qint64 exact = value.toInteger(std::numeric_limits<qint64>::min());
        if (exact != std::numeric_limits<qint64>::min() && (std::is_signed_v<T> || exact >= 0))
            return static_cast<T>(exact);
    }
    const std::optional<double> number = numberOf(value);
    // 2^63 and 2^64 are exact doubles; the ranges are half-open.
    const double low = std::is_signed_v<T> ? -9223372036854775808.0 : 0.0;
    const double high = std::is_signed_v<T> ? 9223372036854775808.0 : 18446744073709551616.0;
    // Checked before the cast, since converting an out-of-range double to an integer is undefined;
    // text like "inf" or "nan" can get this far. The comparison follows the cut, so for an
    // unsigned T -0.5 gives 0 and -1 gives none.
    if (!number || !std::isfinite(*number) || std::trunc(*number) < low || std::trunc(*number) >= high)
        return std::nullopt;
    return static_cast<T>(std::trunc(*number));
}

std::optional<QString> textOf(const QJsonValue &value)
{
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

// Sets `field` from `key` when the value fits it; leaves it otherwise.
template <class T, class Read>
void fill(std::optional<T> &field, const QJsonObject &json, const char *key, Read read)
{
    if (auto value = read(json.value(QLatin1String(key))))
        field = std::move(*value);
}

} // namespace

SdCardRecordModel::Ptr SdCardRecordModel::fromJson(const QJsonObject &json)
{
    auto record = std::make_shared<SdCardRecordModel>();
    // Only a JSON boolean counts: 1 or "true" leaves the record unchosen.
    if (const QJsonValue selected = json.value(QLatin1String(kIsSelected)); selected.isBool())
        record->isSelected = selected.toBool();
    fill(record->duration, json, kDuration, integerOf<std::uint64_t>);
    fill(record->fileName, json, kFileName, textOf);
    fill(record->fileSize, json, kFileSize, integerOf<std::int64_t>);
    fill(record->height, json, kHeight, integerOf<std::uint64_t>);
    fill(record->width, json, kWidth, integerOf<std::uint64_t>);
    fill(record->jpegUrl, json, kJpegUrl, textOf);
    fill(record->mp4Url, json, kMp4Url, textOf);
    if (const std::optional<double> progress = numberOf(json.value(QLatin1String(kDownloadProgress)));
        progress && std::isfinite(*progress))
        record->downloadProgress = *progress;
    return record;
}

std::vector<SdCardRecordModel::Ptr> SdCardRecordModel::fromJsonArray(const QJsonArray &files)
{
    std::vector<Ptr> records;
    for (const QJsonValue &file : files)
        if (file.isObject())
            records.push_back(fromJson(file.toObject()));
    return records;
}

QImage SdCardRecordModel::image() const
{
    std::lock_guard lock(imageMutex_);
    return image_;
}

void SdCardRecordModel::setImage(const QImage &image)
{
    std::lock_guard lock(imageMutex_);
    image_ = image;
}

void SdCardRecordModel::loadThumbnail(QLabel *imageView, SdCardThumbnailQueue &queue)
{
    // Read before imgView is overwritten. The QPointer turns null when its label is destroyed, so
    // a record whose cell has gone is fetched again even if it already holds an image.
    const bool attachedBefore = !imgView.isNull();
    imgView = imageView;
    if (attachedBefore) {
        if (imageView)
            imageView->setPixmap(QPixmap::fromImage(image()));
        return;
    }
    // The queue gets only a weak pointer, so a waiting fetch does not keep a dropped record alive.
    // A missing, invalid or scheme-less mp4Url ends here without a log line.
    if (const std::optional<QString> url = cameraMediaUrl())
        queue.fetch(weak_from_this(), *url);
    else if (mp4Url && QUrl(*mp4Url).isValid() && !QUrl(*mp4Url).scheme().isEmpty())
        PV_LOG_WARN("Failed to get thumbnail image: refused: {}", cameraMediaRefusal(*mp4Url, cameraHost).toStdString());
}

std::optional<QString> SdCardRecordModel::cameraMediaUrl() const
{
    if (mp4Url && isCameraMediaUrl(*mp4Url, cameraHost))
        return mp4Url;
    return std::nullopt;
}

void SdCardRecordModel::thumbnailArrived(const QImage &image)
{
    // Stored before it is shown, so with no view attached the picture is still kept.
    setImage(image);
    if (imgView)
        imgView->setPixmap(QPixmap::fromImage(image));
}

} // namespace pravelo::screen
