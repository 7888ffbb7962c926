#pragma once
// The fetches of SD-card thumbnails: each takes the frame at 1 s of a recording's MP4 from the
// camera (media/pull/RecordingThumbnail.h), at most kMaxFetches at a time on worker threads
// "thumb-fetch", the rest waiting in order. A grab that fails the way a redirect does is followed
// by one HEAD request to the same address, which follows nothing, so that the log names where the
// camera sent it (a thumbnail follows no redirect). A finished fetch is handed to its record on
// the main thread; a record that has gone by then is skipped. The owner (the recording list) drops the
// waiting fetches when it closes, and destroying the queue also gives up the running ones.
//
// Threads: made, used and destroyed on the main thread; the fetches run on the pool's workers and
// touch nothing of the records.

#include <QObject>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <memory>

namespace pravelo::screen {

class SdCardRecordModel;

class SdCardThumbnailQueue : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxFetches = 3;

    explicit SdCardThumbnailQueue(QObject *parent = nullptr);
    // Drops the waiting fetches, makes the running ones give up and waits for them.
    ~SdCardThumbnailQueue() override;

    // Queues the fetch of url's thumbnail for record (an http or https address).
    void fetch(std::weak_ptr<SdCardRecordModel> record, const QString &url);
    // Forgets the fetches that have not started; running ones still deliver.
    void dropPending();

    // Why a fetch gave no picture.
    struct Failure {
        QString text;
        bool refusedRedirect = false; // the camera answered with a redirect, which is not followed
    };

private:
    void deliver(const std::weak_ptr<SdCardRecordModel> &record, const QImage &image, const Failure &error);

    QThreadPool pool_;
    std::atomic<bool> closing_{false}; // set once, by the destructor; read by the fetches
};

} // namespace pravelo::screen
