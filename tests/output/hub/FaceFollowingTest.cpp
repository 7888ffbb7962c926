// Face following through the real hub: a 1280 x 720 camera picture with the test photo's face at
// 0.08 or at 0.05 of the width gliding between 0.1 and 0.9 of the width; a crop (2x) centred on
// each face the hub reports is followed as the crop and zoom overlay follows it (CropFollower, on
// the pictures' time stamps), and the face must stay near the middle of what the hub hands on,
// except where the crop is held at the picture's edge, while no picture's crop moves more than
// 2 % of the output's width from the one before. How far off the middle the face may be follows
// from when the faces the crop aims at were in the picture (the face's path tells), not from when
// their reports came.
// Two seconds without a face are reported and logged once.

#include "output/hub/CropFollower.h"
#include "output/hub/MediaOutputService.h"

#include "support/FaceScenes.h"
#include "support/HubRig.h"
#include "support/LogFile.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <QTest>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <mutex>

using namespace pravelo::output;
using pravelo::test::HubRig;

namespace {

// The crop following the reported faces, moved on at each picture the hub shows: what the
// overlay's timer does, on the pictures' own clock.
struct FollowedCrop {
    std::mutex mutex;
    CropFollower follower; // guarded by mutex
    double shownPts = 0.0; // guarded by mutex: the newest picture's time stamp
    bool placed = false;   // guarded by mutex
};

// Keeps a copy of every sixth picture the hub hands on, with the crop it was cut from, and the
// crop of every picture with its time stamp; then moves the followed crop on for the next one.
class SamplingPane : public MediaOutputServiceDelegate {
public:
    struct Sample {
        pravelo::test::FrameWithBufferPtr frame;
        QRectF crop;
        double pts;
    };
    explicit SamplingPane(FollowedCrop &followed) : followed_(followed) {}
    void outputVideoFrame(MediaOutputService &hub, const std::shared_ptr<pravelo::media::QVFFFrameItem> &item) override
    {
        if (!item || !item->frame())
            return;
        const QRectF crop = hub.cropRect(); // the one this picture was cut from (only this thread sets it)
        {
            std::lock_guard lock(mutex);
            if (seen % 6 == 0)
                samples.push_back(
                    {pravelo::test::FrameWithBufferPtr(pravelo::media::referenceOrCopy(item->frame())), crop, item->pts()});
        }
        ++seen;
        std::lock_guard lock(followed_.mutex);
        followed_.shownPts = item->pts();
        if (!followed_.placed)
            return;
        const QRectF next = followed_.follower.advance(item->pts());
        hub.setCropRect(next);
        std::lock_guard keep(mutex);
        followedCrops.emplace_back(item->pts(), next);
    }
    std::mutex mutex;
    std::vector<Sample> samples;                      // guarded by mutex
    // The crop the follower gave at each picture's time stamp, for the next picture.
    std::vector<std::pair<double, QRectF>> followedCrops; // guarded by mutex
    std::atomic<int> seen{0};

private:
    FollowedCrop &followed_;
};

// The face in a picture the hub handed on: up to one sweep of the search.
QRectF faceIn(const AVFrame *frame)
{
    FaceTrackingSearch search;
    QRectF face;
    for (int i = 0; i < 14 && face.isEmpty(); ++i)
        face = search.analyse(frame);
    return face;
}

} // namespace

class MovingFace : public ::testing::TestWithParam<double> {};

