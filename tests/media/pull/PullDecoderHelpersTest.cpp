#include "media/pull/PullDecoderHelpers.h"

#include <gtest/gtest.h>

#include <cerrno>

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

using namespace qv::ffmpeg;

TEST(PullDecoderHelpers, DeadStreamErrorsAreLostConnectionsWhilePassingTroubleIsRetried)
{
    struct Case {
        const char *name;
        int code;
        bool lost;
    };
    const Case cases[] = {
        {"watchdog or abort", AVERROR_EXIT, true},
        {"end of stream", AVERROR_EOF, true},
        {"invalid data", AVERROR_INVALIDDATA, true},
        {"external library", AVERROR_EXTERNAL, true},
        {"broken pipe", AVERROR(EPIPE), true},
        {"reset by peer", AVERROR(ECONNRESET), true},
        {"aborted", AVERROR(ECONNABORTED), true},
        {"refused", AVERROR(ECONNREFUSED), true},
        {"not connected", AVERROR(ENOTCONN), true},
        {"timed out", AVERROR(ETIMEDOUT), true},
        {"network down", AVERROR(ENETDOWN), true},
        {"host unreachable", AVERROR(EHOSTUNREACH), true},
        {"i/o error", AVERROR(EIO), true},
        {"try again", AVERROR(EAGAIN), true},
        {"interrupted call", AVERROR(EINTR), false},
        {"invalid argument", AVERROR(EINVAL), false},
        // The number another platform uses for EAGAIN means something else here.
        {"-35 is EDEADLK on Linux", -35, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isConnectionLostError(c.code), c.lost) << c.name;
}

TEST(PullDecoderHelpers, CorruptedVideoFilterDropsUpToTheNextCleanKeyFrame)
{
    enum Step { Complaint, Video, Key, Audio };
    struct Case {
        const char *name;
        bool enabled;
        std::vector<Step> steps;
        std::vector<bool> admitted; // one per packet step, in order
    };
    const std::vector<Case> cases = {
        {"off: everything passes", false, {Complaint, Video, Audio, Key}, {true, true, true}},
        {"no complaint: everything passes", true, {Video, Audio, Key, Video}, {true, true, true, true}},
        {"complaint drops video and audio until a clean key frame",
         true,
         {Video, Complaint, Video, Audio, Video, Key, Audio, Video},
         {true, false, false, false, true, true, true}},
        {"a key frame right after a complaint is dropped too",
         true,
         {Complaint, Key, Audio, Key},
         {false, false, true}},
        {"a complaint seen by an audio packet is cleared without arming",
         true,
         {Complaint, Audio, Video},
         {true, true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CorruptedVideoFilter filter;
        filter.setEnabled(c.enabled);
        std::vector<bool> admitted;
        for (Step step : c.steps) {
            if (step == Complaint)
                filter.onFFmpegMessage(AV_LOG_WARNING);
            else
                admitted.push_back(filter.admit(step != Audio, step == Key));
        }
        EXPECT_EQ(admitted, c.admitted);
    }
}

TEST(PullDecoderHelpers, OnlyWarningsErrorsAndFatalMessagesArmTheGate)
{
    const struct {
        int level;
        bool arms;
    } cases[] = {{AV_LOG_PANIC, false}, {AV_LOG_FATAL, true},   {AV_LOG_ERROR, true},
                 {AV_LOG_WARNING, true}, {AV_LOG_INFO, false},  {AV_LOG_DEBUG, false}};
    for (const auto &c : cases) {
        CorruptedVideoFilter filter;
        filter.onFFmpegMessage(c.level);
        EXPECT_EQ(filter.errorLogged(), c.arms) << c.level;
    }
}

TEST(PullDecoderHelpers, AudioFramesWithoutUsableTimeContinueFromTheFrameBefore)
{
    const AVRational tb{1, 90000};
    // 1024 samples at 48 kHz last 1920 ticks of 90 kHz.
    AudioPtsClock clock;
    EXPECT_EQ(clock.ptsFor(AV_NOPTS_VALUE, 1024, 48000, tb), AV_NOPTS_VALUE) << "nothing before it";
    EXPECT_EQ(clock.ptsFor(90000, 1024, 48000, tb), 90000);
    EXPECT_EQ(clock.ptsFor(AV_NOPTS_VALUE, 1024, 48000, tb), 91920);
    EXPECT_EQ(clock.ptsFor(-3000, 1024, 48000, tb), 93840);
    EXPECT_EQ(clock.ptsFor(200000, 512, 48000, tb), 200000) << "a valid time always wins";
    EXPECT_EQ(clock.ptsFor(AV_NOPTS_VALUE, 1024, 48000, tb), 200960);
    clock.reset();
    EXPECT_EQ(clock.ptsFor(-1, 1024, 48000, tb), AV_NOPTS_VALUE);
}
