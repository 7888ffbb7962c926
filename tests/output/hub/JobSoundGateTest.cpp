/*
 * Checks when sound frames may leave the gate, using hand-fed picture times and a made-up clock,
 * so nothing here sleeps. A frame given to hold either comes straight back or is kept, and kept
 * frames come out later through release or close. The first test follows one gate from closed to
 * open and closed again, where each step relies on the frames left by the one before. The second
 * gives each case a fresh gate.
 */
#include "output/hub/JobSoundGate.h"

#include <gtest/gtest.h>

#include <vector>

using namespace pravelo;
using output::JobSoundGate;

namespace {

// A sound frame marked by its pts in ms, so the order that comes out can be read.
media::AVFramePtr sound(int64_t ms)
{
    media::AVFramePtr frame = media::makeFrame();
    frame->pts = ms;
    return frame;
}

std::vector<int64_t> marks(const std::vector<media::AVFramePtr> &frames)
{
    std::vector<int64_t> out;
    for (const auto &frame : frames)
        out.push_back(frame->pts);
    return out;
}

} // namespace

TEST(JobSoundGate, SoundWaitsForThePictureOfItsMomentAndKeepsItsOrder)
{
    JobSoundGate gate;
    EXPECT_NE(gate.hold(sound(0), 10.0, 0.0), nullptr) << "closed: the sound passes at once";

    gate.open();
    // This clock only measures waiting and is separate from the time stamps, which start near 10
    // s.
    double now = 100.0;
    for (int64_t ms : {10000, 10021, 10042, 10064})
        EXPECT_EQ(gate.hold(sound(ms), ms / 1000.0, now), nullptr) << "no picture out yet";
    EXPECT_TRUE(gate.release(now).empty());

    gate.pictureShown(9.990, 1.0 / 30); // shows until 10.0233
    EXPECT_EQ(marks(gate.release(now += 0.01)), (std::vector<int64_t>{10000, 10021}));
    gate.pictureShown(10.023, 1.0 / 30); // until 10.0567
    EXPECT_EQ(marks(gate.release(now += 0.01)), (std::vector<int64_t>{10042}));
    // 10.042 lies before the end of that picture and 10.064 after it, so one frame stays.
    EXPECT_EQ(gate.held(), 1);

    // Sound from before the last picture goes at once; behind a waiting frame it waits its turn.
    EXPECT_EQ(gate.hold(sound(10001), 10.001, now), nullptr);
    // Lasts until about 10.133, past both waiting frames; 10064 still leaves first because it was
    // held first.
    gate.pictureShown(10.1, 1.0 / 30);
    EXPECT_EQ(marks(gate.release(now)), (std::vector<int64_t>{10064, 10001}));
    EXPECT_NE(gate.hold(sound(10050), 10.05, now), nullptr);

    // Closing hands back what waited.
    EXPECT_EQ(gate.hold(sound(10200), 10.2, now), nullptr);
    EXPECT_EQ(marks(gate.close()), (std::vector<int64_t>{10200}));
    EXPECT_NE(gate.hold(sound(10300), 10.3, now), nullptr);
}

TEST(JobSoundGate, SoundIsNeverHeldLongOrForPicturesOfAnotherTimeLine)
{
    struct Case {
        const char *what;
        double soundPts;
        bool pictureOut;
        double waited;
        bool goes;
    };
    // The picture ends at 10.1, so sound at 10.5 is 0.4 s ahead and has to wait.
    const Case cases[] = {
        {"pictures that stopped: it goes after the longest hold", 10.5, true, JobSoundGate::kMaxHoldSeconds, true},
        {"just under the longest hold it waits", 10.5, true, JobSoundGate::kMaxHoldSeconds - 0.01, false},
        {"no picture at all: the longest hold too", 10.5, false, JobSoundGate::kMaxHoldSeconds, true},
        {"far ahead of the pictures: another time line", 10.1 + JobSoundGate::kOtherTimeLineSeconds + 0.5, true, 0.0,
         true},
        {"without a time stamp it goes at once", NAN, true, 0.0, true},
    };
    for (const Case &c : cases) {
        JobSoundGate gate;
        gate.open();
        if (c.pictureOut)
            gate.pictureShown(10.0, 0.1);
        const bool now = gate.hold(sound(1), std::isnan(c.soundPts) ? std::nullopt : std::optional<double>(c.soundPts),
                                   50.0) != nullptr;
        // Only a frame that was kept is asked for again, the given wait after its hold at 50.0.
        const bool later = !now && gate.release(50.0 + c.waited).size() == 1;
        EXPECT_EQ(now || later, c.goes) << c.what;
    }
}