TEST_P(MovingFace, StaysInTheMiddleOfTheOutput)
{
    constexpr int kWidth = 1280, kHeight = 720;
    constexpr double kPeriod = 8.0; // the face goes there and back in kPeriod s
    const double kPart = GetParam();
    const pravelo::test::Photo &photo = pravelo::test::astronaut();
    ASSERT_FALSE(photo.face.isEmpty());
    // The photo's head scaled so that its face is kPart of the width; the face's centre glides
    // 0.1 -> 0.9 -> 0.1 of the width.
    const double k = kPart * kWidth / photo.face.width();
    FollowedCrop followed;
    followed.follower = CropFollower(kWidth);
    const double side = std::min(2.2 * photo.face.width(), double(photo.bgr.rows));
    const QPointF fc = photo.face.center();
    const int rx = int(std::clamp(fc.x() - side / 2, 0.0, photo.bgr.cols - side));
    const int ry = int(std::clamp(fc.y() - side / 2, 0.0, photo.bgr.rows - side));
    const int scaledSide = int(std::lround(side * k));
    const double faceX = (fc.x() - rx) * k, faceY = (fc.y() - ry) * k; // in the scaled head
    constexpr double kFaceSpeed = 0.8 / (kPeriod / 2); // parts of the width a second
    // The latest time stamp, around `near` or before, of a picture with the face's centre at `part`
    // of the width: the face's path inverted. A report can come a few pictures after the picture
    // its face was found in (or, as the hub hands a picture on after offering it for analysis, one
    // before), and the detector's box is a few pixels off the face's centre.
    const auto seenAt = [&](double part, double near) {
        constexpr double kSlack = 0.2;
        const double along = std::clamp(part, 0.1, 0.9);
        const double there = (along - 0.1) / kFaceSpeed;               // on the way right
        const double back = kPeriod / 2 + (0.9 - along) / kFaceSpeed; // and back
        std::optional<double> latest;
        for (double period = std::floor(near / kPeriod) * kPeriod; period >= 0.0 && !latest; period -= kPeriod)
            for (const double at : {period + there, period + back})
                if (at <= near + kSlack)
                    latest = std::max(latest.value_or(0.0), at);
        return latest.value_or(0.0);
    };
    char graph[1024];
    std::snprintf(graph, sizeof graph,
                  "color=c=gray:size=%dx%d:rate=30[bg];movie=%s,crop=%d:%d:%d:%d,scale=%d:%d[fg];"
                  "[bg][fg]overlay=x='%f-%f*abs(mod(2*t/%f,2)-1)-%f':y=%f",
                  kWidth, kHeight, PRAVELO_TEST_ASTRONAUT, int(side), int(side), rx, ry, scaledSide, scaledSide,
                  0.9 * kWidth, 0.8 * kWidth, kPeriod, faceX, kHeight / 2.0 - faceY);
    // Declared before the rig: the hub's pictures reach them until the rig is gone.
    std::mutex mutex;
    double leftmost = 1.0, rightmost = 0.0; // face centres reported, parts of the width
    std::vector<double> reportedAt;         // the newest shown picture's time stamp at each report
    std::vector<double> seenAtReport;       // the time stamp of the picture each report's face was in
    HubRig rig(graph, nullptr, kWidth, kHeight);
    auto pane = std::make_shared<SamplingPane>(followed);
    rig.hub->setDelegate(pane);

    rig.hub->setFaceDetectionBlk([&](double x, double y, double w, double h, double sw, double sh) {
        {
            std::lock_guard lock(mutex);
            leftmost = std::min(leftmost, (x + w / 2) / sw);
            rightmost = std::max(rightmost, (x + w / 2) / sw);
        }
        const QRectF window =
            QVFaceDetectionHelper::drawFaceRectangle(int(x), int(y), int(w), int(h), sw / 2, sh / 2, sw, sh);
        std::scoped_lock lock(followed.mutex, mutex);
        reportedAt.push_back(followed.shownPts);
        seenAtReport.push_back(seenAt((x + w / 2) / sw, followed.shownPts));
        if (!followed.placed)
            followed.follower.place(QRectF(320, 180, 640, 360), followed.shownPts);
        followed.placed = true;
        followed.follower.setTarget(window, followed.shownPts);
    });
    rig.hub->setCropRect(QRectF(320, 180, 640, 360));
    rig.hub->setZoom(true);
    rig.hub->setIsTracking(true);
    const auto sampled = [&] {
        std::lock_guard lock(pane->mutex);
        return pane->samples.size();
    };
    // The face moves with the pictures' time, so what the wait needs is a number of pictures: on a
    // busy machine the camera's encoder may deliver them far slower than 30 a second. The wait
    // goes on while pictures keep coming, up to two whole glides' worth; it ends early only when
    // none comes for the usual limit.
    const auto glidedThereAndBack = [&] {
        std::lock_guard lock(mutex);
        return leftmost < 0.13 && rightmost > 0.87 && sampled() >= 24;
    };
    const int pictureBudget = int(2 * kPeriod * 30);
    while (!glidedThereAndBack() && pane->seen.load() < pictureBudget) {
        const int before = pane->seen.load();
        if (!QTest::qWaitFor([&] { return glidedThereAndBack() || pane->seen.load() >= pictureBudget; },
                             pravelo::test::kWaitLimitMs) &&
            pane->seen.load() == before)
            break;
    }
    const auto seenRange = [&] {
        std::lock_guard lock(mutex);
        return std::pair(leftmost, rightmost);
    };
    ASSERT_TRUE(glidedThereAndBack()) << seenRange().first << " - " << seenRange().second << ", " << sampled()
                                      << " samples of " << pane->seen.load() << " pictures";
    rig.hub->setIsTracking(false);
    rig.hub->setDelegate(std::weak_ptr<MediaOutputServiceDelegate>());

    std::vector<SamplingPane::Sample> samples;
    std::vector<std::pair<double, QRectF>> crops;
    {
        std::lock_guard lock(pane->mutex);
        samples = std::move(pane->samples);
        crops = std::move(pane->followedCrops);
    }
    // Each picture's crop against the one before, per 1/30 s of time stamps between them (pictures
    // the hub let go on a busy machine leave a longer stretch, and the picture after them shows
    // that much later a moment), as a part of the picture's width.
    double largestStep = 0.0;
    for (size_t i = 1; i < crops.size(); ++i) {
        const auto &[ptsBefore, before] = crops[i - 1];
        const auto &[pts, crop] = crops[i];
        const double frames = std::max(1.0, std::round((pts - ptsBefore) * 30));
        const double step = std::max(std::abs(crop.x() - before.x()), std::abs(crop.y() - before.y()));
        largestStep = std::max(largestStep, step / kWidth / frames);
    }
    EXPECT_LT(largestStep, 0.02);
    // The crop trails the face by its path (kFaceSpeed, twice that in the 2x output) over the time
    // since the face was where the crop aims, plus the follower's reach time and a picture. The
    // face it aims at was in the picture of the report before the last one or later. On a quiet
    // machine that is well under 0.75 s; a starved machine (or ThreadSanitizer) spaces the
    // analyses further apart.
    // A stretch longer than usual between the pictures of two reports (the face lost for some analyses, or on
    // a busy machine a stretch of pictures the hub let go to catch up, 0.6 s at once) leaves the
    // crop that much of the face's path behind when the report after it comes, and the crop closes
    // that gap only at its top speed less the face's: that is added for as long as it lasts.
    std::vector<double> reports, seen;
    {
        std::lock_guard lock(mutex);
        reports = reportedAt;
        seen = seenAtReport;
    }
    const auto catchingUp = [&](double pts) {
        const double gaining = (CropFollower::kMaxSpeed - kFaceSpeed) / kFaceSpeed;
        const double usual = std::chrono::duration<double>(FaceTrackingSearch::kAnalysisInterval).count();
        double behind = 0.0;
        for (size_t i = 1; i < reports.size() && reports[i] <= pts; ++i)
            behind = std::max(behind, seen[i] - seen[i - 1] - usual - (pts - reports[i]) * gaining);
        return behind;
    };
    const auto trailAt = [&](double pts) -> std::optional<double> {
        // The crop starts in the middle: its first move, up to half the width at its speed cap,
        // takes up to a second after the first report.
        const auto after = std::upper_bound(reports.begin(), reports.end(), pts);
        if (after - reports.begin() < 2 || pts < reports.front() + 1.0)
            return std::nullopt;
        const double sinceSeen = pts - seen[size_t(after - reports.begin()) - 2];
        constexpr double kReachAndPictureSeconds = CropFollower::kReachSeconds + 0.1;
        return (std::max(0.75, sinceSeen + kReachAndPictureSeconds) + catchingUp(pts)) * kFaceSpeed * 2;
    };
    int centred = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        const auto &[frame, crop, pts] = samples[i];
        const std::optional<double> trail = trailAt(pts);
        if (!trail)
            continue;
        const double trailPart = *trail;
        ASSERT_EQ(frame->width, kWidth);
        const QRectF face = faceIn(frame.get());
        if (face.isEmpty() && trailPart >= 0.5)
            continue; // analyses so far apart that the face may have left the output meanwhile
        ASSERT_FALSE(face.isEmpty()) << "sample " << i << ", crop at " << crop.x();
        const double x = face.center().x() / kWidth;
        // At or coming to the picture's edge (a face near it is off the middle there).
        constexpr double kEdge = 0.05 * kWidth;
        if (crop.x() < kEdge) { // the face is left of the middle
            EXPECT_LT(x, 0.5 + trailPart) << "sample " << i;
        } else if (crop.x() > kWidth / 2.0 - kEdge) {
            EXPECT_GT(x, 0.5 - trailPart) << "sample " << i;
        } else {
            EXPECT_GE(x, 0.5 - trailPart) << "sample " << i << ", crop at " << crop.x() << ", trail " << trailPart;
            EXPECT_LE(x, 0.5 + trailPart) << "sample " << i << ", crop at " << crop.x() << ", trail " << trailPart;
            ++centred;
        }
    }
    EXPECT_GT(centred, 4);
}

