// The edit tab's output pane and the material rows it writes, read back with the sqlcipher tool:
// a new material's rows and view, a view moved by the pointer (only the common row's geometry
// changes, stored bottom-up), updates, an update whose type row is gone, the all-or-nothing
// insert under a database trigger, and a restart that puts every view back in its place on a
// pane of another size. The materials go through the real material service and its compositor.

#include "support/PreviewRig.h"
#include "support/MaterialDisplayHost.h"
#include "assist/MaterialPictureInPictureDisplayView.h"
#include "support/MaterialTestSupport.h"
#include "output/material/QVStreamMaterialFactory.h"
#include "output/material/QVStreamMaterialPictureInPicture.h"
#include "output/material/QVStreamMaterialSlideshow.h"
#include "output/material/QVStreamMaterialSmallGraphics.h"
#include "output/material/QVStreamMaterialTextFont.h"
#include "screen/OutputVideoViewController.h"
#include "output/render/VideoRenderingView.h"
#include "storage/MaterialPictureInPictureDao.h"
#include "support/LogFile.h"
#include "support/MainWindowFixture.h"
#include "uikit/DevicePlaceholderView.h"

#include <gtest/gtest.h>

#include <QMainWindow>

#include <limits>

using namespace pravelo;
using namespace pravelo::screen;
using output::MaterialService;
using output::QVStreamMaterialOverlay;
using pravelo::test::settleEvents;

namespace {

using MaterialPtr = std::shared_ptr<QVStreamMaterialOverlay>;

MaterialPtr make(std::uint64_t type) { return output::QVStreamMaterialFactory::createMaterialModel(type); }

QList<QUrl> imageUrls(int count)
{
    QList<QUrl> urls;
    for (int i = 1; i <= count; ++i)
        urls.push_back(QUrl::fromLocalFile(QStringLiteral("/tmp/slides/slide %1.png").arg(i)));
    return urls;
}

class OutputPaneRowsTest : public test::MainWindowFixture {
protected:
    void SetUp() override
    {
        windowSize = QSize(1280, 720 + OutputVideoViewController::kBottomSpace);
        MainWindowFixture::SetUp();
        startPane();
        ASSERT_EQ(pane->videoView()->size(), QSize(1280, 720));
    }
    void TearDown() override
    {
        stopPane();
        MainWindowFixture::TearDown();
    }

    // A fresh material service and pane over the same database, as at a start of the studio.
    void startPane()
    {
        service = std::make_unique<MaterialService>(db.manager());
        ScreenServices services;
        services.settings = &settings.manager->settings();
        services.jobs = &settings.manager->jobs();
        services.materials = service.get();
        pane = new OutputVideoViewController(services);
        main->setCentralWidget(pane);
        settleEvents();
    }
    void stopPane()
    {
        main->setCentralWidget(new QWidget); // the pane goes before its service
        settleEvents();
        pane = nullptr;
        service.reset();
    }

    std::string commonRow(int32_t id)
    {
        return db.sql("SELECT x, y, width, height, super_width, super_height, overlay_type, locked, visible FROM "
                      "material_table WHERE id = " +
                      std::to_string(id) + ";");
    }
    std::string count(const std::string &table, const std::string &where = "1")
    {
        return db.sql("SELECT count(*) FROM " + table + " WHERE " + where + ";");
    }
    assist::MaterialDisplayBaseView *viewOf(const MaterialPtr &material) const
    {
        for (auto *view : pane->viewArray())
            if (view->material && view->material->uid() == material->uid())
                return view;
        return nullptr;
    }

