// The mixer's engine: what its intake takes and refuses, how full queues and flushes behave, and
// that its threads survive odd frames, removals and a stop from other threads.

#include "output/mixer/AudioSyncHandler.h"
#include "support/MixerFeed.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <thread>

using namespace pravelo;
using namespace pravelo::output;
using pravelo::test::stereoFrame;
using pravelo::test::waitUntil;

namespace {

const std::vector<int16_t> kTone = [] {
    std::vector<int16_t> s(2 * 44100);
    for (size_t i = 0; i < s.size() / 2; ++i)
        s[2 * i] = s[2 * i + 1] = static_cast<int16_t>(8000 * std::sin(i * 0.05));
    return s;
}();

media::AVFramePtr frameAt(int64_t ptsMs, int samples = 1024) { return stereoFrame(kTone, 0, samples, ptsMs); }

} // namespace

TEST(AudioSyncHandler, RefusesWhatItCannotReadRight)
{
    AudioSyncHandler handler;
    struct Case {
        const char *what;
        std::function<void(AVFrame *)> spoil;
        int slot;
    };
    const Case cases[] = {
        {"planar samples", [](AVFrame *f) { f->format = AV_SAMPLE_FMT_S16P; }, 0},
        {"float samples", [](AVFrame *f) { f->format = AV_SAMPLE_FMT_FLT; }, 0},
        {"mono", [](AVFrame *f) { av_channel_layout_uninit(&f->ch_layout); av_channel_layout_default(&f->ch_layout, 1); }, 0},
        {"48 kHz", [](AVFrame *f) { f->sample_rate = 48000; }, 0},
        {"no samples", [](AVFrame *f) { f->nb_samples = 0; }, 0},
        {"a fourth slot", [](AVFrame *) {}, 3},
        {"a negative slot", [](AVFrame *) {}, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        media::AVFramePtr frame = frameAt(0);
        c.spoil(frame.get());
        EXPECT_EQ(handler.PushFrame(c.slot, frame.get(), 0), -1);
    }
    for (int slot = 0; slot < 3; ++slot)
        EXPECT_EQ(handler.queuedPackets(slot), 0);
    EXPECT_EQ(handler.PushFrame(0, nullptr, 0), -1);
    EXPECT_EQ(handler.PushFrame(2, frameAt(0).get(), 0), 0);
    EXPECT_EQ(handler.queuedPackets(2), 1);
}

TEST(AudioSyncHandler, AFullQueueGivesUpItsFiveOldest)
{
    AudioSyncHandler handler; // not started: nothing takes packets out
    constexpr int kFull = AudioSyncHandler::kSourceQueueCapacity;
    // A full queue holds more than two seconds of the cameras' packets.
    EXPECT_GE(kFull * 1024 / 44100.0, 2.0);
    for (int i = 0; i < kFull; ++i)
        ASSERT_EQ(handler.PushFrame(1, frameAt(i * 23).get(), i * 23), 0);
    EXPECT_EQ(handler.queuedPackets(1), kFull);
    EXPECT_EQ(handler.PushFrame(1, frameAt(kFull * 23).get(), kFull * 23), 0);
    EXPECT_EQ(handler.queuedPackets(1), kFull - 4);
    EXPECT_EQ(handler.SetSourceCount(4), -1);
    EXPECT_EQ(handler.SetSourceCount(0), 0);
    EXPECT_EQ(handler.queuedPackets(1), 0);
}

TEST(AudioSyncHandler, LateFramesAgainstTheLatestReference)
{
    AudioSyncHandler handler;
    ASSERT_TRUE(handler.Start());
    handler.SetSourceCount(2);
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(handler.PushFrame(0, frameAt(1000 + i * 23).get(), 1000 + i * 23), 0);
    ASSERT_TRUE(waitUntil([&] { return handler.latestReferenceMs() == 1092; }));
    struct Case {
        int64_t ptsMs;
        int expected;
    };
    for (const Case c : {Case{1092 - 31, -1}, Case{1092 - 30, 0}, Case{1092 - 100, -1}, Case{1092 + 500, 0}})
        EXPECT_EQ(handler.PushFrame(1, frameAt(c.ptsMs).get(), c.ptsMs), c.expected) << c.ptsMs;
    // A flush forgets the reference: a restarted camera's early time stamps are taken again.
    handler.SetSourceCount(0);
    EXPECT_FALSE(handler.latestReferenceMs());
    EXPECT_EQ(handler.PushFrame(0, frameAt(0).get(), 0), 0);
}

TEST(AudioSyncHandler, OddFramesAndFlushesKeepTheThreadsAlive)
{
    std::atomic<int> delivered{0};
    std::atomic<bool> clean{true};
    AudioSyncHandler handler([&](const AVFrame *frame) {
        const auto *s = reinterpret_cast<const float *>(frame->data[0]);
        for (int i = 0; i < frame->nb_samples; ++i)
            if (!std::isfinite(s[i]) || std::fabs(s[i]) > 1.0f)
                clean = false;
        delivered.fetch_add(1);
    });
    ASSERT_TRUE(handler.Start());
    handler.SetSourceCount(3);
    // Sizes from one sample to past the old fixed track buffer, mixed between the sources.
    const int sizes[] = {1, 256, 2048, 1024, 3000, 17, 4096};
    int64_t pts = 0;
    for (int round = 0; round < 6; ++round) {
        for (int i = 0; i < 12; ++i, pts += 23)
            for (int slot = 2; slot >= 0; --slot)
                handler.PushFrame(slot, frameAt(pts, sizes[(i + slot + round) % 7]).get(), pts);
        if (round == 2) {
            handler.SetSourceCount(0); // everything in flight is dropped, the look-ahead too
            handler.SetSourceCount(3);
        }
        if (round == 4)
            handler.ClearSource(0);
        const int before = delivered.load();
        ASSERT_TRUE(waitUntil([&] { return delivered.load() > before || handler.queuedPackets(1) < 5; }));
    }
    EXPECT_GT(delivered.load(), 0);
    EXPECT_TRUE(clean.load());
}

TEST(AudioSyncHandler, ACameraAPacketBehindStillJoinsTheBatch)
{
    // The second camera's packets come a little after the first's, as two cameras' do: each batch
    // still holds both, so every time stamp comes out once and the sound of both is in it.
    std::mutex mutex;
    std::vector<int64_t> stamps;
    AudioSyncHandler handler([&](const AVFrame *frame) {
        std::lock_guard lock(mutex);
        stamps.push_back(frame->pts);
    });
    ASSERT_TRUE(handler.Start());
    handler.SetSourceCount(2);
    const std::vector<int16_t> silence(2 * 1024, 0);
    for (int i = 0; i < 15; ++i) {
        const int64_t pts = i * 23;
        ASSERT_EQ(handler.PushFrame(0, frameAt(pts).get(), pts), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        ASSERT_EQ(handler.PushFrame(1, stereoFrame(silence, 0, 1024, pts).get(), pts), 0);
    }
    ASSERT_TRUE(waitUntil([&] { std::lock_guard lock(mutex); return stamps.size() >= 10; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // nothing else may follow
    std::lock_guard lock(mutex);
    std::vector<int64_t> expected;
    for (int i = 0; i < 10; ++i)
        expected.push_back(i * 23);
    EXPECT_EQ(stamps, expected);
}

TEST(AudioSyncHandler, ALateCameraIsWaitedForAndAStoppedOneIsNot)
{
    // Camera A plays a tone, camera B silence under the same time stamps: a batch that holds both
    // has A at half its level, one without B has A at full level.
    struct Delivered {
        int64_t pts;
        float peak;
    };
    std::mutex mutex;
    std::vector<Delivered> delivered;
    AudioSyncHandler handler([&](const AVFrame *frame) {
        const auto *s = reinterpret_cast<const float *>(frame->data[0]);
        float peak = 0;
        for (int i = 0; i < frame->nb_samples; ++i)
            peak = std::max(peak, std::fabs(s[i]));
        std::lock_guard lock(mutex);
        delivered.push_back({frame->pts, peak});
    });
    ASSERT_TRUE(handler.Start());
    handler.SetSourceCount(2);
    const std::vector<int16_t> silence(2 * 1024, 0);
    const auto push = [&](int slot, int from, int to) {
        for (int i = from; i < to; ++i)
            ASSERT_EQ(handler.PushFrame(slot, slot == 0 ? frameAt(i * 23).get() : stereoFrame(silence, 0, 1024, i * 23).get(),
                                        i * 23), 0) << slot << " " << i;
    };
    // Each step waits until its batch is taken (its last reference packet), as cameras sending in
    // real time leave the mixer the time to.
    const auto batchTaken = [&](int lastPacket) {
        return waitUntil([&] { return handler.latestReferenceMs() >= lastPacket * 23; });
    };
    for (int i = 0; i < 5; ++i) {
        push(0, i, i + 1);
        push(1, i, i + 1);
    }
    ASSERT_TRUE(batchTaken(4));
    // B's next packets come well after A's, as a camera's burst of sound does.
    push(0, 5, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    push(1, 5, 10);
    ASSERT_TRUE(batchTaken(9));
    push(0, 10, 15);
    push(1, 10, 15);
    ASSERT_TRUE(batchTaken(14));
    // Then B stops sending: A's sound goes on without it.
    push(0, 15, 30);
    ASSERT_TRUE(waitUntil([&] { std::lock_guard lock(mutex); return delivered.size() >= 25; }));

    std::lock_guard lock(mutex);
    ASSERT_EQ(delivered.size(), 25u); // the last batch waits for a look-ahead
    const float half = 8000.0f / 32768 / 2;
    for (size_t i = 0; i < delivered.size(); ++i) {
        EXPECT_EQ(delivered[i].pts, static_cast<int64_t>(i) * 23);
        // Skip the first frame of each batch after a change of sources, where the aligned
        // average may still blend the history.
        if (i % 5 == 0)
            continue;
        EXPECT_NEAR(delivered[i].peak, i < 15 ? half : 2 * half, 0.2f * half) << "packet " << i;
    }
}

// Run under ThreadSanitizer too: pushes from one thread, removals from another, a stop from a
// third, with a delegate that is slow to return.
TEST(AudioSyncHandler, StopWhilePushingAndRemoving)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::atomic<int> delivered{0};
        auto wrapper = std::make_unique<AudioSyncHandlerWrapper>();
        ASSERT_EQ(wrapper->StartHandle([&](const AVFrame *) {
                      delivered.fetch_add(1);
                      std::this_thread::sleep_for(std::chrono::milliseconds(5));
                  }),
                  0);
        std::atomic<bool> go{true};
        std::thread pusher([&] {
            for (int64_t i = 0; go.load(); ++i)
                for (const char *key : {"a", "b", "c", "d"})
                    wrapper->PushKey(key, frameAt(i * 23).get(), i * 23);
        });
        std::thread remover([&] {
            for (int i = 0; go.load(); ++i) {
                wrapper->RemoveKey(i % 3 == 0 ? "a" : "c");
                std::this_thread::yield();
            }
        });
        ASSERT_TRUE(waitUntil([&] { return delivered.load() >= 3; }));
        std::thread stopper([&] { wrapper->Stop(); });
        stopper.join();
        go = false;
        pusher.join();
        remover.join();
        EXPECT_EQ(wrapper->PushKey("a", frameAt(0).get(), 0), -1); // stopped
    }
}
