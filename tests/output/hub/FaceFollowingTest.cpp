// Face following through the real hub: a 1280 x 720 camera picture with the test photo's face at
// 0.08 or at 0.05 of the width gliding between 0.1 and 0.9 of the width; the crop (2x) is centred on each
// face the hub reports, and the face must stay near the middle of what the hub hands on, except
// where the crop is held at the picture's edge.
// Two seconds without a face are reported and logged once.

#include "output/hub/MediaOutputService.h"

#include "support/FaceScenes.h"
#include "support/HubRig.h"
#include "support/LogFile.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <QTest>

#include <mutex>

using namespace pravelo::output;
using hubtest::HubRig;

namespace {

// Keeps a copy of every sixth picture the hub hands on, with the crop it was cut from.
class SamplingPane : public MediaOutputServiceDelegate {
public:
    struct Sample {
        facetest::FrameWithBufferPtr frame;
        QRectF crop;
    };
    void outputVideoFrame(MediaOutputService &hub, const std::shared_ptr<pravelo::media::QVFFFrameItem> &item) override
    {
        if (!item || !item->frame() || seen++ % 6 != 0)
            return;
        std::lock_guard lock(mutex);
        samples.push_back({facetest::FrameWithBufferPtr(pravelo::media::referenceOrCopy(item->frame())), hub.cropRect()});
    }
    std::mutex mutex;
    std::vector<Sample> samples; // guarded by mutex
    std::atomic<int> seen{0};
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
    const facetest::Photo &photo = facetest::astronaut();
    ASSERT_FALSE(photo.face.isEmpty());
    // The photo's head scaled so that its face is kPart of the width; the face's centre glides
    // 0.1 -> 0.9 -> 0.1 of the width.
    const double k = kPart * kWidth / photo.face.width();
    const double side = std::min(2.2 * photo.face.width(), double(photo.bgr.rows));
    const QPointF fc = photo.face.center();
    const int rx = int(std::clamp(fc.x() - side / 2, 0.0, photo.bgr.cols - side));
    const int ry = int(std::clamp(fc.y() - side / 2, 0.0, photo.bgr.rows - side));
    const int scaledSide = int(std::lround(side * k));
    const double faceX = (fc.x() - rx) * k, faceY = (fc.y() - ry) * k; // in the scaled head
    char graph[1024];
    std::snprintf(graph, sizeof graph,
                  "color=c=gray:size=%dx%d:rate=30[bg];movie=%s,crop=%d:%d:%d:%d,scale=%d:%d[fg];"
                  "[bg][fg]overlay=x='%f-%f*abs(mod(2*t/%f,2)-1)-%f':y=%f",
                  kWidth, kHeight, PRAVELO_TEST_ASTRONAUT, int(side), int(side), rx, ry, scaledSide, scaledSide,
                  0.9 * kWidth, 0.8 * kWidth, kPeriod, faceX, kHeight / 2.0 - faceY);
    // Declared before the rig: the hub's face reports write them until the rig is gone.
    std::mutex mutex;
    double leftmost = 1.0, rightmost = 0.0; // face centres reported, parts of the width
    HubRig rig(graph, nullptr, kWidth, kHeight);
    auto pane = std::make_shared<SamplingPane>();
    rig.hub->setDelegate(pane);

    // The hub itself, not the rig's pointer to it: the rig's teardown clears that pointer while a
    // last report may still be under way on the media thread.
    MediaOutputService *hub = rig.hub.get();
    hub->setFaceDetectionBlk([&mutex, &leftmost, &rightmost, hub](double x, double y, double w, double h, double sw,
                                                                  double sh) {
        {
            std::lock_guard lock(mutex);
            leftmost = std::min(leftmost, (x + w / 2) / sw);
            rightmost = std::max(rightmost, (x + w / 2) / sw);
        }
        hub->setCropRect(
            QVFaceDetectionHelper::drawFaceRectangle(int(x), int(y), int(w), int(h), sw / 2, sh / 2, sw, sh));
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
        return leftmost < 0.13 && rightmost > 0.87 && sampled() >= 16;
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
    {
        std::lock_guard lock(pane->mutex);
        samples = std::move(pane->samples);
    }
    int centred = 0;
    // The first samples come before the first face was found.
    for (size_t i = 3; i < samples.size(); ++i) {
        const auto &[frame, crop] = samples[i];
        ASSERT_EQ(frame->width, kWidth);
        const QRectF face = faceIn(frame.get());
        ASSERT_FALSE(face.isEmpty()) << "sample " << i << ", crop at " << crop.x();
        const double x = face.center().x() / kWidth;
        if (crop.x() < 1.0) { // held at the left edge: the face is left of the middle
            EXPECT_LT(x, 0.65) << "sample " << i;
        } else if (crop.x() > kWidth / 2.0 - 1.0) {
            EXPECT_GT(x, 0.35) << "sample " << i;
        } else {
            EXPECT_GE(x, 0.35) << "sample " << i << ", crop at " << crop.x();
            EXPECT_LE(x, 0.65) << "sample " << i << ", crop at " << crop.x();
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
