#pragma once
// One recording on a camera's SD card as the camera lists it (an element of the "files" array of
// its file-list reply), with what the studio keeps about it while the user browses: whether it is
// chosen, its thumbnail and the image view that shows it, and its download. One shared object per
// listed file: the recording list, its cells, the download manager and the download rows all hold
// the same record, and a record is known by identity, never by comparing fields.
//
// The thumbnail is the frame at 1 s of the recording's MP4, fetched from the camera through a
// SdCardThumbnailQueue; it is fetched once per first attachment of an image view: a view attached
// while an earlier one is still alive just gets the image the record has (possibly none yet, in
// which case the running fetch delivers it to the view attached last).
//
// Threads: main thread only, except `image()`, which any thread may read.

#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QLabel;

namespace pravelo::screen {

class SdCardFileDownload;
class SdCardThumbnailQueue;

class SdCardRecordModel : public std::enable_shared_from_this<SdCardRecordModel> {
public:
    using Ptr = std::shared_ptr<SdCardRecordModel>;
    // Told the download's progress in percent (0 to 100), on the main thread.
    using ProgressClosure = std::function<void(double percent)>;

    // The JSON keys, each filling the field of the same name.
    static constexpr const char *kIsSelected = "isSelected";
    static constexpr const char *kDuration = "duration";
    static constexpr const char *kFileName = "fileName";
    static constexpr const char *kFileSize = "fileSize";
    static constexpr const char *kHeight = "height";
    static constexpr const char *kWidth = "width";
    static constexpr const char *kJpegUrl = "jpegUrl";
    static constexpr const char *kMp4Url = "mp4Url";
    static constexpr const char *kDownloadProgress = "downloadProgress";

    // A record from one listed file. A missing key, or a value of a type the field cannot take,
    // leaves the field's default; a number may come as a JSON number or as a numeric string.
    static Ptr fromJson(const QJsonObject &json);
    // One record per element of a file list; elements that are no objects are skipped.
    static std::vector<Ptr> fromJsonArray(const QJsonArray &files);

    bool isSelected = false;
    std::optional<std::uint64_t> duration;        // seconds
    std::optional<QString> fileName = QString();  // as the camera names it; may carry "/" parts
    std::optional<std::int64_t> fileSize;         // bytes
    std::optional<std::uint64_t> height;
    std::optional<std::uint64_t> width;
    std::optional<QString> jpegUrl;               // kept; the thumbnail is not taken from it
    std::optional<QString> mp4Url;                // the source of thumbnail, playback and download
    QString cameraHost;                           // the address the listing camera was reached at
    QPointer<QLabel> imgView;                     // the image view attached last; not owned
    QPointer<SdCardFileDownload> downloadRequest; // the transfer of this file, kept after it ends
    double downloadProgress = 0;                  // percent; 100 when done or already on disk
    ProgressClosure progressClosure;              // installed by the download row

    // mp4Url when it may be fetched: an http or https address on the listing camera's own host
    // (see isCameraMediaUrl); none otherwise.
    std::optional<QString> cameraMediaUrl() const;

    // The thumbnail once made; null before.
    QImage image() const;
    void setImage(const QImage &image);

    // Attaches the image view and makes sure the thumbnail reaches it: with a live view attached
    // before, the view gets the current image at once; otherwise a fetch is queued (nothing for
    // a record without a camera media address).
    void loadThumbnail(QLabel *imageView, SdCardThumbnailQueue &queue);
    // Where a fetch ends (main thread): keeps the image and shows it in the view attached last.
    void thumbnailArrived(const QImage &image);

private:
    mutable std::mutex imageMutex_;
    QImage image_; // guarded by imageMutex_
};

} // namespace pravelo::screen
