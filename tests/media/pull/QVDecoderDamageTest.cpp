// The pull decoder on a damaged camera stream: FFmpeg's noise filter flipping bytes of the video
// bitstream, or a link that loses every hundredth datagram. Sound keeps flowing whole, pictures
// stop at most until the next key frame, and a clean stream passes untouched. Figures are counted
// on the stream's own time stamps, never on the wall clock.

#include "support/DamagedStreamRun.h"

#include <gtest/gtest.h>

#include <ostream>

using pravelo::test::DamageCase;
using pravelo::test::DamageFigures;

namespace {

// A few seconds of stream: long enough for several key frames (one a second).
constexpr double kStreamSeconds = 4.0;
constexpr double kKeyFrameIntervalMs = 1000.0;

struct Expectation {
    DamageCase damage;
    double minSoundShare;
    double minPictureShare;
    bool damageReported; // at least one poor grading on the quality callable
};

std::ostream &operator<<(std::ostream &out, const Expectation &e) { return out << e.damage.name; }

class DamagedStream : public ::testing::TestWithParam<Expectation> {};

} // namespace

TEST_P(DamagedStream, SoundStaysWholeAndPicturesStopAtMostUntilTheNextKeyFrame)
{
    const Expectation &e = GetParam();
    const DamageFigures f = pravelo::test::runDamagedStream(e.damage, kStreamSeconds);
    ASSERT_TRUE(f.opened) << f.senderLogs;
    SCOPED_TRACE(::testing::Message() << e.damage.name << ": span " << f.spanMs << " ms, sound " << f.soundFrames
                                      << "/" << f.soundExpected << ", pictures " << f.pictures << "/"
                                      << f.picturesExpected << ", longest stall " << f.longestStallMs
                                      << " ms, damage reports " << f.damageReports);
    EXPECT_GE(f.spanMs, kStreamSeconds * 1000 - 400);
    if (e.damage.dropEvery > 0) {
        EXPECT_GT(f.datagramsLost, 0u) << "the link lost nothing";
    }
    EXPECT_EQ(f.states, std::vector<int>({QVConnectStateConnected, QVConnectStateDisconnected}))
        << "the stream stays connected until the owner stops it";
    EXPECT_GE(f.soundShare(), e.minSoundShare);
    EXPECT_GE(f.pictureShare(), e.minPictureShare);
    EXPECT_LT(f.longestStallMs, 2 * kKeyFrameIntervalMs);
    if (e.damageReported) {
        // Once per burst, never per damaged packet (this burst lasts the whole run).
        EXPECT_GE(f.damageReports, 1);
        EXPECT_LE(f.damageReports, 2);
    } else {
        EXPECT_EQ(f.damageReports, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(QVDecoder, DamagedStream,
                         ::testing::Values(Expectation{{"clean", "", 0}, 0.98, 0.97, false},
                                           Expectation{{"noise1000", "noise=amount=1000", 0}, 0.95, 0.5, true},
                                           Expectation{{"loss1pc", "", 100, 2000}, 0.98, 0.9, false}),
                         [](const auto &info) { return info.param.damage.name; });
