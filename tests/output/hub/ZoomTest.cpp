// The zoom: the crop rectangle is clipped to the picture with even origin and size, and the
// window is cut out and scaled back in one pass, compared with ffmpeg's crop and bilinear scale.

#include "output/hub/MediaOutputService.h"

#include "support/HubTestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using pravelo::output::MediaOutputService;

// Checks the rectangle arithmetic alone first, then a whole picture cut and scaled by zoomed().
// The second test has ffmpeg draw a test picture and zoom the same window as a reference, so it
// needs ffmpeg at run time.
TEST(Zoom, TheCropIsClippedToThePictureWithEvenEdges)
{
    struct Case {
        QRectF crop;
        QRectF expected;
    };
    // Even edges keep the half-size colour planes of 4:2:0 in step with the brightness. In the
    // third case the origin 1, 3 moves to 0, 2 while the far edge stays at 11.5, 12; that leaves
    // 11.5 by 10, cut to 10 by 10. A 1 x 1 window shrinks to nothing and gives the empty
    // rectangle.
    for (const Case &c : {Case{QRectF(480, 270, 960, 540), QRectF(480, 270, 960, 540)},
                          Case{QRectF(-10, -10, 100, 100), QRectF(0, 0, 90, 90)},
                          Case{QRectF(1, 3, 10.5, 9), QRectF(0, 2, 10, 10)},
                          Case{QRectF(1900, 1060, 100, 100), QRectF(1900, 1060, 20, 20)},
                          Case{QRectF(2000, 0, 10, 10), QRectF()}, Case{QRectF(0, 0, 0, 540), QRectF()},
                          Case{QRectF(10, 10, 1, 1), QRectF()}})
        EXPECT_EQ(MediaOutputService::clippedCrop(c.crop, 1920, 1080), c.expected) << c.crop.x() << "," << c.crop.y();
}

TEST(Zoom, TheWindowIsScaledBackLikeFFmpegCropAndScale)
{
    QTemporaryDir dir;
    const std::string source = (dir.path() + "/source.yuv").toStdString();
    const std::string reference = (dir.path() + "/reference.yuv").toStdString();
    pravelo::test::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30", "-frames:v", "1", "-pix_fmt", "yuv420p",
                     "-f", "rawvideo", source});
    // ffmpeg's crop takes width:height:x:y, so this is the window QRectF(480, 270, 960, 540).
    pravelo::test::ffmpeg({"-f", "rawvideo", "-pix_fmt", "yuv420p", "-s", "1920x1080", "-i", source, "-vf",
                     "crop=960:540:480:270,scale=1920:1080:flags=bilinear", "-f", "rawvideo", reference});
    auto item = std::make_shared<pravelo::media::QVFFFrameItem>();
    item->setFrame(pravelo::test::rawI420Frame(source, 1920, 1080));
    ASSERT_TRUE(item->frame());
    item->setPts(12.5);
    item->setDuration(1.0 / 30);

    const auto zoomed = MediaOutputService::zoomed(item, QRectF(480, 270, 960, 540));
    ASSERT_NE(zoomed, item);
    ASSERT_TRUE(zoomed->frame());
    EXPECT_EQ(zoomed->frame()->width, 1920);
    EXPECT_EQ(zoomed->frame()->height, 1080);
    EXPECT_EQ(zoomed->pts(), 12.5);
    EXPECT_EQ(zoomed->duration(), 1.0 / 30);
    // A floor of 30 dB rather than equal bytes, as two bilinear scalers may round differently.
    EXPECT_GE(pravelo::test::psnr(pravelo::test::packed(zoomed->frame()), pravelo::test::readAll(reference)), 30.0);

    // No window inside the picture: the picture passes untouched.
    EXPECT_EQ(MediaOutputService::zoomed(item, QRectF()), item);
    EXPECT_EQ(MediaOutputService::zoomed(item, QRectF(5000, 0, 100, 100)), item);
}
