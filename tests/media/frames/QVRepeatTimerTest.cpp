#include "media/frames/QVRepeatTimer.h"

#include <gtest/gtest.h>

#include "support/Wait.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

using namespace pravelo::media;

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using pravelo::test::waitUntil;

namespace {

// Records what a run did; the callables hand in from the timer's worker, the test reads copies.
class RunRecorder {
public:
    explicit RunRecorder(std::vector<bool> tickResults = {}) : tickResults_(std::move(tickResults)) {}

    QVRepeatTimer::TickCallback tick()
    {
        return [this] {
            std::lock_guard lock(mutex_);
            const bool result = ticks_.size() < tickResults_.size() && tickResults_[ticks_.size()];
            ticks_.push_back(Clock::now());
            return result;
        };
    }
    QVRepeatTimer::FinishedCallback finished()
    {
        return [this](bool success) {
            std::lock_guard lock(mutex_);
            results_.push_back(success);
        };
    }
    bool waitFinished()
    {
        return waitUntil([this] { return !results().empty(); });
    }
    bool waitTicks(std::size_t count)
    {
        return waitUntil([&] { return ticks().size() >= count; });
    }
    std::vector<Clock::time_point> ticks()
    {
        std::lock_guard lock(mutex_);
        return ticks_;
    }
    std::vector<bool> results()
    {
        std::lock_guard lock(mutex_);
        return results_;
    }

private:
    std::mutex mutex_;
    std::vector<bool> tickResults_;               // read only
    std::vector<Clock::time_point> ticks_;        // guarded by mutex_
    std::vector<bool> results_;                   // guarded by mutex_
};

TEST(QVRepeatTimer, TicksUpToTheCountOrUntilATickSucceeds)
{
    struct Case {
        const char *name;
        std::vector<bool> tickResults;
        std::size_t expectedTicks;
        bool expectedSuccess;
    };
    const Case cases[] = {
        {"every tick fails", {false, false, false, false}, 3, false},
        {"first tick succeeds", {true}, 1, true},
        {"second tick succeeds", {false, true}, 2, true},
    };
    for (const auto &c : cases) {
        RunRecorder recorder(c.tickResults);
        QVRepeatTimer timer;
        const auto started = Clock::now();
        ASSERT_TRUE(timer.start(100, 3, recorder.tick(), recorder.finished())) << c.name;
        ASSERT_TRUE(recorder.waitFinished()) << c.name;
        timer.stop();

        EXPECT_FALSE(timer.isRunning()) << c.name;
        EXPECT_EQ(recorder.results(), std::vector<bool>{c.expectedSuccess}) << c.name;
        const auto ticks = recorder.ticks();
        ASSERT_EQ(ticks.size(), c.expectedTicks) << c.name;
        // Each tick waits out its interval first (order and a lower bound only).
        auto previous = started;
        for (const auto &tick : ticks) {
            EXPECT_GE(tick - previous, 90ms) << c.name;
            previous = tick;
        }
    }
}

TEST(QVRepeatTimer, StopDuringTheWaitEndsTheRunWithoutATick)
{
    RunRecorder recorder;
    QVRepeatTimer timer;
    ASSERT_TRUE(timer.start(60'000, 5, recorder.tick(), recorder.finished()));
    EXPECT_TRUE(timer.isRunning());
    const auto stopping = Clock::now();
    timer.stop();
    EXPECT_LT(Clock::now() - stopping, 5s);
    EXPECT_FALSE(timer.isRunning());
    EXPECT_TRUE(recorder.ticks().empty());
    EXPECT_EQ(recorder.results(), std::vector<bool>{false}); // reported before stop returned

    // After one tick, a stop reports that tick's result.
    RunRecorder ticked({true, true});
    ASSERT_TRUE(timer.start(20, 1000, [&ticked] { ticked.tick()(); return false; }, ticked.finished()));
    ASSERT_TRUE(ticked.waitTicks(1));
    timer.stop();
    EXPECT_EQ(ticked.results(), std::vector<bool>{false});
}

TEST(QVRepeatTimer, IgnoredStartsAndRestartAfterANaturalEnd)
{
    RunRecorder recorder;
    QVRepeatTimer timer;
    EXPECT_FALSE(timer.start(0, 1, recorder.tick(), recorder.finished()));
    EXPECT_FALSE(timer.start(10, 0, recorder.tick(), recorder.finished()));
    EXPECT_FALSE(timer.isRunning());

    ASSERT_TRUE(timer.start(60'000, 1, recorder.tick(), recorder.finished()));
    // Running from the moment start returns, so a second start cannot replace the worker.
    EXPECT_FALSE(timer.start(10, 1, recorder.tick(), recorder.finished()));
    timer.stop();

    // A run that ended by itself and was never stopped: the next start joins its worker.
    for (int run = 0; run < 3; ++run) {
        RunRecorder again;
        ASSERT_TRUE(timer.start(5, 1, again.tick(), again.finished())) << run;
        ASSERT_TRUE(again.waitFinished()) << run;
        EXPECT_EQ(again.ticks().size(), 1u) << run;
        ASSERT_TRUE(waitUntil([&timer] { return !timer.isRunning(); })) << run;
    }
}

TEST(QVRepeatTimer, CallablesMayCallBackIntoTheTimer)
{
    RunRecorder recorder;
    std::atomic<bool> restartRefused{false};
    std::atomic<bool> inTick{false};
    QVRepeatTimer timer;
    // A tick that stops its own timer ends the run without deadlock; a start from a callable is refused.
    ASSERT_TRUE(timer.start(
        10, 100,
        [&] {
            recorder.tick()();
            timer.stop();
            return false;
        },
        [&](bool success) {
            restartRefused = !timer.start(10, 1, [] { return false; }, nullptr);
            recorder.finished()(success);
        }));
    ASSERT_TRUE(recorder.waitFinished());
    EXPECT_EQ(recorder.ticks().size(), 1u);
    EXPECT_TRUE(restartRefused);
    timer.stop();

    // A stop from another thread while a tick is stopping the timer too.
    ASSERT_TRUE(timer.start(5, 100,
                            [&] {
                                inTick = true;
                                std::this_thread::sleep_for(100ms);
                                timer.stop();
                                return false;
                            },
                            nullptr));
    EXPECT_TRUE(waitUntil([&inTick] { return inTick.load(); }));
    timer.stop();
    EXPECT_FALSE(timer.isRunning());
}

TEST(QVRepeatTimer, FireCallsTheTickAtOnce)
{
    RunRecorder recorder; // outlives the timer, whose destructor reports the run
    QVRepeatTimer timer;
    timer.fire(); // nothing installed: nothing happens
    ASSERT_TRUE(timer.start(60'000, 1, recorder.tick(), recorder.finished()));
    timer.fire();
    EXPECT_EQ(recorder.ticks().size(), 1u);
    EXPECT_TRUE(timer.isRunning());
}

} // namespace
