/*
 * Checks the encoder's phases on their own, with no encoder running: first the table of allowed
 * moves, then moves made on a live object, then a timed wait for a move made by another thread.
 * The tests that hold an object walk it from Idle through legal moves in order, because a move
 * whose expected phase is not the current one is refused.
 */
#include "media/push/EncoderLifecycle.h"

#include <gtest/gtest.h>

#include <thread>

using namespace pravelo::media;

using pravelo::media::EncoderLifecycle;
using Phase = EncoderLifecycle::Phase;

TEST(EncoderLifecycleTest, OnlyTheMovesOfTheTableAreAllowed)
{
    const Phase all[] = {Phase::Idle, Phase::Ready, Phase::Opening, Phase::Running,
                         Phase::Stopping, Phase::Failed, Phase::Ended};
    // The legal moves, written out once more by hand.
    const std::pair<Phase, Phase> legal[] = {
        {Phase::Idle, Phase::Ready},       {Phase::Ready, Phase::Idle},      {Phase::Ready, Phase::Opening},
        {Phase::Opening, Phase::Running},  {Phase::Opening, Phase::Ready},   {Phase::Opening, Phase::Idle},
        {Phase::Running, Phase::Idle},     {Phase::Running, Phase::Stopping}, {Phase::Running, Phase::Failed},
        {Phase::Stopping, Phase::Failed},  {Phase::Stopping, Phase::Ended},  {Phase::Failed, Phase::Ended},
        {Phase::Ended, Phase::Idle},
    };
    // All 49 pairs are tried, so the 36 that are not listed must be refused, among them each
    // phase's move to itself.
    for (Phase from : all)
        for (Phase to : all) {
            const bool expected = std::find(std::begin(legal), std::end(legal), std::pair{from, to}) != std::end(legal);
            EXPECT_EQ(EncoderLifecycle::allowed(from, to), expected)
                << EncoderLifecycle::name(from) << " -> " << EncoderLifecycle::name(to);
        }
}

TEST(EncoderLifecycleTest, AMoveNamesThePhaseItExpects)
{
    EncoderLifecycle lifecycle;
    EXPECT_FALSE(lifecycle.move(Phase::Ready, Phase::Opening)) << "start before init";
    EXPECT_TRUE(lifecycle.move(Phase::Idle, Phase::Ready));
    EXPECT_TRUE(lifecycle.move(Phase::Ready, Phase::Opening));
    EXPECT_TRUE(lifecycle.move(Phase::Opening, Phase::Running));
    // A fatal write and a stop race: the first one wins, and the stop finds the failure.
    EXPECT_TRUE(lifecycle.moveTo(Phase::Failed));
    // The table allows this move, but the phase is Failed by now, so the expected phase no longer
    // matches.
    EXPECT_FALSE(lifecycle.move(Phase::Running, Phase::Stopping));
    Phase left = Phase::Idle;
    EXPECT_TRUE(lifecycle.moveTo(Phase::Ended, &left));
    EXPECT_EQ(left, Phase::Failed);
    // A refused moveTo still reports the phase it found: left goes from Failed to Ended.
    EXPECT_FALSE(lifecycle.moveTo(Phase::Running, &left)) << "an ended worker is joined first";
    EXPECT_EQ(left, Phase::Ended);
    EXPECT_TRUE(lifecycle.isAnyOf({Phase::Failed, Phase::Ended}));
}

TEST(EncoderLifecycleTest, WaitEndsWhenTheWorkerMovesOn)
{
    EncoderLifecycle lifecycle;
    lifecycle.move(Phase::Idle, Phase::Ready);
    lifecycle.move(Phase::Ready, Phase::Opening);
    lifecycle.move(Phase::Opening, Phase::Running);
    lifecycle.move(Phase::Running, Phase::Stopping);
    // No other thread exists yet to move the phase, so false means the time ran out.
    EXPECT_FALSE(lifecycle.waitWhileIn({Phase::Stopping}, std::chrono::milliseconds(10)));
    // The worker may move before or after the wait below begins, and both orders must give true.
    std::thread worker([&] { lifecycle.move(Phase::Stopping, Phase::Ended); });
    EXPECT_TRUE(lifecycle.waitWhileIn({Phase::Running, Phase::Stopping}, std::chrono::seconds(30)));
    worker.join();
    EXPECT_TRUE(lifecycle.is(Phase::Ended));
}
