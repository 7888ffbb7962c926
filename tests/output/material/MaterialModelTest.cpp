// The overlay materials on their own: the factory, identity, the view-to-pixel mapping, which
// changes reach the listener, the picture handed to the compositor (with its real coverage) and
// the background files.

#include "output/material/MaterialBackgroundFile.h"
#include "output/material/MaterialGeometry.h"
#include "output/material/MaterialImage.h"
#include "output/material/QVStreamMaterialFactory.h"
#include "output/material/QVStreamMaterialFullFrameGraphics.h"
#include "output/material/QVStreamMaterialPictureInPicture.h"
#include "output/material/QVStreamMaterialSlideshow.h"
#include "output/material/QVStreamMaterialSmallGraphics.h"
#include "output/material/QVStreamMaterialTextFont.h"
#include "platform/AppPaths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QPainter>

#include <opencv2/core.hpp>

#include <algorithm>
#include <limits>
#include <thread>
#include <vector>
#include <typeinfo>

using namespace pravelo::output;
using pravelo::media::QVRect;

namespace {

bool operator==(const QVRect &a, const QVRect &b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

class CountingListener : public QVStreamMaterialOverlayDelegate {
public:
    void materialOverlayDidUpdate(QVStreamMaterialOverlay &) override { ++calls; }
    int calls = 0;
};

QVRect videoRect(const QVStreamMaterialOverlay &material)
{
    pravelo::media::QVVideoOverlayContext context;
    material.copyVideoContext(context);
    return context.rect;
}

} // namespace

TEST(MaterialModelTest, FactoryBuildsTheClassOfEachStoredType)
{
    struct Case {
        int64_t stored;
        const std::type_info &kind;
    };
    const Case cases[] = {
        {0, typeid(QVStreamMaterialSmallGraphics)},   {1, typeid(QVStreamMaterialTextFont)},
        {2, typeid(QVStreamMaterialFullFrameGraphics)}, {3, typeid(QVStreamMaterialSlideshow)},
        {4, typeid(QVStreamMaterialPictureInPicture)}, {5, typeid(QVStreamMaterialOverlay)},
        {99, typeid(QVStreamMaterialOverlay)},         {-1, typeid(QVStreamMaterialOverlay)},
    };
    for (const Case &c : cases) {
        const auto material = QVStreamMaterialFactory::createMaterialModel(c.stored);
        ASSERT_TRUE(material);
        EXPECT_TRUE(typeid(*material) == c.kind) << c.stored;
        EXPECT_EQ(material->type(), static_cast<std::uint64_t>(c.stored)) << c.stored;
        EXPECT_EQ(material->uid(), 0);
        EXPECT_FALSE(material->visible());
        EXPECT_FALSE(material->locked());
        // The blank starting picture: 300 x 300, fully transparent.
        const cv::Mat &image = material->imageCtx().image;
        EXPECT_EQ(image.cols, 300);
        EXPECT_EQ(image.rows, 300);
        EXPECT_EQ(cv::countNonZero(image.reshape(1)), 0);
    }
    EXPECT_EQ(QVStreamMaterialFactory::createMaterialModel(-1)->type(), std::numeric_limits<std::uint64_t>::max());

    // The text defaults stored rows carry: white on a dark fill, the interface font (no name).
    const auto text = std::dynamic_pointer_cast<QVStreamMaterialTextFont>(QVStreamMaterialFactory::createMaterialModel(1));
    EXPECT_TRUE(text->fontSettings().fontName.isEmpty());
    EXPECT_EQ(text->fontSettings().fontSize, 14.0);
    EXPECT_EQ(text->fontSettings().bgColorHex, "000000");
    EXPECT_EQ(text->fontSettings().fontColorHex, "ffffff");
    EXPECT_EQ(text->fontSettings().bgColorAlpha, 0.6);
    EXPECT_EQ(text->fontSettings().fontColorAlpha, 1.0);
}

TEST(MaterialModelTest, EqualMeansSameClassAndSameId)
{
    auto a = QVStreamMaterialFactory::createMaterialModel(0);
    auto b = QVStreamMaterialFactory::createMaterialModel(0);
    auto text = QVStreamMaterialFactory::createMaterialModel(1);
    a->setUid(7);
    b->setUid(7);
    text->setUid(7);
    EXPECT_TRUE(a->isEqual(a.get()));
    EXPECT_TRUE(a->isEqual(b.get()));
    EXPECT_FALSE(a->isEqual(text.get()));
    EXPECT_FALSE(a->isEqual(nullptr));
    b->setUid(8);
    EXPECT_FALSE(a->isEqual(b.get()));
    // setUid keeps both contexts' ids with the material's.
    EXPECT_EQ(a->imageCtx().uid(), 7);
    pravelo::media::QVVideoOverlayContext context;
    a->copyVideoContext(context);
    EXPECT_EQ(context.uid(), 7);
}

TEST(MaterialModelTest, ViewRectanglesMapToTruncatedOutputPixels)
{
    struct Case {
        QRectF view;
        QRectF pane;
        double outputWidth;
        QVRect pixels;
    };
    const Case cases[] = {
        // 1280 x 720 output shown in a 640 x 360 pane.
        {{10, 10, 100, 50}, {0, 0, 640, 360}, 1280, {20, 20, 200, 100}},
        // 20.9 pixels truncate to 20, never round.
        {{10.45, 10.45, 100.45, 50.45}, {0, 0, 640, 360}, 1280, {20, 20, 200, 100}},
        // A view touching the top of its pane lands on pixel row 0.
        {{0, 0, 64, 36}, {0, 0, 640, 360}, 1920, {0, 0, 192, 108}},
        // The same scale serves both axes; the output height does not enter.
        {{100, 100, 50, 50}, {0, 0, 1000, 200}, 500, {50, 50, 25, 25}},
        // Negative positions truncate toward zero.
        {{-10.9, -0.5, 10, 10}, {0, 0, 100, 100}, 100, {-10, 0, 10, 10}},
    };
    for (const Case &c : cases) {
        auto material = QVStreamMaterialFactory::createMaterialModel(0);
        material->setViewRect(c.view, c.pane, c.outputWidth, 720);
        EXPECT_EQ(material->rect(), c.view);
        EXPECT_TRUE(material->imageCtx().rect == c.pixels) << c.view.x() << "," << c.view.y();
        EXPECT_TRUE(videoRect(*material) == c.pixels);
    }
    // A pane without width gives no scale: the pixel rectangle stays as it was.
    auto material = QVStreamMaterialFactory::createMaterialModel(0);
    material->setViewRect({10, 10, 100, 50}, {0, 0, 640, 360}, 1280, 720);
    material->setViewRect({30, 30, 10, 10}, {0, 0, 0, 360}, 1280, 720);
    EXPECT_EQ(material->rect(), QRectF(30, 30, 10, 10));
    EXPECT_TRUE(material->imageCtx().rect == (QVRect{20, 20, 200, 100}));

    // Stored rows keep the origin at the bottom left: the flip is its own inverse.
    const QRectF stored(10, 300, 100, 50);
    EXPECT_EQ(flipStoredRect(stored, 360), QRectF(10, 10, 100, 50));
    EXPECT_EQ(flipStoredRect(flipStoredRect(stored, 360), 360), stored);
    EXPECT_EQ(flipStoredRect(stored, 0), stored);
}

TEST(MaterialModelTest, PictureInPicturePlaceAndVisibilityWaitForItsNextFrame)
{
    for (const int64_t type : {0, 1, 2, 3, 4, 7}) {
        auto material = QVStreamMaterialFactory::createMaterialModel(type);
        auto listener = std::make_shared<CountingListener>();
        material->setDelegate(listener);
        material->setVisible(true);
        material->setViewRect({10, 10, 100, 50}, {0, 0, 640, 360}, 1280, 720);
        EXPECT_EQ(listener->calls, type == 4 ? 0 : 2) << type;
        // Every context carries the change at once, the video context included.
        EXPECT_TRUE(material->imageCtx().visible);
        EXPECT_TRUE(videoRect(*material) == (QVRect{20, 20, 200, 100}));
        material->displayImage(QImage());
        EXPECT_EQ(listener->calls, type == 4 ? 1 : 3) << type;
    }
}

TEST(MaterialModelTest, DisplayedPictureKeepsItsCoverageAndTakesThePixelSize)
{
    auto material = QVStreamMaterialFactory::createMaterialModel(0);
    // A half-transparent red background with an opaque white mark and a transparent corner,
    // drawn the way views draw (premultiplied).
    QImage picture(40, 20, QImage::Format_ARGB32_Premultiplied);
    picture.fill(QColor(255, 0, 0, 128));
    {
        QPainter painter(&picture);
        painter.fillRect(10, 5, 4, 4, Qt::white);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(0, 0, 2, 2, Qt::transparent);
    }
    // Before any view rectangle, the picture keeps its own size.
    material->displayImage(picture);
    const cv::Mat &own = material->imageCtx().image;
    ASSERT_EQ(own.type(), CV_8UC4);
    EXPECT_EQ(own.cols, 40);
    EXPECT_EQ(own.rows, 20);
    const cv::Vec4b half = own.at<cv::Vec4b>(15, 30);
    EXPECT_EQ(half[0], 255); // straight colour, red first
    EXPECT_EQ(half[1], 0);
    EXPECT_NEAR(half[3], 128, 1);
    EXPECT_EQ(own.at<cv::Vec4b>(6, 11), cv::Vec4b(255, 255, 255, 255));
    EXPECT_EQ(own.at<cv::Vec4b>(0, 0)[3], 0);
    EXPECT_EQ(material->overlayImage().size(), picture.size());

    // Once placed, one picture point becomes one output pixel.
    material->setViewRect({0, 0, 40, 20}, {0, 0, 640, 360}, 1280, 720);
    material->displayImage(picture);
    EXPECT_EQ(material->imageCtx().image.cols, 80);
    EXPECT_EQ(material->imageCtx().image.rows, 40);
    // No picture: nothing for the compositor to draw.
    material->displayImage(QImage());
    EXPECT_TRUE(material->imageCtx().image.empty());

    // The image helpers round-trip.
    const cv::Mat grey = cvGrayscaleMat(picture);
    EXPECT_EQ(grey.type(), CV_8UC1);
    EXPECT_EQ(imageWithCVMat(cvMat(picture)).pixelColor(30, 15), QColor(255, 0, 0, 128).toRgb());
    EXPECT_TRUE(imageWithCVMat(cv::Mat()).isNull());
}

TEST(MaterialModelTest, BackgroundFilesAreNamedByIdReadByContentAndStayInTheDataFolder)
{
    auto small = std::dynamic_pointer_cast<QVStreamMaterialSmallGraphics>(QVStreamMaterialFactory::createMaterialModel(0));
    auto full = std::dynamic_pointer_cast<QVStreamMaterialFullFrameGraphics>(QVStreamMaterialFactory::createMaterialModel(2));
    // Before the service numbers them, the names carry uid 0.
    small->setBgImageNameByUid();
    full->setBgImageNameByUid();
    EXPECT_EQ(small->bgImageName(), "pravelo_materia_small_graphics_uid=0.png");
    EXPECT_EQ(full->bgImageName(), "pravelo_materia_full_uid=0.png");
    EXPECT_TRUE(small->bgImage().isNull()); // no file yet
    small->setUid(12);
    full->setUid(13);
    small->setBgImageNameByUid();
    full->setBgImageNameByUid();
    EXPECT_EQ(small->bgImageName(), "pravelo_materia_small_graphics_uid=12.png");
    EXPECT_EQ(full->bgImageName(), "pravelo_materia_full_uid=13.png");

    // The interface writes TIFF data under the ".png" name; a real PNG reads just as well.
    const QDir data(pravelo::platform::AppPaths::dataDir());
    ASSERT_TRUE(QDir().mkpath(data.path()));
    QImage picture(30, 20, QImage::Format_RGB32);
    picture.fill(QColor(10, 200, 30));
    ASSERT_TRUE(QImageWriter(data.filePath(small->bgImageName()), "tiff").write(picture));
    ASSERT_TRUE(QImageWriter(data.filePath(full->bgImageName()), "png").write(picture));
    for (const QImage &loaded : {small->bgImage(), full->bgImage()}) {
        ASSERT_FALSE(loaded.isNull());
        EXPECT_EQ(loaded.size(), QSize(30, 20));
        EXPECT_EQ(loaded.pixelColor(5, 5), QColor(10, 200, 30));
    }
    // Read anew on every call.
    QFile::remove(data.filePath(full->bgImageName()));
    EXPECT_TRUE(full->bgImage().isNull());

    // Names come from stored rows: only the two per-id names are opened; any other loads
    // nothing, even when the file it points at exists (another file of the data folder too).
    const QString outside = QDir(data.filePath("..")).filePath("outside.png");
    ASSERT_TRUE(QImageWriter(outside, "png").write(picture));
    ASSERT_TRUE(QImageWriter(data.filePath("other.png"), "png").write(picture));
    for (const QString &name : {QString("../outside.png"), QString(".."), outside, QString("sub/../") + small->bgImageName(),
                                QString("..\\outside.png"), QString(), QString("other.png"),
                                QString("pravelo_materia_full_uid=1x.png"), QString("pravelo_materia_full_uid=.png"),
                                QString("xpravelo_materia_full_uid=1.png"), QString("pravelo_materia_full_uid=1.png.tif")}) {
        full->setBgImageName(name);
        EXPECT_TRUE(full->bgImage().isNull()) << name.toStdString();
    }
    QFile::remove(outside);
    QFile::remove(data.filePath("other.png"));
}

TEST(MaterialModelTest, LastCameraFrameIsHandedOverByReferenceAcrossThreads)
{
    const auto material = QVStreamMaterialFactory::createMaterialModel(QVStreamMaterialOverlay::kPictureInPicture);
    auto *pip = dynamic_cast<QVStreamMaterialPictureInPicture *>(material.get());
    std::vector<std::shared_ptr<pravelo::media::QVFFFrameItem>> items;
    for (int i = 0; i < 50; ++i)
        items.push_back(std::make_shared<pravelo::media::QVFFFrameItem>());
    // The editor keeps the camera's last frame from the camera's thread; the main thread reads it.
    std::thread camera([&] {
        for (const auto &item : items)
            pip->setLastAvFrame(item);
    });
    for (int i = 0; i < 50; ++i) {
        const auto seen = pip->lastAvFrame();
        EXPECT_TRUE(!seen || std::find(items.begin(), items.end(), seen) != items.end());
    }
    camera.join();
    EXPECT_EQ(pip->lastAvFrame(), items.back()); // the same item, not a copy
}
