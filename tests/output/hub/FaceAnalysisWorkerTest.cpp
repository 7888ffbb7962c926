// Face tracking's worker over a search the test holds: pictures offered while an analysis runs
// only replace each other (the next analysis takes the newest, and offering never waits), a stop
// drops the face of an analysis under way, and ending the worker while an analysis runs and a
// report waits for the owner delivers nothing more. The hub destroyed while it tracks a real face
// is the same end, through the real search.

#include "output/hub/FaceAnalysisWorker.h"

#include "support/HubRig.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QTest>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

using namespace pravelo::output;

namespace {

// A search that notes the pts of each picture it analyses, finds a face in each, and holds an
// analysis while the test keeps its gate shut.
class HeldSearch : public FaceSearch {
public:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool shut = false;
        int running = 0; // analyses under way
        std::vector<int64_t> analysed;

        void setShut(bool on)
        {
            {
                std::lock_guard lock(mutex);
                shut = on;
            }
            changed.notify_all();
        }
        std::vector<int64_t> seen()
        {
            std::lock_guard lock(mutex);
            return analysed;
        }
        bool isRunning()
        {
            std::lock_guard lock(mutex);
            return running > 0;
        }
    };

    explicit HeldSearch(std::shared_ptr<State> state) : state_(std::move(state)) {}

    Outcome search(const AVFrame *frame, Clock::time_point) override
    {
        std::unique_lock lock(state_->mutex);
        state_->analysed.push_back(frame->pts);
        ++state_->running;
        state_->changed.notify_all();
        state_->changed.wait(lock, [this] { return !state_->shut; });
        --state_->running;
        Outcome outcome;
        outcome.analysed = true;
        outcome.face = QRectF(10, 20, 30, 40);
        return outcome;
    }
    bool reset() override { return false; }

private:
    std::shared_ptr<State> state_;
};

pravelo::media::AVFramePtr pictureAt(int64_t pts)
{
    pravelo::media::AVFramePtr frame(av_frame_alloc());
    frame->width = 64;
    frame->height = 48;
    frame->format = AV_PIX_FMT_YUV420P;
    EXPECT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
    frame->pts = pts;
    return frame;
}

// The worker over a HeldSearch, with the reports it delivered to an owner on the test's thread.
struct HeldWorker {
    QObject owner;
    std::shared_ptr<HeldSearch::State> state = std::make_shared<HeldSearch::State>();
    std::shared_ptr<std::vector<FaceAnalysisWorker::Report>> reports =
        std::make_shared<std::vector<FaceAnalysisWorker::Report>>();
    std::unique_ptr<FaceAnalysisWorker> worker = std::make_unique<FaceAnalysisWorker>(
        &owner, [r = reports](const FaceAnalysisWorker::Report &report) { r->push_back(report); },
        std::make_unique<HeldSearch>(state), std::chrono::milliseconds(1));

    void offer(int64_t pts) { worker->offer(pictureAt(pts).get()); }
    bool waitRunning()
    {
        return pravelo::test::waitUntil([this] { return state->isRunning(); });
    }
};

} // namespace

TEST(FaceAnalysisWorker, TakesTheNewestPictureAndNeverHoldsTheOfferer)
{
    HeldWorker w;
    w.state->setShut(true);
    w.offer(1);
    ASSERT_TRUE(w.waitRunning());
    // The analysis of picture 1 is held: these offers return at once, each replacing the last.
    for (int64_t pts = 2; pts <= 9; ++pts)
        w.offer(pts);
    w.state->setShut(false);
    ASSERT_TRUE(pravelo::test::waitUntil([&] { return w.worker->analyses() >= 2; }));
    EXPECT_EQ(w.state->seen(), (std::vector<int64_t>{1, 9}));
    // No queue of old pictures: nothing more is analysed until a new picture comes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.reports->empty(); }, pravelo::test::kWaitLimitMs));
    EXPECT_EQ(w.worker->analyses(), 2);
    EXPECT_EQ(w.reports->back().face, QRectF(10, 20, 30, 40));
    EXPECT_EQ(w.reports->back().picture, QSize(64, 48));
}

TEST(FaceAnalysisWorker, AStopDropsTheFaceOfAnAnalysisUnderWay)
{
    HeldWorker w;
    w.state->setShut(true);
    w.offer(1);
    ASSERT_TRUE(w.waitRunning());
    w.worker->stop();
    w.state->setShut(false);
    ASSERT_TRUE(pravelo::test::waitUntil([&] { return w.worker->analyses() == 1; }));
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(w.reports->empty());
    // Tracking on again: the next picture's face is told.
    w.offer(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.reports->empty(); }, pravelo::test::kWaitLimitMs));
    EXPECT_EQ(w.state->seen(), (std::vector<int64_t>{1, 2}));
}

TEST(FaceAnalysisWorker, EndingWhileAnAnalysisRunsDeliversNothingMore)
{
    // A few rounds: the gate opens on another thread while the worker ends, so the analysis
    // finishes sometimes before and sometimes after the end begins.
    for (int round = 0; round < 4; ++round) {
        HeldWorker w;
        w.offer(1); // found, and its report posted; the owner has not run its events yet
        ASSERT_TRUE(pravelo::test::waitUntil([&] { return w.worker->analyses() == 1; }));
        w.state->setShut(true);
        w.offer(2);
        ASSERT_TRUE(w.waitRunning());
        std::thread opener([state = w.state] { state->setShut(false); });
        w.worker.reset();
        opener.join();
        QCoreApplication::sendPostedEvents();
        EXPECT_TRUE(w.reports->empty()) << "round " << round;
        EXPECT_EQ(w.reports.use_count(), 1) << "the callable is let go";
    }
}

TEST(FaceAnalysisWorker, TheHubDestroyedWhileItTracksReportsNothingMore)
{
    for (int round = 0; round < 3; ++round) {
        pravelo::test::HubRig rig("color=c=gray:size=640x360:rate=30[bg];movie=" PRAVELO_TEST_ASTRONAUT
                            ",scale=360:360[fg];[bg][fg]overlay=x=140:y=0");
        // Heap state the callbacks reach: gone right after the hub, so a late report would touch
        // freed memory (the sanitizers tell).
        auto seen = std::make_unique<std::atomic<int>>(0);
        std::atomic<int> *counter = seen.get();
        rig.hub->setFaceDetectionBlk([counter](double, double, double, double, double, double) { ++*counter; });
        rig.hub->setFaceMissingBlk([counter](bool) { ++*counter; });
        rig.hub->setZoom(true);
        rig.hub->setIsTracking(true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return counter->load() >= 2 + round; }, pravelo::test::kWaitLimitMs));
        // Analyses keep coming every few pictures; the hub goes while one is likely under way.
        rig.hub.reset();
        seen.reset();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}
