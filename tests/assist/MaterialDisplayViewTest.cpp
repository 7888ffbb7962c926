// The material views on a played output pane: moving and resizing with the mouse and what the
// material and the owner hear on release, locked views, following the pane's size, and the
// pictures handed to the materials (ground colours with their alpha, no border, nothing for a
// material of another class or a view without area).

#include "support/MaterialDisplayHost.h"

#include "assist/MaterialGraphicDisplayViews.h"
#include "output/material/QVStreamMaterialFactory.h"
#include "output/material/QVStreamMaterialFullFrameGraphics.h"
#include "output/material/QVStreamMaterialSmallGraphics.h"
#include "output/material/QVStreamMaterialTextFont.h"
#include "platform/AppPaths.h"
#include "support/LogFile.h"
#include "support/RectExpect.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>

using namespace pravelo::assist;
using pravelo::output::QVStreamMaterialFactory;
using pravelo::output::QVStreamMaterialFullFrameGraphics;
using pravelo::output::QVStreamMaterialOverlay;
using pravelo::output::QVStreamMaterialSmallGraphics;
using pravelo::output::QVStreamMaterialTextFont;
using pravelo::output::flipStoredRect;
using pravelo::test::MaterialDisplayHost;
using pravelo::test::expectRect;
using pravelo::test::Pointer;

namespace {

// The view (100, 50, 160, 90) of the 640 x 360 pane, origin at the bottom left.
const QRectF kFrame = flipStoredRect(QRectF(100, 50, 160, 90), 360);

std::shared_ptr<QVStreamMaterialOverlay> textMaterial(const QString &bgHex, double bgAlpha, int64_t bgType = 0)
{
    auto material = QVStreamMaterialFactory::createMaterialModel(QVStreamMaterialOverlay::kTextFont);
    material->setVisible(true);
    auto &style = dynamic_cast<QVStreamMaterialTextFont &>(*material).fontSettings();
    style.bgType = bgType;
    style.bgColorHex = bgHex;
    style.bgColorAlpha = bgAlpha;
    style.contentText = "LIVE";
    style.fontSize = 40;
    style.fontColorHex = "00ff00";
    return material;
}

bool samePixels(const pravelo::media::QVRect &r, int x, int y, int w, int h)
{
    return r.x == x && r.y == y && r.width == w && r.height == h;
}

} // namespace

TEST(MaterialDisplayView, ClickAndCornerDragGiveTheMaterialItsRectangleAndSaveTheRow)
{
    auto host = MaterialDisplayHost::make({640, 360});
    const auto material = textMaterial("ff0000", 0.5);
    auto *view = host->place<MaterialTextFontDisplayView>(material, kFrame);
    Pointer pointer(view);

    // A plain click saves the geometry, maps it and updates the bar.
    pointer.click({80, 45});
    ASSERT_EQ(host->savedRows.size(), 1u);
    expectRect(host->savedRows[0], QRectF(100, 50, 160, 90));
    EXPECT_EQ(host->barUpdates, 1);
    EXPECT_TRUE(samePixels(material->imageCtx().rect, 200, 440, 320, 180));

    // The bottom-right corner dragged 10 to the right: 16:9 kept, the top edge stays.
    pointer.press({157, 87});
    EXPECT_EQ(view->cursorPosition, CornerBorderPosition::bottomRight);
    EXPECT_EQ(view->cursor().shape(), Qt::SizeFDiagCursor);
    pointer.moveBy(10, 0);
    pointer.release();
    EXPECT_EQ(view->cursorPosition, CornerBorderPosition::none);
    EXPECT_EQ(view->cursor().shape(), Qt::OpenHandCursor);
    ASSERT_EQ(host->savedRows.size(), 2u);
    expectRect(host->savedRows[1], QRectF(100, 44.375, 170, 95.625));
    expectRect(material->rect(), QRectF(100, 220, 170, 95.625));
    EXPECT_TRUE(samePixels(material->imageCtx().rect, 200, 440, 340, 191));
    // The picture was made again at the new size and scaled to the output pixels.
    EXPECT_EQ(material->overlayImage().size(), QSize(170, 96));
    EXPECT_EQ(material->imageCtx().image.cols, 340);

    // Moved past the left edge: flush with it.
    pointer.press({80, 45});
    pointer.moveBy(-500, 0);
    pointer.release();
    EXPECT_EQ(view->frame().x(), 0);
    EXPECT_EQ(material->imageCtx().rect.x, 0);
}

TEST(MaterialDisplayView, LockedViewHoversButNeitherMovesNorSaves)
{
    auto host = MaterialDisplayHost::make({640, 360});
    const auto material = textMaterial("ff0000", 0.5);
    material->setLocked(true);
    auto *view = host->place<MaterialTextFontDisplayView>(material, kFrame);
    const auto pixelsBefore = material->imageCtx().rect;
    Pointer pointer(view);

    pointer.hover({2, 2});
    EXPECT_TRUE(view->isHovered());
    EXPECT_EQ(view->cursor().shape(), Qt::SizeFDiagCursor); // top-left corner
    pointer.press({80, 45});
    pointer.moveBy(30, 20);
    pointer.release();
    EXPECT_EQ(view->frame(), kFrame);
    EXPECT_TRUE(host->savedRows.empty());
    EXPECT_EQ(host->barUpdates, 0);
    EXPECT_TRUE(samePixels(material->imageCtx().rect, pixelsBefore.x, pixelsBefore.y, pixelsBefore.width,
                           pixelsBefore.height));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view, &leave);
    EXPECT_FALSE(view->isHovered());
}

