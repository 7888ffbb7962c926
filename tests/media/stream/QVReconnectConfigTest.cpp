/*
 * Checks the retry policy through subclasses that count reconnect calls and expose the protected
 * state. Ending an attempt leads to a reconnect if one was under way, automatic reconnection is on
 * and the retry limit is not 0. The timer cases show that both stopTimer and destruction end a
 * running timer and that its finished callable runs once for it.
 */
#include "media/stream/QVReconnectConfig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

using namespace pravelo::media;

namespace {

class TestReconnect : public QVReconnectConfig {
public:
    // A subclass is destroyed before its base, so a timer whose callables use subclass members has
    // to be stopped here; the base destructor would be too late.
    ~TestReconnect() override { stopTimer(); }

    void reconnect() override { ++reconnects; }
    void attempt() override {}

    void beginAttempt() { reconnecting_ = true; }
    bool isReconnecting() const { return reconnecting_; }
    QVRepeatTimer *timer() const { return timer_.get(); }
    void startTimer(int intervalMs, int count, QVRepeatTimer::FinishedCallback finished)
    {
        timer_ = std::make_unique<QVRepeatTimer>();
        timer_->start(intervalMs, count, [] { return false; }, std::move(finished));
    }

    int reconnects = 0;
};

TEST(QVReconnectConfig, DefaultsAndSetters)
{
    TestReconnect config;
    EXPECT_EQ(config.maxRetries(), 10);
    EXPECT_EQ(config.intervalMs(), 10000);
    EXPECT_TRUE(config.isAutoReconnect());
    EXPECT_EQ(config.timer(), nullptr);
    EXPECT_FALSE(config.isReconnecting());

    config.setMaxRetries(3);
    config.setInterval(2500);
    config.setAutoReconnect(false);
    EXPECT_EQ(config.maxRetries(), 3);
    EXPECT_EQ(config.intervalMs(), 2500);
    EXPECT_FALSE(config.isAutoReconnect());
}

TEST(QVReconnectConfig, EndAttemptReconnectsOnlyAfterAnAttemptWhenAllowed)
{
    struct Case {
        const char *name;
        bool attempting;
        bool autoReconnect;
        int maxRetries;
        int expectedReconnects;
    };
    // Each row but the second and last blocks one condition. The limit is compared with 0 itself,
    // so -1 still lets the reconnect through.
    const Case cases[] = {
        {"no attempt under way", false, true, 10, 0},
        {"attempt ended, reconnection allowed", true, true, 10, 1},
        {"automatic reconnection off", true, false, 10, 0},
        {"retry limit 0", true, true, 0, 0},
        {"negative limit is not 0", true, true, -1, 1},
    };
    for (const auto &c : cases) {
        TestReconnect config;
        config.setAutoReconnect(c.autoReconnect);
        config.setMaxRetries(c.maxRetries);
        if (c.attempting)
            config.beginAttempt();
        config.endAttempt();
        EXPECT_EQ(config.reconnects, c.expectedReconnects) << c.name;
        EXPECT_FALSE(config.isReconnecting()) << c.name;
        config.endAttempt(); // the attempt is over: nothing more
        EXPECT_EQ(config.reconnects, c.expectedReconnects) << c.name;
    }
}

TEST(QVReconnectConfig, StopTimerAndDestructionStopTheRunningTimer)
{
    std::atomic<int> finished{0};
    const auto countFinished = [&finished](bool) { ++finished; };
    {
        TestReconnect config;
        config.stopTimer(); // no timer: nothing to do
        // With an interval of a minute the timer cannot run out during the test, so a finished
        // call can come only from stopping it.
        config.startTimer(60'000, 1, countFinished);
        ASSERT_TRUE(config.timer()->isRunning());
        config.stopTimer();
        EXPECT_EQ(config.timer(), nullptr);
        // Read at once, without waiting: the finished callable must have run by the time stopTimer
        // returns.
        EXPECT_EQ(finished, 1);

        // A timer left running is stopped when the policy goes.
        config.startTimer(60'000, 1, countFinished);
    }
    EXPECT_EQ(finished, 2);

    // The base class alone stops it too, when the subclass has no timer callables of its own.
    class Bare : public QVReconnectConfig {
    public:
        void reconnect() override {}
        void attempt() override {}
        void start(QVRepeatTimer::FinishedCallback done)
        {
            timer_ = std::make_unique<QVRepeatTimer>();
            // The repeated callable is null here, and the minute-long interval means the timer is
            // still waiting when it is destroyed.
            timer_->start(60'000, 1, nullptr, std::move(done));
        }
    };
    const auto began = std::chrono::steady_clock::now();
    {
        Bare bare;
        bare.start(countFinished);
    }
    EXPECT_EQ(finished, 3);
    // Far below the 60-second interval, so destruction has to wake the timer instead of waiting
    // for it to elapse.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(5));
}

} // namespace
