// Face tracking's search on pictures made from the two test photos: faces from 0.05 to 0.2 of
// the picture's width at several places of 720p and 1080p pictures are found within one sweep
// and then held by the window around them; the tiles cover the picture; and the pacing and the
// report of a stretch without a face follow the clock they are given.

#include "output/hub/FaceTrackingSearch.h"

#include "support/FaceScenes.h"

#include <gtest/gtest.h>

using namespace pravelo::test;


TEST(FaceTrackingSearch, FindsFacesFromAFifthDownToAOneTwentiethOfTheWidth)
{
    ASSERT_FALSE(astronaut().face.isEmpty());
    ASSERT_FALSE(messi().face.isEmpty());
    struct Case {
        const Photo &photo;
        int width, height;
        double part, cx, cy;
    };
    const Photo &a = astronaut();
    const Photo &m = messi();
    const Case cases[] = {
        {a, 1280, 720, 0.05, 0.5, 0.5},   {a, 1280, 720, 0.05, 0.08, 0.15}, {a, 1280, 720, 0.05, 0.62, 0.85},
        {a, 1280, 720, 0.08, 0.3, 0.4},   {a, 1280, 720, 0.12, 0.85, 0.3},  {a, 1280, 720, 0.2, 0.5, 0.5},
        {a, 1920, 1080, 0.05, 0.93, 0.9}, {a, 1920, 1080, 0.05, 0.4, 0.3},  {a, 1920, 1080, 0.08, 0.7, 0.6},
        {a, 1920, 1080, 0.12, 0.2, 0.7},  {a, 1920, 1080, 0.2, 0.75, 0.45}, {m, 1280, 720, 0.05, 0.7, 0.35},
        {m, 1280, 720, 0.12, 0.25, 0.6},  {m, 1920, 1080, 0.08, 0.5, 0.5},  {m, 1920, 1080, 0.2, 0.15, 0.5},
    };
    for (const Case &c : cases) {
        const Scene s = scene(c.photo, c.width, c.height, c.part, c.cx, c.cy);
        ASSERT_TRUE(s.frame);
        const std::string name = std::to_string(c.width) + " face " + std::to_string(c.part) + " at (" +
                                 std::to_string(c.cx) + ", " + std::to_string(c.cy) + ")";
        // One sweep: the 120-pixel copy, then every tile with the copy between them.
        FaceTrackingSearch search;
        const size_t tiles = FaceTrackingSearch::tiles(c.width, c.height).size();
        const int sweep = static_cast<int>(tiles + tiles / (FaceTrackingSearch::kCoarseEvery - 1) + 1);
        QRectF found;
        for (int i = 0; i < sweep && found.isEmpty(); ++i)
            found = search.analyse(s.frame.get());
        EXPECT_FALSE(found.isEmpty()) << name;
        if (found.isEmpty())
            continue;
        const auto near = [&](const QRectF &face) {
            const QPointF d = face.center() - s.face.center();
            return std::hypot(d.x(), d.y()) < 0.5 * s.face.width() && face.width() > 0.5 * s.face.width() &&
                   face.width() < 2.0 * s.face.width();
        };
        EXPECT_TRUE(near(found)) << name << ": found at " << found.center().x() << "," << found.center().y() << " w "
                                 << found.width();
        // The window around it holds it in the next analyses.
        for (int i = 0; i < 2; ++i)
            EXPECT_TRUE(near(search.analyse(s.frame.get()))) << name << " again";
    }
}

TEST(FaceTrackingSearch, TilesCoverThePictureWithOverlapsWiderThanASmallFace)
{
    for (const QSize size : {QSize(1280, 720), QSize(1920, 1080), QSize(640, 480), QSize(720, 1280), QSize(200, 100)}) {
        const auto tiles = FaceTrackingSearch::tiles(size.width(), size.height());
        ASSERT_FALSE(tiles.empty());
        QRect covered;
        for (const QRect &t : tiles) {
            EXPECT_TRUE(QRect(QPoint(0, 0), size).contains(t)) << size.width();
            EXPECT_EQ(t.width(), t.height());
            // A face of 0.05 of the width fills at least a tenth of the network's input.
            EXPECT_GE(0.05 * size.width() / t.width(), 0.1 - 1e-9) << size.width();
            covered |= t;
        }
        EXPECT_EQ(covered, QRect(QPoint(0, 0), size));
        // Neighbours overlap by more than a face of 0.05 of the width.
        if (tiles.size() > 1 && tiles[1].y() == tiles[0].y()) {
            EXPECT_GT(tiles[0].right() - tiles[1].left(), 0.05 * size.width());
        }
    }
    EXPECT_TRUE(FaceTrackingSearch::tiles(0, 720).empty());

    // The window around a face stays inside; a face too large for one is left to the copy.
    const int side = int(FaceTrackingSearch::kWindowFaces * 40);
    EXPECT_EQ(FaceTrackingSearch::windowAround(QRectF(10, 10, 40, 40), QSize(1280, 720)), QRect(0, 0, side, side));
    EXPECT_EQ(FaceTrackingSearch::windowAround(QRectF(1270, 700, 10, 10), QSize(1280, 720)), QRect(1152, 592, 128, 128));
    EXPECT_TRUE(FaceTrackingSearch::windowAround(QRectF(100, 100, 300, 300), QSize(1280, 720)).isEmpty());
}

