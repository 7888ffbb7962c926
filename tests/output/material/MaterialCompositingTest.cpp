// The service's real compositor against ffmpeg's overlay filter: a half-transparent box with
// text, a text without a background, and a picture-in-picture scaled into its rectangle; then a
// picture-in-picture fed by a real camera entity while the main thread moves, hides and removes
// it. Composed pictures are saved as PNG in <temp>/pravelo-material-frames for review.

#include "support/MaterialTestSupport.h"

#include "output/material/QVStreamMaterialFactory.h"
#include "output/material/QVStreamMaterialPictureInPicture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFont>
#include <QPainter>

#include <cstring>
#include <tuple>

using namespace pravelo::output;
using namespace pravelo::test;
using pravelo::media::FrameWithBufferPtr;

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
const QRectF kPane(0, 0, 640, 360); // the output shown at half size

// White text drawn without smoothing at half size and doubled, so that colour and coverage are
// even over every 2 x 2 block and chroma subsampling cannot tell the two composers apart.
QImage textPicture(QSize half, const QColor &background, const QString &text)
{
    QImage picture(half, QImage::Format_ARGB32_Premultiplied);
    picture.fill(background);
    QPainter painter(&picture);
    QFont font;
    font.setPixelSize(half.height() / 2);
    font.setBold(true);
    font.setStyleStrategy(QFont::NoAntialias);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(picture.rect(), Qt::AlignCenter, text);
    painter.end();
    return picture.scaled(half * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

// A smooth picture (slow ramps in every plane), so that any scaler gives the same small picture.
FrameWithBufferPtr ramp(int width, int height)
{
    FrameWithBufferPtr frame = allocI420(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            frame->data[0][y * frame->linesize[0] + x] = static_cast<uint8_t>(40 + x * 90 / width + y * 90 / height);
    for (int y = 0; y < height / 2; ++y)
        for (int x = 0; x < width / 2; ++x) {
            frame->data[1][y * frame->linesize[1] + x] = static_cast<uint8_t>(70 + x * 100 / (width / 2));
            frame->data[2][y * frame->linesize[2] + x] = static_cast<uint8_t>(180 - y * 100 / (height / 2));
        }
    return frame;
}

FrameWithBufferPtr flatI420(int width, int height, uint8_t luma)
{
    FrameWithBufferPtr frame = allocI420(width, height);
    std::memset(frame->data[0], luma, static_cast<size_t>(width) * height);
    std::memset(frame->data[1], 128, static_cast<size_t>(width) * height / 4);
    std::memset(frame->data[2], 128, static_cast<size_t>(width) * height / 4);
    return frame;
}

// Runs ffmpeg with a filter graph over the background and further inputs; the first picture out
// as raw YUV420P bytes.
std::vector<uint8_t> ffmpegReference(const fs::path &dir, const fs::path &background,
                                     const std::vector<std::string> &inputs, const std::string &graph)
{
    std::vector<std::string> argv{"ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "yuv420p", "-s",
                                  sizeText(kWidth, kHeight), "-i", background.string()};
    argv.insert(argv.end(), inputs.begin(), inputs.end());
    const fs::path out = dir / "reference.yuv";
    argv.insert(argv.end(), {"-filter_complex", graph, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "yuv420p",
                             out.string()});
    pravelo::test::runOutput(argv);
    return readBytes(out);
}

class MaterialCompositingTest : public ::testing::Test {
protected:
    MaterialCompositingTest()
        : dir_(::testing::UnitTest::GetInstance()->current_test_info()->name()),
          db_(::testing::UnitTest::GetInstance()->current_test_info()->name()), service_(db_.manager()),
          collector_(std::make_shared<FrameCollector>())
    {
        service_.setDelegate(collector_);
    }

    // Pushes the picture as the output hub does and returns the first composed picture after.
    FrameWithBufferPtr compose(const AVFrame *picture)
    {
        const int seen = collector_->count();
        service_.enQueueVideoFrame(picture);
        if (!pravelo::test::waitUntil([&] { return collector_->count() > seen; }))
            return nullptr;
        return collector_->last();
    }

    ScratchDir dir_;
    TestDatabase db_;
    MaterialService service_;
    std::shared_ptr<FrameCollector> collector_;
};

// Whether every luma sample of the rectangle passes test.
template <class Test>
bool lumaEverywhere(const AVFrame *frame, QRect rect, Test test)
{
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (!test(frame->data[0][y * frame->linesize[0] + x]))
                return false;
    return true;
}

} // namespace

TEST_F(MaterialCompositingTest, TextGraphicsMatchFFmpegOverlayWithTheirRealCoverage)
{
    const fs::path background = dir_.path() / "bg.yuv";
    pravelo::test::runOutput({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                              "testsrc2=size=" + sizeText(kWidth, kHeight) + ":rate=1", "-frames:v", "1", "-pix_fmt",
                              "yuv420p", "-f", "rawvideo", background.string()});
    const FrameWithBufferPtr bg = readI420(background, kWidth, kHeight);
    ASSERT_TRUE(bg) << "ffmpeg made no background";

    // A small graphic: half-transparent red box with white text, at pixels (120, 80, 300, 120).
    const QImage box = textPicture({150, 60}, QColor(255, 0, 0, 128), "ON AIR");
    // A text without a background, at pixels (800, 400, 240, 80).
    const QImage text = textPicture({120, 40}, Qt::transparent, "LIVE");
    ASSERT_TRUE(box.save(QString::fromStdString((dir_.path() / "box.png").string())));
    ASSERT_TRUE(text.save(QString::fromStdString((dir_.path() / "text.png").string())));
    box.save(QString::fromStdString((reviewDir() / "box.png").string()));

    const auto graphic = QVStreamMaterialFactory::createMaterialModel(QVStreamMaterialOverlay::kSmallGraphics);
    const auto words = QVStreamMaterialFactory::createMaterialModel(QVStreamMaterialOverlay::kTextFont);
    for (const auto &[material, view, picture] :
         {std::tuple{graphic, QRectF(60, 40, 150, 60), box}, std::tuple{words, QRectF(400, 200, 120, 40), text}}) {
        ASSERT_EQ(service_.addMaterialOverlay(material), MaterialService::AddResult::Added);
        material->setViewRect(view, kPane, kWidth, kHeight);
        material->displayImage(picture);
    }

    const FrameWithBufferPtr out = compose(bg.get());
    ASSERT_TRUE(out);
    EXPECT_TRUE(savePng(out.get(), reviewDir() / "composed-text-graphics.png"));
    const std::vector<uint8_t> reference = ffmpegReference(
        dir_.path(), background, {"-i", (dir_.path() / "box.png").string(), "-i", (dir_.path() / "text.png").string()},
        "sws_flags=neighbor;[0:v][1:v]overlay=x=120:y=80:format=yuv420[a];[a][2:v]overlay=x=800:y=400:format=yuv420");
    ASSERT_EQ(reference.size(), i420Bytes(kWidth, kHeight)) << "ffmpeg made no reference";
    EXPECT_LE(largestDifference(out.get(), reference), 2);

    // Hidden, the graphics leave the picture as it came.
    graphic->setVisible(false);
    words->setVisible(false);
    service_.visitMaterialOverlay(graphic);
    service_.visitMaterialOverlay(words);
    const FrameWithBufferPtr plain = compose(bg.get());
    ASSERT_TRUE(plain);
    std::vector<uint8_t> bgBytes = readBytes(background);
    EXPECT_EQ(largestDifference(plain.get(), bgBytes), 0);
}

TEST_F(MaterialCompositingTest, PictureInPictureIsScaledIntoItsRectangleLikeFFmpeg)
{
    TestCamera camera("testsrc2=size=320x240:rate=30"); // only chosen, never started
    const auto material = QVStreamMaterialFactory::createMaterialModel(QVStreamMaterialOverlay::kPictureInPicture);
    auto *pip = dynamic_cast<QVStreamMaterialPictureInPicture *>(material.get());
    ASSERT_TRUE(pip->setDeviceEntity(camera.entity()));
    pip->setViewRect({480, 270, 160, 90}, kPane, kWidth, kHeight); // pixels (960, 540, 320, 180)
    ASSERT_EQ(service_.addMaterialOverlay(material), MaterialService::AddResult::Added);

    const FrameWithBufferPtr bg = flatI420(kWidth, kHeight, 60);
    const FrameWithBufferPtr cameraPicture = ramp(1920, 1080);
    // A frame as the camera hands it over (on its thread in the studio).
    pip->receivedVideoFrame(camera.entity(), std::make_shared<pravelo::media::QVFFFrameItem>(cameraPicture.get()));
    const FrameWithBufferPtr out = compose(bg.get());
    ASSERT_TRUE(out);
    EXPECT_TRUE(savePng(out.get(), reviewDir() / "composed-picture-in-picture.png"));

    writeI420(bg.get(), dir_.path() / "bg.yuv");
    writeI420(cameraPicture.get(), dir_.path() / "camera.yuv");
    const std::vector<uint8_t> reference =
        ffmpegReference(dir_.path(), dir_.path() / "bg.yuv",
                        {"-f", "rawvideo", "-pix_fmt", "yuv420p", "-s", "1920x1080", "-i",
                         (dir_.path() / "camera.yuv").string()},
                        "[1:v]scale=320:180[p];[0:v][p]overlay=x=960:y=540");
    ASSERT_EQ(reference.size(), i420Bytes(kWidth, kHeight)) << "ffmpeg made no reference";
    EXPECT_LE(largestDifference(out.get(), reference), 2);

    // An update of a picture-in-picture reaches the interface but leaves the compositor to the
    // camera's frames: the picture stays.
    int updates = 0;
    service_.updateBlock = [&](const MaterialService::MaterialPtr &) { ++updates; };
    service_.updateMaterialOverlay(material);
    EXPECT_EQ(updates, 1);
    const FrameWithBufferPtr again = compose(bg.get());
    ASSERT_TRUE(again);
    EXPECT_LE(largestDifference(again.get(), reference), 2);
}

TEST_F(MaterialCompositingTest, CameraPictureFollowsTheMaterialWhileTheMainThreadChangesIt)
{
    TestCamera camera("testsrc2=size=320x240:rate=30");
    auto material = QVStreamMaterialFactory::createMaterialModel(QVStreamMaterialOverlay::kPictureInPicture);
    auto *pip = dynamic_cast<QVStreamMaterialPictureInPicture *>(material.get());
    ASSERT_TRUE(pip->setDeviceEntity(camera.entity()));
    pip->setViewRect({480, 270, 160, 90}, kPane, kWidth, kHeight);
    ASSERT_EQ(service_.addMaterialOverlay(material), MaterialService::AddResult::Added);
    camera.start();

    const FrameWithBufferPtr black = flatI420(kWidth, kHeight, 16);
    const QRect corner(960, 540, 320, 180);
    const QRect rest(0, 0, 960, 540);
    const auto isBlack = [](uint8_t luma) { return luma == 16; };
    // Composes black pictures until test holds for one of them; that picture, or null.
    const auto composeUntil = [&](auto test) {
        FrameWithBufferPtr found;
        pravelo::test::waitUntil([&] {
            QCoreApplication::processEvents();
            FrameWithBufferPtr out = compose(black.get());
            if (out && test(out.get()))
                found = std::move(out);
            return found != nullptr;
        });
        return found;
    };
    const auto cameraIn = [&](QRect where) {
        return [=](const AVFrame *f) { return !lumaEverywhere(f, where, isBlack); };
    };

    FrameWithBufferPtr shown = composeUntil(cameraIn(corner));
    ASSERT_TRUE(shown) << "the camera's picture never reached the compositor";
    EXPECT_TRUE(lumaEverywhere(shown.get(), rest, isBlack));
    EXPECT_TRUE(savePng(shown.get(), reviewDir() / "composed-camera-picture-in-picture.png"));

    // The main thread moves and resizes it while frames keep coming on the camera's thread.
    for (int step = 0; step < 40; ++step) {
        pip->setViewRect({double(step * 8), double(step * 4), 160, 90}, kPane, kWidth, kHeight);
        service_.visitMaterialOverlay(material);
        service_.enQueueVideoFrame(black.get());
    }
    pip->setViewRect({0, 0, 160, 90}, kPane, kWidth, kHeight);
    const QRect topLeft(0, 0, 320, 180);
    shown = composeUntil([&](const AVFrame *f) { return cameraIn(topLeft)(f) && lumaEverywhere(f, corner, isBlack); });
    ASSERT_TRUE(shown) << "the new place never reached the compositor";

    // Hidden, then shown, then removed: each reaches the output with the camera's next frame.
    pip->setVisible(false);
    service_.visitMaterialOverlay(material);
    ASSERT_TRUE(composeUntil([&](const AVFrame *f) { return lumaEverywhere(f, topLeft, isBlack); }));
    pip->setVisible(true);
    ASSERT_TRUE(composeUntil(cameraIn(topLeft)));
    service_.removeMaterialOverlay(material);
    EXPECT_TRUE(service_.videoHandler().overlayUids().empty());
    ASSERT_TRUE(composeUntil([&](const AVFrame *f) { return lumaEverywhere(f, topLeft, isBlack); }));

    // The material goes away while the camera still runs: the camera held it weakly.
    pip = nullptr;
    material.reset();
    const int before = collector_->count();
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(compose(black.get()));
    EXPECT_GT(collector_->count(), before);
}

// The output picture comes at the cameras' size, which need not be the size the pane's views were
// told: a material lands where its view is on the pane, relative to the picture's edges, for an
// image and for a camera picture alike.
TEST_F(MaterialCompositingTest, MaterialLandsWhereItsViewIsWhateverThePictureSize)
{
    TestCamera camera("testsrc2=size=320x240:rate=30"); // only chosen, never started
    const auto graphic = QVStreamMaterialFactory::createMaterialModel(QVStreamMaterialOverlay::kFullFrameGraphics);
    const auto pipMaterial = QVStreamMaterialFactory::createMaterialModel(QVStreamMaterialOverlay::kPictureInPicture);
    auto *pip = dynamic_cast<QVStreamMaterialPictureInPicture *>(pipMaterial.get());
    ASSERT_TRUE(pip->setDeviceEntity(camera.entity()));
    ASSERT_EQ(service_.addMaterialOverlay(graphic), MaterialService::AddResult::Added);
    ASSERT_EQ(service_.addMaterialOverlay(pipMaterial), MaterialService::AddResult::Added);
    const QRectF graphicView(100, 50, 160, 90), pipView(400, 200, 160, 90);
    QImage green(160, 90, QImage::Format_RGBA8888);
    green.fill(QColor(0, 200, 0));
    const FrameWithBufferPtr cameraPicture = flatI420(320, 240, 235); // white

    struct Case {
        QSize output;  // what the views were told
        QSize picture; // what the compositor is given
    };
    for (const Case &c : {Case{{1280, 720}, {1280, 720}}, Case{{1280, 720}, {640, 360}},
                          Case{{640, 360}, {1280, 720}}, Case{{640, 360}, {640, 360}}}) {
        SCOPED_TRACE(sizeText(c.output.width(), c.output.height()) + " output, " +
                     sizeText(c.picture.width(), c.picture.height()) + " picture");
        graphic->setViewRect(graphicView, kPane, c.output.width(), c.output.height());
        graphic->displayImage(green);
        pip->setViewRect(pipView, kPane, c.output.width(), c.output.height());
        pip->receivedVideoFrame(camera.entity(), std::make_shared<pravelo::media::QVFFFrameItem>(cameraPicture.get()));

        const FrameWithBufferPtr out = compose(flatI420(c.picture.width(), c.picture.height(), 60).get());
        ASSERT_TRUE(out);
        savePng(out.get(), reviewDir() / ("placed-at-" + sizeText(out->width, out->height) + "-for-" +
                                          sizeText(c.output.width(), c.output.height()) + ".png"));
        const double scale = c.picture.width() / kPane.width();
        for (const auto &[view, luma] : {std::pair{graphicView, 0}, std::pair{pipView, 235}}) {
            const QRect where(int(view.x() * scale), int(view.y() * scale), int(view.width() * scale),
                              int(view.height() * scale));
            const uint8_t inside = out->data[0][where.center().y() * out->linesize[0] + where.center().x()];
            if (luma) {
                EXPECT_NEAR(inside, luma, 2);
            } else {
                EXPECT_GT(std::abs(inside - 60), 30) << "no overlay at the centre of " << where.x() << "," << where.y();
            }
            // The whole rectangle (but its chroma-shared edge) holds the overlay; a ring of two
            // pixels round it holds the picture.
            EXPECT_TRUE(lumaEverywhere(out.get(), where.adjusted(1, 1, -1, -1),
                                       [&](uint8_t v) { return std::abs(v - inside) <= 2; }));
            for (const QRect &ring : {QRect(where.left(), where.top() - 2, where.width(), 2),
                                      QRect(where.left(), where.bottom() + 1, where.width(), 2),
                                      QRect(where.left() - 2, where.top(), 2, where.height()),
                                      QRect(where.right() + 1, where.top(), 2, where.height())})
                EXPECT_TRUE(lumaEverywhere(out.get(), ring, [](uint8_t v) { return v == 60; }))
                    << "overlay spills at " << ring.x() << "," << ring.y();
        }
    }
}