    pravelo::test::TestDatabase db{"output-pane-rows"};
    test::StudioSettings settings;
    std::unique_ptr<MaterialService> service;
    OutputVideoViewController *pane = nullptr;
};

TEST_F(OutputPaneRowsTest, NewMaterialsGetRowsAndViewsAndMovesStoreOnlyTheirPlace)
{
    EXPECT_TRUE(pane->maskView()->isVisible());
    EXPECT_FALSE(pane->placeholder()->image().isNull());

    // A text: the centred quarter, in the view and in the rows (type 1, unlocked, visible).
    auto text = make(QVStreamMaterialOverlay::kTextFont);
    dynamic_cast<output::QVStreamMaterialTextFont &>(*text).fontSettings().contentText = QStringLiteral("ON AIR");
    ASSERT_EQ(service->addMaterialOverlay(text), MaterialService::AddResult::Added);
    ASSERT_NE(viewOf(text), nullptr);
    EXPECT_EQ(viewOf(text)->frame(), QRectF(480, 270, 320, 180));
    EXPECT_EQ(viewOf(text)->parentWidget(), pane->videoView());
    EXPECT_EQ(commonRow(text->uid()), "480.0|270.0|320.0|180.0|1280.0|720.0|1|0|1\n");
    EXPECT_EQ(db.sql("SELECT contentText FROM material_text_font_table WHERE id = " + std::to_string(text->uid()) + ";"),
              "ON AIR\n");

    // A full-frame graphic fills the picture; a slideshow keeps its three images in order.
    auto full = make(QVStreamMaterialOverlay::kFullFrameGraphics);
    ASSERT_EQ(service->addMaterialOverlay(full), MaterialService::AddResult::Added);
    EXPECT_EQ(viewOf(full)->frame(), QRectF(0, 0, 1280, 720));
    EXPECT_EQ(commonRow(full->uid()), "0.0|0.0|1280.0|720.0|1280.0|720.0|2|0|1\n");
    auto slides = make(QVStreamMaterialOverlay::kSlideshow);
    auto &slideshow = dynamic_cast<output::QVStreamMaterialSlideshow &>(*slides);
    slideshow.tempImageURLs = imageUrls(3);
    ASSERT_EQ(service->addMaterialOverlay(slides), MaterialService::AddResult::Added);
    EXPECT_EQ(db.sql("SELECT mid, path FROM material_slideshow_image_table ORDER BY id;"),
              std::to_string(slides->uid()) + "|file:///tmp/slides/slide%201.png\n" + std::to_string(slides->uid()) +
                  "|file:///tmp/slides/slide%202.png\n" + std::to_string(slides->uid()) +
                  "|file:///tmp/slides/slide%203.png\n");

    // A picture-in-picture without a camera: nothing stored, nothing shown.
    const size_t views = pane->viewArray().size();
    EXPECT_EQ(service->addMaterialOverlay(make(QVStreamMaterialOverlay::kPictureInPicture)),
              MaterialService::AddResult::NoCamera);
    EXPECT_EQ(count("material_picture_in_picture_table"), "0\n");
    EXPECT_EQ(pane->viewArray().size(), views);

    // The pointer moves the text's view to the top-left corner: only the geometry changes (y is
    // stored from the bottom), and the material takes the same place in output pixels.
    const std::string textRowBefore =
        db.sql("SELECT * FROM material_text_font_table WHERE id = " + std::to_string(text->uid()) + ";");
    const std::string createdBefore =
        db.sql("SELECT create_time FROM material_table WHERE id = " + std::to_string(text->uid()) + ";");
    auto *view = viewOf(text);
    view->raise();
    test::Pointer pointer(view);
    pointer.press(QPointF(160, 90));
    pointer.moveBy(-480, -270);
    pointer.release();
    EXPECT_EQ(view->frame(), QRectF(0, 0, 320, 180));
    EXPECT_EQ(commonRow(text->uid()), "0.0|540.0|320.0|180.0|1280.0|720.0|1|0|1\n");
    EXPECT_EQ(db.sql("SELECT create_time FROM material_table WHERE id = " + std::to_string(text->uid()) + ";"),
              createdBefore);
    EXPECT_EQ(db.sql("SELECT * FROM material_text_font_table WHERE id = " + std::to_string(text->uid()) + ";"),
              textRowBefore);
    EXPECT_EQ(text->rect(), QRectF(0, 0, 320, 180));
    EXPECT_EQ(text->imageCtx().rect.x, 0);
    EXPECT_EQ(text->imageCtx().rect.y, 0);
    EXPECT_EQ(text->imageCtx().rect.width, 320);

    // A locked view is not moved and stores nothing.
    text->setLocked(true);
    service->lockMaterialOverlay(text);
    EXPECT_TRUE(view->locked);
    pointer.press(QPointF(160, 90));
    pointer.moveBy(200, 200);
    pointer.release();
    EXPECT_EQ(commonRow(text->uid()), "0.0|540.0|320.0|180.0|1280.0|720.0|1|0|1\n");

    // Updating the slideshow to five images replaces its image rows.
    slideshow.tempImageURLs = imageUrls(5);
    slideshow.isAuto = true;
    service->updateMaterialOverlay(slides);
    EXPECT_EQ(count("material_slideshow_image_table", "mid = " + std::to_string(slides->uid())), "5\n");
    EXPECT_EQ(db.sql("SELECT play_model FROM material_slideshow_table;"), "1\n");

    // An update whose type row was deleted meanwhile writes nothing and leaves the view alone.
    db.sql("DELETE FROM material_text_font_table WHERE id = " + std::to_string(text->uid()) + ";");
    dynamic_cast<output::QVStreamMaterialTextFont &>(*text).fontSettings().contentText = QStringLiteral("CHANGED");
    service->updateMaterialOverlay(text);
    EXPECT_EQ(count("material_text_font_table"), "0\n");
    EXPECT_EQ(db.sql("SELECT create_time FROM material_table WHERE id = " + std::to_string(text->uid()) + ";"),
              createdBefore);

    // Hide and delete change only the views.
    full->setVisible(false);
    service->visitMaterialOverlay(full);
    EXPECT_FALSE(viewOf(full)->isVisible());
    service->removeMaterialOverlay(full);
    EXPECT_EQ(viewOf(full), nullptr);
    EXPECT_EQ(count("material_table", "id = " + std::to_string(full->uid())), "1\n");
}

TEST_F(OutputPaneRowsTest, RestartPutsEveryViewBackInItsPlaceOnAPaneOfAnotherSize)
{
    auto graphic = make(QVStreamMaterialOverlay::kSmallGraphics);
    auto &style = dynamic_cast<output::QVStreamMaterialSmallGraphics &>(*graphic).fontSettings();
    style.contentText = QStringLiteral("Score 2:1");
    style.bgColorHex = QStringLiteral("ff0000");
    style.bgColorAlpha = 1.0;
    style.convertCase = 1;
    ASSERT_EQ(service->addMaterialOverlay(graphic), MaterialService::AddResult::Added);
    auto *view = viewOf(graphic);
    test::Pointer pointer(view);
    pointer.press(QPointF(160, 90));
    pointer.moveBy(-480, -270);
    pointer.release();
    ASSERT_EQ(commonRow(graphic->uid()), "0.0|540.0|320.0|180.0|1280.0|720.0|0|0|1\n");
    auto full = make(QVStreamMaterialOverlay::kFullFrameGraphics);
    ASSERT_EQ(service->addMaterialOverlay(full), MaterialService::AddResult::Added);
    auto slides = make(QVStreamMaterialOverlay::kSlideshow);
    dynamic_cast<output::QVStreamMaterialSlideshow &>(*slides).tempImageURLs = imageUrls(2);
    ASSERT_EQ(service->addMaterialOverlay(slides), MaterialService::AddResult::Added);
    const int32_t graphicId = graphic->uid(), fullId = full->uid(), slidesId = slides->uid();

    // What an older or damaged database may hold: a manual, random slideshow with a duration
    // beyond 32 bits and two unusable image paths; a picture-in-picture of a camera not connected.
    db.sql("UPDATE material_slideshow_table SET play_model = 0, play_setting = 0, duration = 99999999999;"
           "INSERT INTO material_slideshow_image_table (mid, path, create_time) VALUES (" +
           std::to_string(slidesId) + ", '', 0), (" + std::to_string(slidesId) + ", 'not a url', 0);");
    {
        storage::MaterialStoragePictureInPictureEntity pip;
        pip.identifier = slidesId + 1;
        pip.x = 960;
        pip.y = 0;
        pip.width = 320;
        pip.height = 180;
        pip.superWidth = 1280;
        pip.superHeight = 720;
        pip.overlayType = QVStreamMaterialOverlay::kPictureInPicture;
        pip.deviceName = "Camera Not Here";
        storage::MaterialPictureInPictureDao(db.manager()).insertWithEntity(pip);
    }
    graphic.reset();
    full.reset();
    slides.reset();

    stopPane();
    main->resize(640, 360 + OutputVideoViewController::kBottomSpace);
    settleEvents();
    startPane();
    ASSERT_EQ(pane->videoView()->size(), QSize(640, 360));

    const auto find = [&](int32_t id) -> MaterialPtr {
        for (const MaterialPtr &material : service->materialArray())
            if (material->uid() == id)
                return material;
        return nullptr;
    };
    // The small graphic: top-left, at half the points on the half-size pane, and at the very same
    // output pixels as before.
    const MaterialPtr graphicAgain = find(graphicId);
    ASSERT_TRUE(graphicAgain);
    ASSERT_NE(viewOf(graphicAgain), nullptr);
    EXPECT_EQ(viewOf(graphicAgain)->frame(), QRectF(0, 0, 160, 90));
    EXPECT_EQ(graphicAgain->imageCtx().rect.x, 0);
    EXPECT_EQ(graphicAgain->imageCtx().rect.y, 0);
    EXPECT_EQ(graphicAgain->imageCtx().rect.width, 320);
    EXPECT_EQ(graphicAgain->imageCtx().rect.height, 180);
    EXPECT_EQ(dynamic_cast<output::QVStreamMaterialSmallGraphics &>(*graphicAgain).fontSettings().contentText,
              QStringLiteral("Score 2:1"));
    EXPECT_EQ(dynamic_cast<output::QVStreamMaterialSmallGraphics &>(*graphicAgain).fontSettings().convertCase, 1);
    EXPECT_EQ(viewOf(find(fullId))->frame(), QRectF(0, 0, 640, 360));

    const auto &slideshow = dynamic_cast<output::QVStreamMaterialSlideshow &>(*find(slidesId));
    EXPECT_FALSE(slideshow.isAuto);
    EXPECT_FALSE(slideshow.isSequence);
    EXPECT_EQ(slideshow.imageIntervalSeconds, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(slideshow.imageURLs, imageUrls(2));

    // The picture-in-picture gets its view, without a camera, at the stored place (bottom right).
    const MaterialPtr pip = find(slidesId + 1);
    ASSERT_TRUE(pip);
    auto *pipView = dynamic_cast<assist::MaterialPictureInPictureDisplayView *>(viewOf(pip));
    ASSERT_NE(pipView, nullptr);
    EXPECT_EQ(pipView->device(), nullptr);
    EXPECT_EQ(pipView->frame(), QRectF(480, 270, 160, 90));

    // Reloading before an editor opens fills the material again from its rows.
    dynamic_cast<output::QVStreamMaterialSmallGraphics &>(*graphicAgain).fontSettings().contentText = QStringLiteral("x");
    service->reloadBlock(graphicAgain);
    EXPECT_EQ(dynamic_cast<output::QVStreamMaterialSmallGraphics &>(*graphicAgain).fontSettings().contentText,
              QStringLiteral("Score 2:1"));

    // A pull-quality change: every material's pixel rectangle follows the new output width.
    settings.manager->settings().setVideoWidth(640);
    settings.manager->settings().setVideoHeight(360);
    pane->resolutionChanged();
    EXPECT_EQ(graphicAgain->imageCtx().rect.width, 160);
    EXPECT_EQ(viewOf(graphicAgain)->resolutionWidth, 640);
}

TEST_F(OutputPaneRowsTest, AFailedTypeRowLeavesNoCommonRow)
{
    db.sql("CREATE TRIGGER refuse_text BEFORE INSERT ON material_text_font_table "
           "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END;");
    test::LogFile log;
    auto text = make(QVStreamMaterialOverlay::kTextFont);
    ASSERT_EQ(service->addMaterialOverlay(text), MaterialService::AddResult::Added);
    EXPECT_EQ(count("material_table"), "0\n");
    EXPECT_EQ(count("material_text_font_table"), "0\n");
    const std::string lines = log.text();
    size_t found = 0;
    for (size_t at = lines.find("MaterialTextFontDao insert error: "); at != std::string::npos;
         at = lines.find("MaterialTextFontDao insert error: ", at + 1))
        ++found;
    EXPECT_EQ(found, 1u) << lines;
    EXPECT_NE(lines.find("refused by the test"), std::string::npos);
}

} // namespace
