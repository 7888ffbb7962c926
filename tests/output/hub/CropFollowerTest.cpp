// The crop's approach to face following's zoom window, sampled at the time stamps of 30 fps
// pictures: a table of moves (across, down, diagonal, toward the corner, one too long for the
// reach time), a target that moves on with every analysis and then stops, a new target halfway,
// the same face told again a little off, and a clock that stands still or goes back. Every step
// between two pictures stays under 2 % of the picture's width (the output's), and a move in
// reach is there within half a second.

#include "output/hub/CropFollower.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using pravelo::output::CropFollower;

namespace {

constexpr double kFrame = 1.0 / 30;
constexpr double kStart = 12.0; // the first picture's time stamp, seconds
constexpr double kWidth = 1280; // the picture's

// The largest change of the crop between two pictures, as a part of the picture's width.
double stepPart(const QRectF &a, const QRectF &b)
{
    const double d = std::max({std::abs(b.x() - a.x()), std::abs(b.y() - a.y()), std::abs(b.right() - a.right()),
                               std::abs(b.bottom() - a.bottom())});
    return d / kWidth;
}

// The crop at each picture from `first` to `last` (picture numbers from kStart).
std::vector<QRectF> samples(CropFollower &follower, int first, int last)
{
    std::vector<QRectF> out;
    for (int k = first; k <= last; ++k)
        out.push_back(follower.advance(kStart + k * kFrame));
    return out;
}

// The first sample at the target, or -1.
int reachedAt(const std::vector<QRectF> &crops, const QRectF &target)
{
    const auto at = std::find(crops.begin(), crops.end(), target);
    return at == crops.end() ? -1 : int(at - crops.begin());
}

double largestStep(const QRectF &from, const std::vector<QRectF> &crops)
{
    double largest = 0.0;
    QRectF before = from;
    for (const QRectF &crop : crops) {
        largest = std::max(largest, stepPart(before, crop));
        before = crop;
    }
    return largest;
}

} // namespace

TEST(CropFollower, MovesInReachArriveWithinHalfASecondInSmallSteps)
{
    const QRectF half(320, 180, 640, 360); // a 2x zoom of 1280 x 720
    struct Case {
        const char *name;
        QRectF to;
        int reachedBy; // pictures after the target was set
    };
    const int inReach = int(std::ceil(CropFollower::kReachSeconds / kFrame));
    const Case cases[] = {
        {"30 px across", half.translated(30, 0), inReach},
        {"60 px back", half.translated(-60, 0), inReach},
        {"150 px across", half.translated(150, 0), inReach},
        {"80 px down", half.translated(0, 80), inReach},
        {"150 px diagonally", half.translated(-150, 150), inReach},
        // Out of reach at the speed limit, half the picture's width a second.
        {"near the picture's corner", QRectF(600, 340, 640, 360), int(std::ceil(280 / (0.5 * kWidth) / kFrame))},
        {"200 px across", half.translated(200, 0), int(std::ceil(200 / (0.5 * kWidth) / kFrame))},
        {"400 px across", half.translated(-400, 0), int(std::ceil(400 / (0.5 * kWidth) / kFrame))},
    };
    for (const Case &c : cases) {
        CropFollower follower(kWidth);
        follower.place(half, kStart);
        follower.setTarget(c.to, kStart);
        const std::vector<QRectF> crops = samples(follower, 1, 60);
        EXPECT_LE(reachedAt(crops, c.to) + 1, c.reachedBy) << c.name;
        EXPECT_GT(reachedAt(crops, c.to) + 1, 1) << c.name << ": a glide, not a jump";
        EXPECT_LT(largestStep(half, crops), 0.02) << c.name;
        EXPECT_TRUE(follower.atTarget()) << c.name;
    }
    EXPECT_LE(inReach, 15); // half a second of pictures
}