TEST(MaterialDisplayView, FollowsThePaneWidthAndIgnoresAPaneWithoutWidth)
{
    auto host = MaterialDisplayHost::make({640, 360});
    auto *view = host->place<MaterialTextFontDisplayView>(textMaterial("ff0000", 0.5), kFrame);
    ASSERT_TRUE(view->superSize);

    host->pane->resize(0, 0); // a pane with nothing to scale by: the frame stays
    expectRect(view->frame(), kFrame);
    host->pane->resize(960, 540);
    expectRect(view->frame(), flipStoredRect(QRectF(150, 75, 240, 135), 540));
    EXPECT_EQ(view->superSize->width(), 960);

    // A view made before it has a pane follows nothing until it gets one.
    MaterialTextFontDisplayView loose(kFrame);
    EXPECT_FALSE(loose.superSize);
}

TEST(MaterialDisplayView, TextGroundIsHandedOverWithItsAlphaAndWithoutTheBorder)
{
    auto host = MaterialDisplayHost::make({640, 360});
    struct Case {
        const char *what;
        QString hex;
        double alpha;
        int64_t bgType;
        QColor corner; // straight alpha
    };
    const Case cases[] = {
        {"half-transparent red", "ff0000", 0.5, 0, QColor(255, 0, 0, 128)},
        {"no background", "ff0000", 1.0, 1, QColor(0, 0, 0, 0)},
        {"unreadable colour", "not a colour", 0.5, 0, QColor(0, 0, 0, 128)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto material = textMaterial(c.hex, c.alpha, c.bgType);
        auto *view = host->place<MaterialTextFontDisplayView>(material, kFrame);
        Pointer(view).hover({1, 1}); // the red border shows on screen
        ASSERT_TRUE(view->isHovered());
        view->resize(view->size()); // a layout pass while hovered
        const QImage handed = material->overlayImage();
        ASSERT_EQ(handed.format(), QImage::Format_RGBA8888);
        ASSERT_EQ(handed.size(), QSize(160, 90));
        const QColor corner = handed.pixelColor(0, 0);
        EXPECT_EQ(corner.alpha(), c.corner.alpha());
        if (c.corner.alpha() > 0) {
            EXPECT_EQ(corner.rgb(), c.corner.rgb());
        }
        // The green text is in the middle of the picture.
        bool green = false;
        for (int x = 0; x < handed.width() && !green; ++x)
            green = handed.pixelColor(x, 45).green() > 200 && handed.pixelColor(x, 45).alpha() > 200;
        EXPECT_TRUE(green);
        delete view;
    }
}

TEST(MaterialDisplayView, NothingIsHandedOverForAnotherClassOrAViewWithoutArea)
{
    pravelo::test::LogFile log(pravelo::log::Level::Debug);
    auto host = MaterialDisplayHost::make({640, 360});
    // A full-frame picture given to the text view: the base steps only.
    auto other = QVStreamMaterialFactory::createMaterialModel(QVStreamMaterialOverlay::kFullFrameGraphics);
    other->setVisible(true);
    auto *view = host->place<MaterialTextFontDisplayView>(other, kFrame);
    EXPECT_EQ(view->material, other);
    view->resize(200, 100); // a layout pass
    EXPECT_TRUE(other->overlayImage().isNull());
    other->setVisible(false);
    view->applyMaterial(other);
    EXPECT_TRUE(view->isHidden());

    const auto text = textMaterial("ff0000", 0.5);
    auto *flat = host->place<MaterialTextFontDisplayView>(text, QRectF(10, 10, 0, 90));
    EXPECT_TRUE(text->overlayImage().isNull());

    // A full-frame picture without a picture is handed over as its black ground.
    auto full = QVStreamMaterialFactory::createMaterialModel(QVStreamMaterialOverlay::kFullFrameGraphics);
    full->setVisible(true);
    host->place<MaterialFullFrameGraphicsDisplayView>(full, kFrame);
    EXPECT_EQ(full->overlayImage().pixelColor(80, 45), QColor(0, 0, 0, 255));

    delete flat;
    delete view;
    EXPECT_EQ(log.count("deinit MaterialTextFontDisplayView"), 2);
}

// The views as the pane shows them, saved for looking at in <temp>/pravelo-material-frames: a
// full-frame picture stretched to its view, a small graphic's picture under its text, a hovered
// text on half-transparent red, and an outlined text without a ground.
TEST(MaterialDisplayView, PaneWithEveryStillView)
{
    const QString review = QDir::temp().filePath("pravelo-material-frames");
    QDir().mkpath(review);
    const QImage photo(PRAVELO_TEST_ASTRONAUT);
    ASSERT_FALSE(photo.isNull());
    const QString data = pravelo::platform::AppPaths::dataDir();
    QDir().mkpath(data);
    auto host = MaterialDisplayHost::make({640, 360});

    auto full = QVStreamMaterialFactory::createMaterialModel(QVStreamMaterialOverlay::kFullFrameGraphics);
    full->setUid(7);
    full->setVisible(true);
    auto &fullGraphic = dynamic_cast<QVStreamMaterialFullFrameGraphics &>(*full);
    fullGraphic.setBgImageNameByUid();
    ASSERT_TRUE(photo.save(QDir(data).filePath(fullGraphic.bgImageName()), "TIFF"));
    host->place<MaterialFullFrameGraphicsDisplayView>(full, QRectF(10, 10, 280, 120));

    auto small = QVStreamMaterialFactory::createMaterialModel(QVStreamMaterialOverlay::kSmallGraphics);
    small->setUid(8);
    small->setVisible(true);
    auto &smallGraphic = dynamic_cast<QVStreamMaterialSmallGraphics &>(*small);
    smallGraphic.setBgImageNameByUid();
    ASSERT_TRUE(photo.scaled(60, 60).save(QDir(data).filePath(smallGraphic.bgImageName()), "TIFF"));
    auto &smallStyle = smallGraphic.fontSettings();
    smallStyle.bgType = 1; // the picture over the colour
    smallStyle.bgColorHex = "2040ff";
    smallStyle.bgColorAlpha = 1.0;
    smallStyle.contentText = "Guest";
    smallStyle.fontSize = 20;
    smallStyle.alinment = 1;
    auto *smallView = host->place<MaterialSmallGraphicsDisplayView>(small, QRectF(10, 200, 200, 100));

    auto hovered = textMaterial("ff0000", 0.5);
    auto *hoveredView = host->place<MaterialTextFontDisplayView>(hovered, QRectF(320, 20, 300, 100));
    Pointer(hoveredView).hover({150, 50});

    auto outlined = textMaterial("ffffff", 1.0, 1);
    auto &outlineStyle = dynamic_cast<QVStreamMaterialTextFont &>(*outlined).fontSettings();
    outlineStyle.outline = 6;
    outlineStyle.fontSize = 56;
    outlineStyle.bold = true;
    outlineStyle.alinment = 1;
    host->place<MaterialTextFontDisplayView>(outlined, QRectF(320, 180, 300, 120));

    const QImage pane = host->window.grab().toImage();
    pane.save(review + "/material-views-pane.png");
    full->overlayImage().save(review + "/material-full-frame-handed.png");
    outlined->overlayImage().save(review + "/material-outlined-text-handed.png");
    smallGraphic.overlayImage().save(review + "/material-small-graphic-handed.png");

    // The photo is stretched over the whole full-frame view.
    EXPECT_EQ(full->overlayImage().size(), QSize(280, 120));
    EXPECT_NE(full->overlayImage().pixelColor(5, 5), full->overlayImage().pixelColor(140, 60));
    // The small graphic: its picture in the middle, the blue ground beside it (the picture keeps
    // its own size), the text's white somewhere over the picture.
    const QImage smallHanded = small->overlayImage();
    EXPECT_EQ(smallHanded.pixelColor(5, 50), QColor(0x20, 0x40, 0xff));
    EXPECT_NE(smallHanded.pixelColor(100, 25), QColor(0x20, 0x40, 0xff));
    // Without a picture (bgType 0) only the colour remains under the text.
    smallStyle.bgType = 0;
    smallView->applyMaterial(small);
    EXPECT_EQ(small->overlayImage().pixelColor(100, 25), QColor(0x20, 0x40, 0xff));
    // The outlined text: its ground transparent, the glyphs' insides transparent, the outline green.
    const QImage outline = outlined->overlayImage();
    int opaqueGreen = 0, clear = 0;
    for (int y = 0; y < outline.height(); ++y)
        for (int x = 0; x < outline.width(); ++x) {
            const QColor c = outline.pixelColor(x, y);
            opaqueGreen += c.alpha() > 200 && c.green() > 200 && c.red() < 60;
            clear += c.alpha() == 0;
        }
    EXPECT_GT(opaqueGreen, 100);
    EXPECT_GT(clear, outline.width() * outline.height() / 2);
}

// A view given its material before its pane is on screen is pictured once the waiting layout
// arrives, without picturing itself from inside its own picture.
TEST(MaterialDisplayView, ViewPicturedBeforeItsPaneIsShown)
{
    QWidget pane;
    pane.resize(640, 360);
    const auto material = textMaterial("ff0000", 0.5);
    auto *view = new MaterialTextFontDisplayView(kFrame, &pane);
    view->applyMaterial(material);
    EXPECT_EQ(material->overlayImage().size(), QSize(160, 90));
    pane.show();
    view->resize(200, 112);
    EXPECT_EQ(material->overlayImage().size(), QSize(200, 112));
}
