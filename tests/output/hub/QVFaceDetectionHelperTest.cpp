// Face tracking's helper: the analysed size, the choice of the best face, the way back to source
// pixels and the centred crop, as tables; and a real detection on a photo with one face.

#include "output/hub/QVFaceDetectionHelper.h"

#include "support/HubTestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using pravelo::media::QVFaceBox;
using pravelo::media::QVFaceDetectResult;
using pravelo::output::QVFaceDetectionHelper;

// Pins the helper's arithmetic with fixed numbers before a real picture goes through it. The first
// three tests call its static steps one by one and need no detector, so a failure there points at
// a formula. The last needs ffmpeg and a working detector, and passes one decoded photo to the
// same helper twice, for the face and for a crop around it.
TEST(QVFaceDetectionHelper, AnalysesAt120PixelsWideAndScalesTheBoxBack)
{
    // 1080 * 120 / 1920 is 67.5 and 67 is expected: the height is cut, not rounded.
    EXPECT_EQ(QVFaceDetectionHelper::analysedSize(1920, 1080), QSize(120, 67));
    EXPECT_EQ(QVFaceDetectionHelper::analysedSize(640, 360), QSize(120, 67));
    EXPECT_EQ(QVFaceDetectionHelper::analysedSize(1280, 1024), QSize(120, 96));
    EXPECT_TRUE(QVFaceDetectionHelper::analysedSize(0, 1080).isEmpty());

    QVFaceBox box;
    box.x = 10, box.y = 5, box.width = 20, box.height = 20;
    // One factor serves both axes, 1920 / 120 = 16. Scaling y by 1080 / 67 instead would give
    // about 80.6.
    EXPECT_EQ(QVFaceDetectionHelper::toSource(box, 1920), QRectF(160, 80, 320, 320));
}

TEST(QVFaceDetectionHelper, TheFirstOfTheMostConfidentFacesWins)
{
    const auto result = [](std::vector<int> confidences) {
        QVFaceDetectResult made;
        for (const int c : confidences) {
            QVFaceBox box;
            box.confidence = c;
            made.faces.push_back(box);
        }
        made.count = static_cast<int>(made.faces.size());
        return made;
    };
    struct Case {
        std::vector<int> confidences;
        int best;
    };
    // In {90, 60, 90} index 0 wins, so a later face must be strictly better to replace an earlier
    // one. Faces with confidence 0 count as none.
    for (const Case &c : {Case{{}, -1}, Case{{0, 0}, -1}, Case{{40, 90, 70}, 1}, Case{{90, 60, 90}, 0},
                          Case{{0, 55}, 1}})
        EXPECT_EQ(QVFaceDetectionHelper::foundMaxConfidence(result(c.confidences)), c.best) << c.confidences.size();
}

TEST(QVFaceDetectionHelper, CentredCropsStayInsideTheSourceLeftAndTopFirst)
{
    struct Case {
        int x, y, w, h;
        double cropW, cropH;
        QRectF expected;
    };
    // The left edge is the face's centre less half the crop, then clamped: 1900 + 10 - 320 = 1590
    // is pulled back to 1920 - 640 = 1280. In the last case the crop is wider than the source: 950
    // - 1000 = -50 goes to 0 first, then the right edge wins with 1920 - 2000 = -80.
    for (const Case &c : {Case{100, 100, 50, 50, 640, 360, QRectF(0, 0, 640, 360)},
                          Case{1900, 1000, 20, 20, 640, 360, QRectF(1280, 720, 640, 360)},
                          Case{900, 500, 120, 80, 640, 360, QRectF(640, 360, 640, 360)},
                          Case{900, 500, 121, 80, 640, 360, QRectF(640.5, 360, 640, 360)},
                          Case{900, 500, 100, 100, 2000, 360, QRectF(-80, 370, 2000, 360)}})
        EXPECT_EQ(QVFaceDetectionHelper::drawFaceRectangle(c.x, c.y, c.w, c.h, c.cropW, c.cropH, 1920, 1080),
                  c.expected)
            << c.x << "," << c.y;
}

TEST(QVFaceDetectionHelper, FindsTheAstronautsFace)
{
    // The 512 x 512 photo as the YUV 4:2:0 picture a camera would deliver.
    QTemporaryDir dir;
    const std::string raw = (dir.path() + "/astronaut.yuv").toStdString();
    pravelo::test::ffmpeg({"-i", PRAVELO_TEST_ASTRONAUT, "-pix_fmt", "yuv420p", "-f", "rawvideo", raw});
    const auto frame = pravelo::test::rawI420Frame(raw, 512, 512);
    ASSERT_TRUE(frame);
    QVFaceDetectionHelper helper;
    ASSERT_TRUE(pravelo::media::faceDetectorAvailable());
    const QRectF face = helper.faceDectectWithFrame(frame.get());
    ASSERT_GT(face.width(), 0);
    // The face is in the upper middle of the photo, about 100 pixels wide.
    const QPointF centre = face.center();
    // The limits are wide because one analysed pixel already covers 512 / 120, over 4 source
    // pixels.
    EXPECT_GT(centre.x(), 170);
    EXPECT_LT(centre.x(), 300);
    EXPECT_GT(centre.y(), 60);
    EXPECT_LT(centre.y(), 200);
    EXPECT_GT(face.width(), 50);
    EXPECT_LT(face.width(), 200);

    const QRectF crop = helper.faceDectectWithFrame(frame.get(), 256, 256);
    EXPECT_EQ(crop.size(), QSizeF(256, 256));
    EXPECT_GE(crop.x(), 0);
    EXPECT_LE(crop.right(), 512);
    EXPECT_EQ(helper.faceDectectWithFrame(nullptr), QRectF());
}
