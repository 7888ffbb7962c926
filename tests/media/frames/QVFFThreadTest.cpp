/*
 * Checks the life cycle of a thread wrapper: construct with a body, optionally name it, start it
 * once, then cancel or join. Cancelling is cooperative, so a running body has to poll for it,
 * while a body that hasn't begun is skipped. The later tests cover destruction from outside and
 * from within the body.
 */
#include "media/frames/QVFFThread.h"

#include <gtest/gtest.h>

#include "support/Wait.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

using namespace pravelo::media;

using namespace std::chrono_literals;

TEST(QVFFThread, JoinOnAThreadThatNeverStartedReturnsAtOnce)
{
    bool ran = false;
    QVFFThread thread([&] { ran = true; });
    thread.join();
    thread.cancel();
    thread.join();
    EXPECT_FALSE(ran);
    EXPECT_FALSE(thread.isFinished());
}

TEST(QVFFThread, RunsTheBodyOnANamedThreadAndJoinWaitsForItsEnd)
{
    struct Case {
        std::string name;
        std::string expected;
    };
    // Linux thread names hold 15 characters plus the terminator, so the 18-character second name
    // is cut after "thr".
    const Case cases[] = {{"read-thread", "read-thread"}, {"media-video-thread", "media-video-thr"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string seenName;
        // A plain bool is enough, as it is read only after join().
        bool finishedBody = false;
        QVFFThread thread([&] {
            char name[16] = {};
            pthread_getname_np(pthread_self(), name, sizeof name);
            seenName = name;
            std::this_thread::sleep_for(20ms); // join right after start must still wait
            finishedBody = true;
        });
        thread.setName(c.name);
        EXPECT_EQ(thread.name(), c.expected);
        ASSERT_TRUE(thread.start());
        thread.join();
        EXPECT_TRUE(finishedBody);
        EXPECT_TRUE(thread.isFinished());
        EXPECT_EQ(seenName, c.expected);
        EXPECT_FALSE(thread.start()); // a thread runs once
    }
}

TEST(QVFFThread, CancelBeforeTheBodyBeginsSkipsIt)
{
    bool ran = false;
    QVFFThread thread([&] { ran = true; });
    thread.cancel();
    // The earlier cancel doesn't make start fail: the thread still runs to its end and counts as
    // finished, just without the body.
    ASSERT_TRUE(thread.start());
    thread.join();
    EXPECT_FALSE(ran);
    EXPECT_TRUE(thread.isFinished());
}

TEST(QVFFThread, BodyPollingIsCanceledStopsOnCancelAndDestructorJoins)
{
    std::atomic<int> loops{0};
    std::atomic<bool> bodyEnded{false};
    {
        std::unique_ptr<QVFFThread> thread;
        thread = std::make_unique<QVFFThread>([&] {
            while (!thread->isCanceled()) {
                ++loops;
                std::this_thread::sleep_for(1ms);
            }
            bodyEnded = true;
        });
        ASSERT_TRUE(thread->start());
        // Wait for one loop first. A cancel that came before the body began would skip it, and
        // bodyEnded would stay false.
        ASSERT_TRUE(pravelo::test::waitUntil([&loops] { return loops.load() > 0; }));
        EXPECT_FALSE(thread->isFinished());
    } // the destructor cancels and joins
    EXPECT_TRUE(bodyEnded.load());
}

TEST(QVFFThread, BodyMayJoinOrReleaseItsOwnThread)
{
    std::promise<void> started;
    std::promise<void> done;
    std::unique_ptr<QVFFThread> thread;
    QVFFThread *raw = nullptr;
    thread = std::make_unique<QVFFThread>([&] {
        // Holds the body back until start() has returned on the main thread, since the reset below
        // destroys the object that call is using.
        started.get_future().wait(); // nobody else uses the object any more
        raw->join();                 // from the thread itself: returns, no deadlock
        thread.reset();              // the last owner lets go from inside: detached, not joined
        done.set_value();
    });
    raw = thread.get();
    ASSERT_TRUE(raw->start());
    started.set_value();
    // The body uses this function's locals by reference, so the test waits for its last step
    // before they go out of scope.
    EXPECT_EQ(done.get_future().wait_for(5s), std::future_status::ready);
}
