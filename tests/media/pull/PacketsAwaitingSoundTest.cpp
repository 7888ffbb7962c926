// The pull decoder's wait for sound, played out step by step against a model of the decoder: a
// camera's pictures at 30 a second and its sound coming as it does from real cameras. The pictures
// must come out as they did when every packet was decoded on arrival (same order, same count, each
// at the same step or sooner), while only a couple of decoded pictures wait at once.

#include "media/pull/PacketsAwaitingSound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/packet.h>
}

using namespace pravelo::media;

namespace {

constexpr int64_t kFrameMs = 33; // a picture every 33 ms (30 a second, rounded)

// What the decoder's read thread meets, in the order it reads: a picture's packet, or sound up
// to some time.
struct Read {
    bool picture = false;
    int64_t ms = 0; // the picture's time, or where the sound now reaches
};

// `pictures` pictures; the sound (if any) comes every `soundEveryMs` of stream time, `lateMs`
// after the pictures it goes with, and stops at `soundEndsMs`.
std::vector<Read> stream(int pictures, bool sound, int64_t soundEveryMs, int64_t lateMs, int64_t soundEndsMs)
{
    std::vector<Read> reads;
    int64_t soundReach = 0;
    for (int i = 0; i < pictures; ++i) {
        const int64_t ms = i * kFrameMs;
        reads.push_back({true, ms});
        // Each piece of sound is read once the pictures up to lateMs past its end have been.
        while (sound && soundReach + soundEveryMs + lateMs <= ms && soundReach + soundEveryMs <= soundEndsMs) {
            soundReach += soundEveryMs;
            reads.push_back({false, soundReach});
        }
    }
    return reads;
}

// A video decoder that gives a packet's picture out after `delay` further packets (reordering,
// frame threads); a picture is its packet's time.
struct ModelDecoder {
    int delay = 0;
    std::deque<int64_t> inside;
    std::optional<int64_t> send(const AVPacket &packet)
    {
        inside.push_back(packet.pts);
        if (static_cast<int>(inside.size()) <= delay)
            return std::nullopt;
        const int64_t out = inside.front();
        inside.pop_front();
        return out;
    }
};

struct Outcome {
    std::vector<std::pair<int64_t, int>> shown; // picture time, read step at which it went on
    std::size_t mostDecodedWaiting = 0;
    std::size_t mostHeld = 0;
};

// The decoder's loop. `holding` false: every packet decoded on arrival, as before packets waited.
Outcome play(const std::vector<Read> &reads, bool sound, int delay, bool holding)
{
    Outcome outcome;
    PacketsAwaitingSound awaiting;
    ModelDecoder decoder{delay, {}};
    std::deque<int64_t> decoded;
    int64_t reach = 0;
    int step = 0;
    const auto decode = [&](const AVPacket &packet) {
        if (const std::optional<int64_t> picture = decoder.send(packet)) {
            decoded.push_back(*picture);
            outcome.mostDecodedWaiting = std::max(outcome.mostDecodedWaiting, decoded.size());
        }
    };
    const auto newestDecoded = [&] { return decoded.empty() ? std::nullopt : std::optional<int64_t>(decoded.back()); };
    // Hands on the pictures whose sound has come (all of them without sound).
    const auto deliver = [&] {
        while (!decoded.empty()) {
            const int64_t head = decoded.front();
            const bool stalled = awaiting.soundStalled(reach, newestDecoded());
            if (sound && head > reach && !stalled)
                break;
            outcome.shown.emplace_back(head, step);
            decoded.pop_front();
        }
    };
    for (const Read &read : reads) {
        const std::optional<int64_t> now = sound ? std::optional<int64_t>(reach) : std::nullopt;
        deliver();
        while (AVPacketPtr packet = awaiting.next(now, decoded.size(), newestDecoded())) {
            decode(*packet);
            deliver();
        }
        ++step;
        if (!read.picture) {
            reach = read.ms;
            continue;
        }
        AVPacketPtr packet = makePacket();
        packet->pts = packet->dts = read.ms;
        if (holding) {
            awaiting.hold(std::move(packet), read.ms);
            outcome.mostHeld = std::max(outcome.mostHeld, awaiting.size());
        } else {
            decode(*packet);
        }
    }
    return outcome;
}

std::string described(const std::vector<std::pair<int64_t, int>> &shown)
{
    std::string text;
    for (const auto &[ms, step] : shown)
        text += " " + std::to_string(ms) + "@" + std::to_string(step);
    return text;
}

} // namespace

