#include "media/frames/GuardedCallback.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

using namespace pravelo::media;

using pravelo::media::GuardedCallback;
using namespace std::chrono_literals;

TEST(GuardedCallback, ClearWaitsForARunningCallAndNoCallRunsAfterIt)
{
    GuardedCallback<void(int)> slot;
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> callFinished{false};
    int seen = 0;
    slot.set([&](int value) {
        seen = value;
        entered.set_value();
        released.wait();
        callFinished = true;
    });

    std::thread caller([&] { EXPECT_TRUE(slot.call(7)); });
    entered.get_future().wait();
    std::atomic<bool> finishedWhenCleared{false};
    std::thread clearer([&] {
        slot.clear();
        finishedWhenCleared = callFinished.load();
    });
    // Gives the clearer time to reach the lock; a clear that did not wait would return now.
    std::this_thread::sleep_for(50ms);
    release.set_value();
    clearer.join();
    caller.join();

    EXPECT_TRUE(finishedWhenCleared);
    EXPECT_EQ(seen, 7);
    EXPECT_FALSE(slot.isSet());
    EXPECT_FALSE(slot.call(8));
    EXPECT_EQ(seen, 7);
}

TEST(GuardedCallback, CallCopyLetsTheCallableClearOrReplaceItself)
{
    GuardedCallback<void()> slot;
    int first = 0;
    int second = 0;
    slot.set([&] {
        ++first;
        slot.set([&] {
            ++second;
            slot.clear();
        });
    });
    EXPECT_TRUE(slot.callCopy());
    EXPECT_TRUE(slot.callCopy());
    EXPECT_FALSE(slot.callCopy());
    EXPECT_FALSE(slot.isSet());
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
}

TEST(GuardedCallback, AReplacedCallableIsDestroyedOutsideTheLock)
{
    // What a callable captured may use the slot from its destructor: it goes after the lock is
    // released (under the lock this would wait for itself).
    GuardedCallback<int()> slot;
    bool sawSlot = false;
    struct Probe {
        GuardedCallback<int()> *slot;
        bool *sawSlot;
        ~Probe() { *sawSlot = slot->isSet(); }
    };
    auto probe = std::make_shared<Probe>(&slot, &sawSlot);
    slot.set([probe] { return 1; });
    probe.reset();
    ASSERT_EQ(slot.get()(), 1);
    slot.set([] { return 2; });
    EXPECT_TRUE(sawSlot); // the new callable was already in place
    EXPECT_EQ(slot.get()(), 2);
}
