#pragma once
// The fetches of SD-card thumbnails: each takes the frame at 1 s of a recording's MP4 from the
// camera (media/pull/RecordingThumbnail.h), at most kMaxFetches at a time on worker threads
// "thumb-fetch", the rest waiting in order. A finished fetch is handed to its record on the main
// thread; a record that has gone by then is skipped. The owner (the recording list) drops the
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

private:
    void deliver(const std::weak_ptr<SdCardRecordModel> &record, const QImage &image, const QString &error);

    QThreadPool pool_;
    std::atomic<bool> closing_{false}; // set once, by the destructor; read by the fetches
};

} // namespace pravelo::screen
