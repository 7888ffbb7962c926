// The running clock of the bottom bar: its text, its restart, its caption and the count each tick
// hands its owner.

#include "screen/TimerButton.h"

#include "support/Wait.h"

#include <QTest>

#include <gtest/gtest.h>

using pravelo::screen::TimerButton;

namespace {

// The caller owns the returned button, so each test wraps it in a unique_ptr at once.
TimerButton *makeButton() { return new TimerButton(QStringLiteral("Live"), Qt::white, Qt::white, QPixmap(), QPixmap()); }

TEST(TimerButton, ShowsTheCountAsHoursMinutesAndSeconds)
{
    // 3'661 is one hour, one minute and one second, so every field carries once. 360'000 is 100
    // hours: the hours do not wrap at 24 and may grow to three digits.
    const struct {
        std::int64_t ticks;
        const char *text;
    } cases[] = {{0, "00:00:00"}, {1, "00:00:01"}, {59, "00:00:59"}, {3'661, "01:01:01"}, {360'000, "100:00:00"}};
    for (const auto &c : cases)
        EXPECT_EQ(TimerButton::clockText(c.ticks).toStdString(), c.text);

    std::unique_ptr<TimerButton> button(makeButton());
    button->start(true);
    // Ticks by hand, so an hour of clock needs no hour of waiting.
    for (int i = 0; i < 3'661; ++i)
        button->updateTimer();
    EXPECT_EQ(button->title(), QStringLiteral("01:01:01"));
}

TEST(TimerButton, RestartsAtZeroStopsOnItsCaptionAndCountsEachTickOnce)
{
    std::unique_ptr<TimerButton> button(makeButton());
    std::vector<std::int64_t> heard;
    button->onTimerUpdate = [&](std::int64_t count) { heard.push_back(count); };
    // Set before the start, so that three ticks need only about 30 ms.
    button->setTickLength(std::chrono::milliseconds(10));
    button->start(false);
    EXPECT_EQ(button->title(), QStringLiteral("00:00:00"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return heard.size() >= 3; }, pravelo::test::kWaitLimitMs));
    button->stop(true);
    EXPECT_FALSE(button->running());
    EXPECT_EQ(button->title(), QStringLiteral("Live"));
    // The wait may let more than three ticks in, so the number is a lower bound; the loop then
    // fails on a skipped or repeated count.
    ASSERT_GE(heard.size(), 3u);
    for (std::size_t i = 0; i < heard.size(); ++i)
        EXPECT_EQ(heard[i], static_cast<std::int64_t>(i + 1));

    // A start while running restarts the count: the next tick is 1 again.
    button->start(true);
    button->updateTimer();
    button->updateTimer();
    button->start(true);
    EXPECT_EQ(button->title(), QStringLiteral("00:00:00"));
    // Drops the counts 1 and 2 from before the restart, leaving only the tick that follows it.
    heard.clear();
    button->updateTimer();
    EXPECT_EQ(button->title(), QStringLiteral("00:00:01"));
    EXPECT_EQ(heard, std::vector<std::int64_t>{1});
}

} // namespace
