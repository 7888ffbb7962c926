#pragma once
// Face tracking's analyses off the hub's media thread. The media thread offers every picture it
// shows (offer: a reference into a one-picture slot, the newest replacing the one before); the
// worker, on its own thread "face-analysis", takes the newest whenever an analysis is due (at
// most one per `interval`) and runs the search over it. So an analysis never holds the pictures
// up, and on a busy machine it looks at the latest picture rather than a queue of old ones: a face
// that moved is followed from where it is now.
//
// Reports go to the owner's thread (the QObject given at construction, which outlives the worker,
// through its event loop):
// the worker keeps one pending report (the newest face and whether a stretch without a face is
// open) and posts one delivery for it, so nothing piles up when the owner is busy. A stop (tracking
// off) drops the face of an analysis under way and the face not yet delivered. After end() (or the
// destructor) the worker has stopped and no report is delivered any more.
//
// Threads: offer and stop from the media thread; end and the destructor from the owner's thread
// (never from inside the report callable); the search runs on the worker; the report callable on
// the owner's thread.

#include "media/ffmpeg/AVPtr.h"
#include "media/frames/QVFFThread.h"
#include "output/hub/FaceTrackingSearch.h"

#include <QRectF>
#include <QSize>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QObject;

namespace pravelo::output {

class FaceAnalysisWorker {
public:
    struct Report {
        QRectF face;                 // the newest face found, source pixels; empty: none
        QSize picture;               // the size of the picture it was found in
        std::optional<bool> missing; // a stretch without a face began (true) or ended (false)
    };
    using ReportCallback = std::function<void(const Report &)>;

    // The production search (FaceTrackingSearch) paced at its own interval.
    FaceAnalysisWorker(QObject *owner, ReportCallback onReport);
    FaceAnalysisWorker(QObject *owner, ReportCallback onReport, std::unique_ptr<FaceSearch> search,
                       FaceSearch::Clock::duration interval);
    ~FaceAnalysisWorker();
    FaceAnalysisWorker(const FaceAnalysisWorker &) = delete;
    FaceAnalysisWorker &operator=(const FaceAnalysisWorker &) = delete;

    // Puts a reference to the picture in the slot, starting the worker on the first offer.
    void offer(const AVFrame *frame);
    // Tracking stopped: the slot empties, the search forgets its face, and a face found before is
    // not reported; an open stretch without a face is reported ended.
    void stop();
    // Stops the worker for good and waits for it; no report is delivered after it returns.
    void end();
    // Analyses made so far.
    int analyses() const;

private:
    struct Shared; // what the worker, the media thread and a posted delivery share

    void run();
    // Merges an outcome into the pending report and posts a delivery when none is posted.
    void publish(const FaceSearch::Outcome &outcome, QSize picture, unsigned generation);

    const std::shared_ptr<Shared> shared_;
    const std::unique_ptr<FaceSearch> search_; // the worker's
    const FaceSearch::Clock::duration interval_;
    std::unique_ptr<media::QVFFThread> thread_; // guarded by shared_->mutex; started by the first offer
};

} // namespace pravelo::output
