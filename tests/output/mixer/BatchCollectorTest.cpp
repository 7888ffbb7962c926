// How the collect step lines sources up by their time stamps: which packets share a pass, which
// are dropped as too old, which wait, and which source leads.

#include "output/mixer/BatchCollector.h"

#include <gtest/gtest.h>

#include <array>

using namespace pravelo::output;

namespace {

constexpr int kSamples = 1024;
constexpr int64_t kStepMs = 23;

// A packet whose every sample is `value`.
AudioPacket packet(int64_t ptsMs, int16_t value, int samples = kSamples)
{
    return AudioPacket{std::vector<int16_t>(static_cast<size_t>(samples), value), ptsMs};
}

struct Sources {
    std::array<std::unique_ptr<SourceQueue>, 3> queues;
    std::array<SourceQueue *, 3> list{};
    std::atomic<int64_t> latest{BatchCollector::kNoReference};

    Sources()
    {
        for (size_t i = 0; i < 3; ++i) {
            queues[i] = std::make_unique<SourceQueue>(20);
            list[i] = queues[i].get();
        }
    }
    // Five packets from firstPtsMs on, filled with value.
    void fill(int slot, int64_t firstPtsMs, int16_t value, int count = 5)
    {
        std::vector<AudioPacket> dropped;
        for (int i = 0; i < count; ++i)
            list[static_cast<size_t>(slot)]->PushDropOldest(packet(firstPtsMs + i * kStepMs, value), dropped, 5);
    }
    std::shared_ptr<AudioBatch> collect() { return BatchCollector::collect(list, BatchCollector::candidates(list), latest); }
};

// Counts a track's samples per pass that carry the source's value (1024 = the pass is filled).
std::vector<int> filledPerPass(const AlignedTrack &track, int16_t value)
{
    std::vector<int> passes;
    for (size_t p = 0; p * kSamples < track.samples.size(); ++p)
        passes.push_back(static_cast<int>(std::count(track.samples.begin() + static_cast<std::ptrdiff_t>(p * kSamples),
                                                     track.samples.begin() + static_cast<std::ptrdiff_t>((p + 1) * kSamples),
                                                     value)));
    return passes;
}

} // namespace

TEST(BatchCollector, SecondSourceByItsTimeStampOffset)
{
    struct Case {
        const char *what;
        int64_t offsetMs;      // the second source's pts against the reference's
        int filledPasses;      // passes of the second track holding its sound
        int leftInQueue;       // of its five packets, still queued after the batch
    };
    const Case cases[] = {
        {"10 ms later shares every pass", 10, 5, 0},
        {"10 ms earlier shares every pass", -10, 5, 0},
        {"30 ms later is still taken", 30, 5, 0},
        {"40 ms behind: its head is dropped, the rest moves up", -40, 4, 0},
        {"60 ms behind: two heads dropped", -60, 3, 0},
        {"40 ms ahead gets silence and waits", 40, 4, 1},
        {"a second ahead waits whole", 1000, 0, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Sources s;
        s.fill(0, 1000, 100);
        s.fill(1, 1000 + c.offsetMs, 200);
        const auto batch = s.collect();
        ASSERT_TRUE(batch);
        ASSERT_EQ(batch->tracks.size(), 2u);
        EXPECT_EQ(batch->samples(), 5 * kSamples);
        EXPECT_EQ(batch->tracks[1].samples.size(), batch->tracks[0].samples.size());
        EXPECT_EQ(filledPerPass(batch->tracks[0], 100), std::vector<int>(5, kSamples));
        const std::vector<int> passes = filledPerPass(batch->tracks[1], 200);
        EXPECT_EQ(std::count(passes.begin(), passes.end(), kSamples), c.filledPasses);
        // Where the source's sound is not, the track is silent.
        EXPECT_EQ(std::count(batch->tracks[1].samples.begin(), batch->tracks[1].samples.end(), 0),
                  (5 - c.filledPasses) * kSamples);
        EXPECT_EQ(s.queues[1]->Count(), c.leftInQueue);
        EXPECT_EQ(s.latest.load(), 1000 + 4 * kStepMs);
        EXPECT_EQ(batch->packetPtsMs.front(), 1000);
        EXPECT_EQ(batch->packetSamples, std::vector<int>(5, kSamples));
    }
}

TEST(BatchCollector, TheFirstSlotWithAFullBatchLeads)
{
    Sources s;
    s.fill(0, 0, 100, 4); // not enough yet
    s.fill(1, 0, 200);
    s.fill(2, 0, 300);
    const auto batch = s.collect();
    ASSERT_TRUE(batch);
    ASSERT_EQ(batch->tracks.size(), 2u);
    EXPECT_EQ(batch->tracks[0].slot, 1);
    EXPECT_EQ(batch->tracks[1].slot, 2);
    EXPECT_EQ(s.queues[0]->Count(), 4); // left for the next batch
}

TEST(BatchCollector, PacketsOfOtherSizesStayOnTheReferenceGrid)
{
    Sources s;
    std::vector<AudioPacket> dropped;
    for (int i = 0; i < 5; ++i) {
        s.list[0]->PushDropOldest(packet(i * kStepMs, 100, 256 + i), dropped, 5);
        // Longer and shorter packets than the reference's: cut to, or padded to, its length.
        s.list[1]->PushDropOldest(packet(i * kStepMs, 200, i % 2 ? 2048 : 100), dropped, 5);
    }
    const auto batch = s.collect();
    ASSERT_TRUE(batch);
    const int total = 5 * 256 + 10;
    EXPECT_EQ(batch->samples(), total);
    EXPECT_EQ(batch->tracks[1].samples.size(), static_cast<size_t>(total));
    EXPECT_EQ(batch->packetSamples, (std::vector<int>{256, 257, 258, 259, 260}));
    // The second source: 100 samples in passes 0, 2, 4; the whole pass in passes 1 and 3.
    EXPECT_EQ(std::count(batch->tracks[1].samples.begin(), batch->tracks[1].samples.end(), 200), 3 * 100 + 257 + 259);
}
