#pragma once
// Waiting in tests for a state another thread (or process) brings about: the test asks again
// every few milliseconds until the state holds or the time is up. The limit is a bound for a
// loaded machine, never a measure of speed; a test asserts on the result, not on how long it took.

#include <chrono>
#include <thread>

namespace pravelo::test {

// The one limit every wait for a state uses (this helper, QTest::qWaitFor, QSignalSpy::wait, a
// child process's end): far beyond what any state needs on a loaded two-core machine under a
// sanitizer, short enough to end a hung test. A wait that must see nothing happen takes its own
// short window instead.
inline constexpr std::chrono::milliseconds kWaitLimit{120'000};
inline constexpr int kWaitLimitMs = static_cast<int>(kWaitLimit.count());

// True as soon as predicate() is; false when it still is not after timeout. The predicate is
// asked once more at the end, so a state reached during the last pause still counts. It runs on
// the calling thread and must take any lock its state needs.
template <class Predicate>
bool waitUntil(Predicate &&predicate, std::chrono::milliseconds timeout = kWaitLimit)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() >= end)
            return predicate();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace pravelo::test
