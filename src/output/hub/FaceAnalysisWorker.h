#pragma once
// Face tracking's analyses off the hub's media thread. The media thread offers every picture it
// shows (offer: a reference into a one-picture slot, the newest replacing the one before); the
// worker, on its own thread "face-analysis", takes the newest whenever an analysis is due
// (FaceTrackingSearch) and tells each outcome through the callable. So an analysis never holds the
// pictures up, and on a busy machine it looks at the latest picture rather than a queue of old
// ones: a face that moved is followed from where it is now.
//
// Threads: offer and stop from the media thread; start and the destructor from the hub's owner
// thread or the media thread; the outcome callable runs on the worker.

#include "media/ffmpeg/AVPtr.h"
#include "media/frames/QVFFThread.h"
#include "output/hub/FaceTrackingSearch.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace pravelo::output {

class FaceAnalysisWorker {
public:
    using OutcomeCallback = std::function<void(const FaceTrackingSearch::Outcome &, int width, int height)>;

    explicit FaceAnalysisWorker(OutcomeCallback onOutcome);
    ~FaceAnalysisWorker();
    FaceAnalysisWorker(const FaceAnalysisWorker &) = delete;
    FaceAnalysisWorker &operator=(const FaceAnalysisWorker &) = delete;

    // Puts a reference to the picture in the slot, starting the worker on the first offer.
    void offer(const AVFrame *frame);
    // Tracking stopped: the slot empties and the search forgets its face; an open stretch without
    // a face is told to end (missing = false) on the worker.
    void stop();
    // Analyses made so far (for the benchmark).
    int analyses() const;

private:
    void run();

    const OutcomeCallback onOutcome_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    media::AVFramePtr slot_;  // guarded by mutex_: the newest picture offered
    bool resetAsked_ = false; // guarded by mutex_
    bool ending_ = false;     // guarded by mutex_
    int analyses_ = 0;        // guarded by mutex_
    std::unique_ptr<media::QVFFThread> thread_; // started by the first offer (media thread)
    FaceTrackingSearch search_;                // the worker's
};

} // namespace pravelo::output
