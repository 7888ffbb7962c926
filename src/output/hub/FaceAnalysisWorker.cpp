#include "output/hub/FaceAnalysisWorker.h"

#include "platform/Log.h"

#include <QMetaObject>
#include <QObject>

#include <utility>

extern "C" {
#include <libavutil/frame.h>
}

namespace pravelo::output {

namespace {

// How soon a search that was not due is asked again.
constexpr std::chrono::milliseconds kNotDueRetry(5);

} // namespace

struct FaceAnalysisWorker::Shared {
    QObject *owner = nullptr;
    ReportCallback onReport; // guarded by deliveryMutex

    std::mutex mutex;
    std::condition_variable wake;
    media::AVFramePtr slot;     // guarded by mutex: the newest picture offered
    unsigned generation = 0;    // guarded by mutex: stops so far
    bool resetAsked = false;    // guarded by mutex
    bool ending = false;        // guarded by mutex: the worker is to return
    int analyses = 0;           // guarded by mutex
    Report pending;             // guarded by mutex: what the next delivery tells
    bool missingNow = false;    // guarded by mutex: the worker's latest word on the stretch
    bool missingTold = false;   // guarded by mutex: what the owner was last told
    bool posted = false;        // guarded by mutex: a delivery is on its way

    // Held while a report is delivered, so that end() waits for one under way on another thread.
    std::mutex deliveryMutex;
    bool ended = false; // guarded by deliveryMutex

    // On the owner's thread: the pending report, unless the worker has ended.
    void deliver()
    {
        std::lock_guard delivering(deliveryMutex);
        if (ended)
            return;
        Report report;
        {
            std::lock_guard lock(mutex);
            report = std::exchange(pending, Report{});
            if (missingNow != missingTold)
                report.missing = missingTold = missingNow;
            posted = false;
        }
        if (report.missing || !report.face.isEmpty())
            onReport(report);
    }
};

FaceAnalysisWorker::FaceAnalysisWorker(QObject *owner, ReportCallback onReport)
    : FaceAnalysisWorker(owner, std::move(onReport), std::make_unique<FaceTrackingSearch>(),
                         FaceTrackingSearch::kAnalysisInterval)
{
}

FaceAnalysisWorker::FaceAnalysisWorker(QObject *owner, ReportCallback onReport, std::unique_ptr<FaceSearch> search,
                                       FaceSearch::Clock::duration interval)
    : shared_(std::make_shared<Shared>()), search_(std::move(search)), interval_(interval)
{
    shared_->owner = owner;
    shared_->onReport = std::move(onReport);
}

FaceAnalysisWorker::~FaceAnalysisWorker() { end(); }

void FaceAnalysisWorker::end()
{
    std::unique_ptr<media::QVFFThread> thread;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->ending = true;
        shared_->slot.reset();
        thread = std::move(thread_);
    }
    shared_->wake.notify_all();
    if (thread)
        thread->join();
    std::lock_guard delivering(shared_->deliveryMutex);
    shared_->ended = true;
    shared_->onReport = nullptr; // lets go of what the callable holds
}

void FaceAnalysisWorker::offer(const AVFrame *frame)
{
    if (!frame)
        return;
    media::AVFramePtr reference(av_frame_clone(frame));
    if (!reference)
        return;
    {
        std::lock_guard lock(shared_->mutex);
        if (shared_->ending)
            return;
        std::swap(shared_->slot, reference); // the older picture goes below, outside the lock
        if (!thread_) {
            thread_ = media::QVFFThread::startNamed("face-analysis", [this] { run(); });
            if (!thread_)
                PV_LOG_ERROR("FaceAnalysisWorker: the face-analysis thread did not start");
        }
    }
    shared_->wake.notify_all();
}

void FaceAnalysisWorker::stop()
{
    media::AVFramePtr dropped;
    {
        std::lock_guard lock(shared_->mutex);
        dropped = std::move(shared_->slot);
        ++shared_->generation;
        shared_->pending.face = QRectF();
        shared_->resetAsked = true;
    }
    shared_->wake.notify_all();
}

int FaceAnalysisWorker::analyses() const
{
    std::lock_guard lock(shared_->mutex);
    return shared_->analyses;
}

void FaceAnalysisWorker::run()
{
    Shared &s = *shared_;
    std::optional<FaceSearch::Clock::time_point> due;
    std::unique_lock lock(s.mutex);
    while (!s.ending) {
        if (s.resetAsked) {
            s.resetAsked = false;
            const unsigned generation = s.generation;
            lock.unlock();
            due.reset();
            if (search_->reset()) {
                FaceSearch::Outcome ended;
                ended.missing = false;
                publish(ended, QSize(), generation);
            }
            lock.lock();
            continue;
        }
        if (!s.slot) {
            s.wake.wait(lock, [&s] { return s.ending || s.resetAsked || s.slot != nullptr; });
            continue;
        }
        if (due && FaceSearch::Clock::now() < *due) {
            // Until the analysis is due, newer pictures only replace each other in the slot.
            s.wake.wait_until(lock, *due, [&s] { return s.ending || s.resetAsked; });
            due.reset();
            continue;
        }
        media::AVFramePtr picture = std::move(s.slot);
        const unsigned generation = s.generation;
        lock.unlock();
        const auto start = FaceSearch::Clock::now();
        const FaceSearch::Outcome outcome = search_->search(picture.get(), start);
        due = start + (outcome.analysed ? interval_ : FaceSearch::Clock::duration(kNotDueRetry));
        if (outcome.missing) {
            if (*outcome.missing)
                PV_LOG_INFO("MediaOutputService: face tracking has found no face for 2 s; the crop stays where it is");
            else
                PV_LOG_INFO("MediaOutputService: face tracking sees a face again");
        }
        publish(outcome, QSize(picture->width, picture->height), generation);
        picture.reset();
        lock.lock();
        if (outcome.analysed)
            ++s.analyses;
    }
}

void FaceAnalysisWorker::publish(const FaceSearch::Outcome &outcome, QSize picture, unsigned generation)
{
    const bool hasFace = outcome.face.width() > 0.0 && outcome.face.height() > 0.0;
    {
        std::lock_guard lock(shared_->mutex);
        // An analysis that began before a stop tells nothing: tracking was switched off meanwhile.
        if (generation != shared_->generation || shared_->ending)
            return;
        if (outcome.missing)
            shared_->missingNow = *outcome.missing;
        if (hasFace) {
            shared_->pending.face = outcome.face;
            shared_->pending.picture = picture;
        }
        const bool news = !shared_->pending.face.isEmpty() || shared_->missingNow != shared_->missingTold;
        if (!news || shared_->posted)
            return;
        shared_->posted = true;
    }
    std::shared_ptr<Shared> shared = shared_;
    QMetaObject::invokeMethod(shared_->owner, [shared] { shared->deliver(); }, Qt::QueuedConnection);
}

} // namespace pravelo::output