TEST(CropFollower, AFaceThatMovesOnIsFollowedAndReachedHalfASecondAfterItStops)
{
    // Reports every fourth picture (an analysis every 130 ms) of a face crossing a fifth of the
    // width a second for two seconds: the crop's window follows the face's centre.
    CropFollower follower(kWidth);
    const QRectF start(0, 180, 640, 360);
    follower.place(start, kStart);
    std::vector<QRectF> crops;
    QRectF target = start;
    const int moving = 60;
    for (int k = 1; k <= moving + 30; ++k) {
        const double t = kStart + k * kFrame;
        if (k % 4 == 0 && k <= moving) {
            target = start.translated(0.2 * kWidth * k * kFrame, 0);
            follower.setTarget(target, t);
        }
        crops.push_back(follower.advance(t));
        if (k <= moving) { // never more than the reach time's worth of the face's path behind
            EXPECT_LE(target.x() - crops.back().x(), 0.2 * kWidth * (CropFollower::kReachSeconds + 4 * kFrame))
                << "picture " << k;
        }
    }
    EXPECT_LT(largestStep(start, crops), 0.02);
    // The last report came at picture `moving`: there within half a second.
    const int reached = reachedAt(crops, target);
    ASSERT_GE(reached, 0);
    EXPECT_LE(reached + 1 - moving, 15);
}

TEST(CropFollower, ANewTargetHalfwayBendsThePathWithoutAJump)
{
    CropFollower follower(kWidth);
    const QRectF start(320, 180, 640, 360);
    follower.place(start, kStart);
    follower.setTarget(start.translated(150, 0), kStart);
    std::vector<QRectF> crops = samples(follower, 1, 5);
    const QRectF back = start.translated(-60, 30);
    follower.setTarget(back, kStart + 5 * kFrame);
    const std::vector<QRectF> after = samples(follower, 6, 30);
    EXPECT_GT(crops.back().x(), start.x()); // it had gone right
    crops.insert(crops.end(), after.begin(), after.end());
    EXPECT_LT(largestStep(start, crops), 0.02);
    EXPECT_LE(reachedAt(crops, back) + 1 - 5, int(std::ceil(CropFollower::kReachSeconds / kFrame)));
}

TEST(CropFollower, TheSameFaceToldAgainDoesNotHoldTheCropBack)
{
    // After a move, reports every fourth picture of the face where it now stands, each a few
    // pixels off: the crop is there as soon as after the move alone.
    CropFollower follower(kWidth);
    const QRectF start(320, 180, 640, 360);
    const QRectF to = start.translated(150, 0);
    follower.place(start, kStart);
    follower.setTarget(to, kStart);
    std::vector<QRectF> crops;
    for (int k = 1; k <= 30; ++k) {
        if (k % 4 == 0)
            follower.setTarget(to.translated(k % 8 == 0 ? 3 : -3, 2), kStart + k * kFrame);
        crops.push_back(follower.advance(kStart + k * kFrame));
    }
    const int inReach = int(std::ceil(CropFollower::kReachSeconds / kFrame));
    EXPECT_LE(std::abs(crops[size_t(inReach - 1)].x() - to.x()), 0.01 * kWidth);
    EXPECT_LT(largestStep(start, crops), 0.02);
}

TEST(CropFollower, AClockThatStandsOrGoesBackMovesNothing)
{
    CropFollower follower(kWidth);
    const QRectF start(320, 180, 640, 360);
    follower.place(start, kStart);
    follower.setTarget(start.translated(90, 0), kStart);
    const QRectF first = follower.advance(kStart + kFrame);
    EXPECT_EQ(follower.advance(kStart + kFrame), first);
    EXPECT_EQ(follower.advance(kStart), first);
    // After a stall the crop goes on at no more than the speed limit, whatever the gap.
    const QRectF later = follower.advance(kStart + 0.1);
    EXPECT_LE(later.x() - first.x(), CropFollower::kMaxSpeed * kWidth * (0.1 - kFrame) + 1e-9);
    EXPECT_EQ(follower.advance(kStart + 10), start.translated(90, 0));
}