TEST(FaceTrackingSearch, AnalysesAtItsPaceAndReportsOneStretchWithoutAFace)
{
    using namespace std::chrono_literals;
    const Scene face = scene(astronaut(), 1280, 720, 0.2, 0.5, 0.5);
    const Scene none = scene(astronaut(), 1280, 720, 0.2, 3.0, 0.5); // the head outside the picture
    FaceTrackingSearch search;
    auto now = FaceTrackingSearch::Clock::time_point(10s);
    auto at = [&](const Scene &s) { return search.search(s.frame.get(), now); };

    auto first = at(face);
    EXPECT_TRUE(first.analysed);
    EXPECT_FALSE(first.face.isEmpty());
    now += FaceTrackingSearch::kAnalysisInterval - 1ms;
    EXPECT_FALSE(at(face).analysed);

    // No face: one report once two seconds have passed since the last face, then silence.
    int missingReports = 0;
    for (int i = 0; i < 30; ++i) {
        now += FaceTrackingSearch::kAnalysisInterval;
        const auto outcome = at(none);
        ASSERT_TRUE(outcome.analysed);
        if (outcome.missing) {
            EXPECT_TRUE(*outcome.missing);
            EXPECT_GE(now - FaceTrackingSearch::Clock::time_point(10s), FaceTrackingSearch::kMissingAfter);
            ++missingReports;
        }
    }
    EXPECT_EQ(missingReports, 1);
    // The face back: the stretch ends, once.
    std::optional<bool> ended;
    for (int i = 0; i < 20 && !ended; ++i) {
        now += FaceTrackingSearch::kAnalysisInterval;
        ended = at(face).missing;
    }
    EXPECT_EQ(ended, false);
    now += FaceTrackingSearch::kAnalysisInterval;
    EXPECT_FALSE(at(face).missing);
    EXPECT_FALSE(search.reset());
}

// A face of 0.05 of the width crossing a 720p picture at 0.2 of the width a second (as fast as
// the face-following test's), analysed from 7.5 down to 2 times a second (a step of 0.1 of the
// width between analyses): once found, it is found again in at least nine analyses of ten.
TEST(FaceTrackingSearch, HoldsASmallMovingFaceWhenAnalysesComeRarely)
{
    constexpr double kSpeed = 0.2; // parts of the width a second
    for (const double perSecond : {7.5, 4.0, 2.0}) {
        SCOPED_TRACE(perSecond);
        FaceTrackingSearch search;
        int analyses = 0, found = 0;
        double cx = 0.1, direction = 1.0;
        bool seen = false;
        for (int i = 0; i < 40; ++i) {
            const Scene s = scene(astronaut(), 1280, 720, 0.05, cx, 0.45 + 0.1 * cx);
            const QRectF face = search.analyse(s.frame.get());
            // Counted from the first find: the sweep that finds it first is another test's.
            seen = seen || !face.isEmpty();
            if (seen) {
                ++analyses;
                const QPointF d = face.center() - s.face.center();
                found += !face.isEmpty() && std::hypot(d.x(), d.y()) < 0.5 * s.face.width() ? 1 : 0;
            }
            // There and back between 0.1 and 0.9 of the width.
            cx += direction * kSpeed / perSecond;
            if (cx > 0.9 || cx < 0.1) {
                cx = cx > 0.9 ? 1.8 - cx : 0.2 - cx;
                direction = -direction;
            }
        }
        ASSERT_GT(analyses, 25);
        EXPECT_GE(found, analyses * 9 / 10) << found << " of " << analyses;
    }
}

// The same face in pictures with time stamps, analysed every fourth picture, but with a stretch of
// 24 pictures (0.8 s, the face going 0.16 of the width) let go after every fifth analysis, as the
// hub does on a busy machine to catch up: the window goes where the face's pace on the time
// stamps puts it, so the face is still found after each stretch.
TEST(FaceTrackingSearch, HoldsASmallMovingFaceAcrossStretchesOfPicturesLetGo)
{
    constexpr double kSpeed = 0.2; // parts of the width a second
    FaceTrackingSearch search;
    int analyses = 0, found = 0, afterStretch = 0, foundAfterStretch = 0;
    bool seen = false;
    int64_t picture = 0;
    for (int i = 0; i < 40; ++i) {
        const bool stretch = i % 5 == 0 && i > 0;
        picture += stretch ? 24 : 4;
        const double t = picture / 30.0;
        // There and back between 0.1 and 0.9 of the width.
        const double phase = std::fmod(t * kSpeed, 1.6);
        const double cx = phase < 0.8 ? 0.1 + phase : 1.7 - phase;
        const Scene s = scene(astronaut(), 1280, 720, 0.05, cx, 0.45);
        s.frame->pts = picture;
        const QRectF face = search.analyse(s.frame.get());
        seen = seen || !face.isEmpty();
        if (!seen)
            continue;
        const QPointF d = face.center() - s.face.center();
        const bool there = !face.isEmpty() && std::hypot(d.x(), d.y()) < 0.5 * s.face.width();
        ++analyses;
        found += there ? 1 : 0;
        afterStretch += stretch ? 1 : 0;
        foundAfterStretch += stretch && there ? 1 : 0;
    }
    ASSERT_GT(afterStretch, 5);
    EXPECT_EQ(foundAfterStretch, afterStretch);
    EXPECT_GE(found, analyses * 9 / 10) << found << " of " << analyses;
}