INSTANTIATE_TEST_SUITE_P(FaceFollowing, MovingFace, ::testing::Values(0.08, 0.05),
                         [](const auto &info) { return info.param > 0.06 ? "Width8pc" : "Width5pc"; });

TEST(FaceFollowing, TwoSecondsWithoutAFaceAreReportedAndLoggedOnce)
{
    pravelo::test::LogFile log;
    HubRig rig; // FFmpeg's test pattern: no face anywhere
    std::mutex mutex;
    std::vector<bool> reports;
    rig.hub->setFaceMissingBlk([&](bool missing) {
        std::lock_guard lock(mutex);
        reports.push_back(missing);
    });
    const auto seen = [&] {
        std::lock_guard lock(mutex);
        return reports;
    };
    rig.hub->setZoom(true);
    rig.hub->setIsTracking(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !seen().empty(); }, pravelo::test::kWaitLimitMs));
    EXPECT_EQ(seen(), std::vector<bool>{true});
    // More analyses without a face say nothing more; switching tracking off ends the stretch.
    const int frames = rig.encoded.load();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.encoded.load() > frames + 30; }, pravelo::test::kWaitLimitMs));
    rig.hub->setIsTracking(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen().size() == 2; }, pravelo::test::kWaitLimitMs));
    EXPECT_EQ(seen(), (std::vector<bool>{true, false}));
    EXPECT_EQ(log.count("face tracking has found no face for 2 s"), 1);
}
