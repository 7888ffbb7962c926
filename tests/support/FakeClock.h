#pragma once
// A clock that moves only when the test moves it. Classes that read time through a protected
// virtual hook (the I/O watchdog, the stream observers) get a test twin that derives from the
// class and from FakeClock, and answers the hook with nowUs():
//
//   class FakeClockInterrupt : public QVIOInterrupt, public pravelo::test::FakeClock {
//       int64_t checkClockUs() const override { return nowUs(); }
//   };
//
// The time is atomic: the class under test may read it on its own thread while the test moves it.

#include <atomic>
#include <cstdint>

namespace pravelo::test {

class FakeClock {
public:
    explicit FakeClock(int64_t startUs = 0) : nowUs_(startUs) {}

    int64_t nowUs() const { return nowUs_.load(); }
    void setUs(int64_t us) { nowUs_.store(us); }
    void advanceUs(int64_t us) { nowUs_.fetch_add(us); }
    void advanceMs(int64_t ms) { nowUs_.fetch_add(ms * 1000); }

private:
    std::atomic<int64_t> nowUs_;
};

} // namespace pravelo::test
