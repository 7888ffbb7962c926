#include "output/hub/FaceAnalysisWorker.h"

#include "platform/Log.h"

#include <utility>

extern "C" {
#include <libavutil/frame.h>
}

namespace pravelo::output {

FaceAnalysisWorker::FaceAnalysisWorker(OutcomeCallback onOutcome) : onOutcome_(std::move(onOutcome)) {}

FaceAnalysisWorker::~FaceAnalysisWorker()
{
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    wake_.notify_all();
    if (thread_)
        thread_->join();
}

void FaceAnalysisWorker::offer(const AVFrame *frame)
{
    if (!frame)
        return;
    media::AVFramePtr reference(av_frame_clone(frame));
    if (!reference)
        return;
    {
        std::lock_guard lock(mutex_);
        slot_ = std::move(reference);
        resetAsked_ = false;
    }
    wake_.notify_all();
    if (!thread_) {
        thread_ = media::QVFFThread::startNamed("face-analysis", [this] { run(); });
        if (!thread_)
            PV_LOG_ERROR("FaceAnalysisWorker: the face-analysis thread did not start");
    }
}

void FaceAnalysisWorker::stop()
{
    {
        std::lock_guard lock(mutex_);
        slot_.reset();
        resetAsked_ = true;
    }
    wake_.notify_all();
}

int FaceAnalysisWorker::analyses() const
{
    std::lock_guard lock(mutex_);
    return analyses_;
}

void FaceAnalysisWorker::run()
{
    std::unique_lock lock(mutex_);
    while (!ending_) {
        if (resetAsked_) {
            resetAsked_ = false;
            lock.unlock();
            if (search_.reset()) {
                FaceTrackingSearch::Outcome ended;
                ended.missing = false;
                onOutcome_(ended, 0, 0);
            }
            lock.lock();
            continue;
        }
        if (!slot_) {
            wake_.wait(lock, [this] { return ending_ || resetAsked_ || slot_ != nullptr; });
            continue;
        }
        media::AVFramePtr picture = std::move(slot_);
        lock.unlock();
        const FaceTrackingSearch::Outcome outcome = search_.search(picture.get(), FaceTrackingSearch::Clock::now());
        if (outcome.analysed || outcome.missing)
            onOutcome_(outcome, picture->width, picture->height);
        lock.lock();
        if (outcome.analysed)
            ++analyses_;
        // Until the next analysis is due, newer pictures only replace each other in the slot.
        wake_.wait_for(lock, outcome.analysed ? FaceTrackingSearch::kAnalysisInterval : std::chrono::milliseconds(5),
                       [this] { return ending_ || resetAsked_; });
    }
}

} // namespace pravelo::output