TEST(PacketsAwaitingSound, PicturesGoOnAsWhenDecodedAtOnceWhileOnlyACoupleWaitDecoded)
{
    struct Case {
        const char *name;
        bool sound;
        int64_t soundEveryMs;
        int64_t lateMs;
        int64_t soundEndsMs;
        int delay;
        std::size_t mostHeld; // packets waiting at once, at most
    };
    const Case cases[] = {
        {"sound a frame at a time, on time", true, 23, 0, 1'000'000, 0, 3},
        {"sound in 0.3 s heaps after its pictures", true, 300, 100, 1'000'000, 0, 14},
        {"sound in heaps so late that it counts as stalled", true, 300, 300, 1'000'000, 0, 20},
        {"sound in heaps, a decoder that reorders", true, 300, 100, 1'000'000, 2, 14},
        {"sound a little behind, a decoder with frame threads", true, 64, 100, 1'000'000, 3, 8},
        {"sound that stops after two seconds", true, 300, 300, 2000, 0, 20},
        {"no sound road", false, 0, 0, 0, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Read> reads = stream(150, c.sound, c.soundEveryMs, c.lateMs, c.soundEndsMs);
        const Outcome before = play(reads, c.sound, c.delay, false);
        const Outcome now = play(reads, c.sound, c.delay, true);
        // The same pictures in the same order, each at the same step; only a decoder that keeps
        // pictures back gives them out sooner (the packets it needs are not read ahead any more to
        // tell a stalled sound: they are the newest pictures).
        ASSERT_EQ(now.shown.size(), before.shown.size()) << "now:" << described(now.shown) << "\nbefore:" << described(before.shown);
        for (std::size_t i = 0; i < now.shown.size(); ++i) {
            EXPECT_EQ(now.shown[i].first, before.shown[i].first);
            if (c.delay == 0)
                EXPECT_EQ(now.shown[i].second, before.shown[i].second) << "picture " << now.shown[i].first;
            else
                EXPECT_LE(now.shown[i].second, before.shown[i].second) << "picture " << now.shown[i].first;
        }
        EXPECT_GE(now.shown.size(), 100u) << "the sound's tail or the decoder's delay keeps only the last few";
        EXPECT_LE(now.mostDecodedWaiting, PacketsAwaitingSound::kDecodedAhead + 1);
        EXPECT_LE(now.mostHeld, c.mostHeld);
    }
    // Heaped sound kept about ten decoded pictures waiting when each was decoded on arrival.
    const std::vector<Read> heaped = stream(150, true, 300, 100, 1'000'000);
    EXPECT_GE(play(heaped, true, 0, false).mostDecodedWaiting, 9u);
}

TEST(PacketsAwaitingSound, PacketsWithoutTimeOrBeyondTheBoundGoWhateverTheSound)
{
    PacketsAwaitingSound awaiting;
    const auto held = [](int64_t pts) {
        AVPacketPtr packet = makePacket();
        packet->pts = pts;
        return packet;
    };
    // Two decoded pictures wait, the sound reaches 1000 ms, nothing has stalled.
    const auto nextPts = [&] {
        AVPacketPtr packet = awaiting.next(int64_t{1000}, 2, int64_t{1050});
        return packet ? std::optional<int64_t>(packet->pts) : std::nullopt;
    };
    awaiting.hold(held(1), std::nullopt);
    awaiting.hold(held(1100), int64_t{1100});
    EXPECT_EQ(nextPts(), 1) << "no time: at once";
    EXPECT_EQ(nextPts(), std::nullopt) << "waits for its sound";
    EXPECT_EQ(awaiting.size(), 1u);

    for (std::size_t i = 0; i < PacketsAwaitingSound::kMaxHeld; ++i)
        awaiting.hold(held(1101), int64_t{1101});
    EXPECT_EQ(nextPts(), 1100) << "beyond the bound the oldest goes";
    EXPECT_EQ(nextPts(), std::nullopt);
    EXPECT_EQ(awaiting.size(), PacketsAwaitingSound::kMaxHeld);

    awaiting.clear();
    EXPECT_EQ(awaiting.size(), 0u);
    EXPECT_EQ(nextPts(), std::nullopt);

    awaiting.hold(held(1100), int64_t{1100});
    awaiting.hold(held(1500), int64_t{1500});
    EXPECT_EQ(nextPts(), 1100) << "the newest picture half a second beyond the sound: it has stalled";
    EXPECT_EQ(nextPts(), 1500);

    awaiting.hold(held(1100), int64_t{1100});
    AVPacketPtr ahead = awaiting.next(int64_t{1000}, PacketsAwaitingSound::kDecodedAhead - 1, int64_t{1050});
    ASSERT_TRUE(ahead) << "too few decoded pictures wait: the next is decoded ahead of its sound";
    EXPECT_EQ(ahead->pts, 1100);
}
