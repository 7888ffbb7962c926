#include "media/pull/PullDecoderHelpers.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

using namespace pravelo::media;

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

TEST(PullDecoderHelpers, DamagedVideoHoldsPicturesBackOncePerBurstUntilTheNextKeyPicture)
{
    // A stream of steps on the stream's own clock: packets (with or without a complaint or the
    // transport's corrupt mark) and pictures (key or not, flagged damaged or not).
    enum Kind { Packet, Complaint, CorruptPacket, Picture, KeyPicture, DamagedPicture, DamagedKeyPicture };
    struct Step {
        Kind kind;
        int64_t ms;
    };
    struct Case {
        const char *name;
        bool enabled;
        std::vector<Step> steps;
        std::string shown;  // one letter per picture step: s shown, d dropped
        std::string bursts; // one letter per burst event: S started, E ended
    };
    const std::vector<Case> cases = {
        {"joining: nothing before the first key picture, and that is no damage",
         true,
         {{Complaint, 0}, {Packet, 0}, {Picture, 0}, {DamagedPicture, 33}, {KeyPicture, 66}, {Picture, 100}},
         "ddss",
         ""},
        {"damage holds pictures back until the next key picture, which is shown even if damaged",
         true,
         {{KeyPicture, 0},
          {Picture, 33},
          {Complaint, 66},
          {Packet, 66},
          {Picture, 66},
          {Picture, 100},
          {DamagedKeyPicture, 1000},
          {DamagedPicture, 1033},
          {Picture, 1066}},
         "ssddsss",
         "S"},
        {"the transport's corrupt mark is damage too; a quiet stretch ends the burst, new damage "
         "starts another",
         true,
         {{KeyPicture, 0},
          {CorruptPacket, 100},
          {Picture, 100},
          {KeyPicture, 1000},
          {Packet, 2200},
          {Picture, 2200},
          {DamagedPicture, 2300},
          {Picture, 2333},
          {KeyPicture, 3000}},
         "sdssdds",
         "SES"},
        {"a damaged key picture that starts a burst is held back itself",
         true,
         {{KeyPicture, 0}, {DamagedKeyPicture, 1000}, {Picture, 1033}, {KeyPicture, 2000}},
         "sdds",
         "S"},
        {"off: every picture is shown, damage is still told",
         false,
         {{KeyPicture, 0}, {Complaint, 33}, {Packet, 33}, {Picture, 33}, {DamagedPicture, 66}},
         "sss",
         "S"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DamagedVideoGate gate;
        gate.setEnabled(c.enabled);
        std::string shown;
        std::string bursts;
        auto note = [&](const DamagedVideoGate::Event &event) {
            bursts += event.burstEnded ? "E" : "";
            bursts += event.burstStarted ? "S" : "";
        };
        for (const Step &step : c.steps) {
            DamagedVideoGate::Event event;
            switch (step.kind) {
            case Complaint:
                gate.onFFmpegMessage(AV_LOG_ERROR);
                break;
            case Packet:
            case CorruptPacket:
                event = gate.packetDecoded(step.kind == CorruptPacket, step.ms);
                break;
            default: {
                const bool key = step.kind == KeyPicture || step.kind == DamagedKeyPicture;
                const bool damaged = step.kind == DamagedPicture || step.kind == DamagedKeyPicture;
                shown += gate.admitPicture(key, damaged, step.ms, event) ? "s" : "d";
            }
            }
            note(event);
        }
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(bursts, c.bursts);
    }
}

TEST(PullDecoderHelpers, AKeyPictureAwaitedForLongerThanTheWatchdogMakesTheStreamOverdue)
{
    DamagedVideoGate gate;
    gate.setEnabled(true);
    DamagedVideoGate::Event event;
    // Joining: no key picture for the watchdog's length of video packets.
    gate.packetDecoded(false, 5000);
    gate.packetDecoded(false, 5000 + DamagedVideoGate::kKeyFrameWaitMs);
    EXPECT_FALSE(gate.keyFrameOverdue());
    gate.packetDecoded(false, 5001 + DamagedVideoGate::kKeyFrameWaitMs);
    EXPECT_TRUE(gate.keyFrameOverdue());
    gate.admitPicture(true, false, 16000, event);
    EXPECT_FALSE(gate.keyFrameOverdue());

    // Damage, then packets without a key picture; a step back in time starts the wait again.
    gate.packetDecoded(true, 20000);
    gate.packetDecoded(false, 25000);
    gate.packetDecoded(false, 1000);
    gate.packetDecoded(false, 1000 + DamagedVideoGate::kKeyFrameWaitMs);
    EXPECT_FALSE(gate.keyFrameOverdue());
    gate.packetDecoded(false, 2000 + DamagedVideoGate::kKeyFrameWaitMs);
    EXPECT_TRUE(gate.keyFrameOverdue());
}

TEST(PullDecoderHelpers, OnlyWarningsErrorsAndFatalMessagesCountAsComplaints)
{
    const struct {
        int level;
        bool arms;
    } cases[] = {{AV_LOG_PANIC, false}, {AV_LOG_FATAL, true},   {AV_LOG_ERROR, true},
                 {AV_LOG_WARNING, true}, {AV_LOG_INFO, false},  {AV_LOG_DEBUG, false}};
    for (const auto &c : cases) {
        DamagedVideoGate gate;
        gate.onFFmpegMessage(c.level);
        EXPECT_EQ(gate.complaintPending(), c.arms) << c.level;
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

TEST(PullDecoderHelpers, AReaderBehindTheCameraShedsPicturesOncePerEpisodeUntilItHasCaughtUp)
{
    using Shed = CatchUpPolicy::Shed;
    constexpr int64_t nonRef = CatchUpPolicy::kSkipNonReferenceMs;
    constexpr int64_t toKey = CatchUpPolicy::kSkipToKeyMs;
    constexpr int64_t caughtUp = CatchUpPolicy::kCaughtUpMs;
    struct Step {
        int64_t behindMs;
        bool key;
        bool decoded;
        Shed shed;
        bool started;
        bool ended;
    };
    // One episode: non-reference pictures go first, then everything up to a key picture that
    // comes once the backlog is short again; the end waits for the backlog to be gone.
    const Step steps[] = {
        {0, true, true, Shed::Nothing, false, false},
        {nonRef - 1, false, true, Shed::Nothing, false, false},
        {nonRef, false, true, Shed::NonReference, true, false},
        {toKey - 1, false, true, Shed::NonReference, false, false},
        {toKey, false, false, Shed::ToKey, false, false},
        {toKey + 500, true, false, Shed::ToKey, false, false}, // a key picture while still far behind goes too
        {toKey - 1, false, false, Shed::ToKey, false, false},  // no key since: it would not decode
        {nonRef, true, false, Shed::ToKey, false, false},      // nor one with that much waiting
        {caughtUp - 1, false, false, Shed::ToKey, false, false},
        {caughtUp - 1, true, true, Shed::Nothing, false, true},
        {nonRef - 1, false, true, Shed::Nothing, false, false}, // below the start: no new episode
    };
    CatchUpPolicy policy;
    // What piled up while the stream opened is read before anything is shed for it.
    CatchUpPolicy::Event opening;
    EXPECT_TRUE(policy.admit(toKey - 1, true, opening));
    EXPECT_FALSE(opening.started);
    int row = 0;
    for (const Step &step : steps) {
        CatchUpPolicy::Event event;
        EXPECT_EQ(policy.admit(step.behindMs, step.key, event), step.decoded) << "row " << row;
        EXPECT_EQ(policy.shed(), step.shed) << "row " << row;
        EXPECT_EQ(event.started, step.started) << "row " << row;
        EXPECT_EQ(event.ended, step.ended) << "row " << row;
        if (event.ended) {
            EXPECT_EQ(event.skippedPackets, 5);
            EXPECT_EQ(event.behindMs, toKey + 500) << "the longest backlog of the episode";
        }
        ++row;
    }
    EXPECT_EQ(policy.episodes(), 1);
    EXPECT_EQ(policy.skippedPackets(), 5);

    // Between the two marks an episode under way goes on, shedding only what nothing needs.
    CatchUpPolicy lingering;
    CatchUpPolicy::Event event;
    EXPECT_TRUE(lingering.admit(0, true, event));
    EXPECT_TRUE(lingering.admit(nonRef + 100, false, event));
    EXPECT_TRUE(event.started);
    event = {};
    EXPECT_TRUE(lingering.admit(caughtUp + 50, false, event));
    EXPECT_FALSE(event.ended);
    EXPECT_EQ(lingering.shed(), Shed::NonReference);
    EXPECT_TRUE(lingering.admit(caughtUp - 1, false, event));
    EXPECT_TRUE(event.ended);
    EXPECT_EQ(event.skippedPackets, 0);
}
