// The material page against the real material service, its compositor and the real database
// (read back with the sqlcipher tool) and the edit tab's real output pane: the
// chooser and the five-material limit, lock, hide and delete as stored, the picture files a delete
// takes, damaged and refused storage, and the picture-in-picture editor with two tools/camera-sim
// cameras of distinct colours, whose pick and cancel are checked in the composed output and whose
// picture-in-picture view on the pane shows the chosen camera and leaves the old one. Pictures
// of the page are saved in <temp>/pravelo-material-frames for review.

#include "support/AssistBench.h"
#include "OutputPaneWindow.h"
#include "CameraFrameCounter.h"

#include "assist/AssistControls.h"
#include "assist/CameraLiveThumbnail.h"
#include "assist/MaterialItemViewController.h"
#include "assist/MaterialPictureInPictureDisplayView.h"
#include "assist/MaterialStorageCellView.h"
#include "assist/MaterialViewController.h"
#include "assist/PictureInPictureViewController.h"
#include "output/material/MaterialBackgroundFile.h"
#include "support/MaterialTestSupport.h"
#include "output/material/QVStreamMaterialFactory.h"
#include "output/material/QVStreamMaterialPictureInPicture.h"
#include "output/material/QVStreamMaterialTextFont.h"
#include "platform/AppPaths.h"
#include "output/render/VideoRenderingView.h"
#include "support/LogFile.h"
#include "support/ToastRecorder.h"
#include "uikit/AlertView.h"
#include "uikit/AppImage.h"
#include "uikit/CustomButton.h"
#include "uikit/DevicePlaceholderView.h"
#include "uikit/L10n.h"
#include "uikit/Localization.h"
#include "uikit/RectButton.h"

#include <QDir>
#include <QFile>
#include <QScrollArea>

using namespace pravelo::test;
using namespace pravelo::assist;
using namespace pravelo::output;
using pravelo::test::flatBlack;
using pravelo::media::FrameWithBufferPtr;
using pravelo::uikit::localized;

namespace {

using MaterialPtr = std::shared_ptr<QVStreamMaterialOverlay>;

// Routes a camera's live flag to the connected-device service, as the studio's hooks do.
class LivingHooks : public pravelo::devices::QVDeviceInfoHooks {
public:
    explicit LivingHooks(QVConnectedService &service) : service_(service) {}
    void checkDevicesRecording() override {}
    bool haveDeviceSdEnough() override { return true; }
    void haveDeviceLiving() override { service_.haveDeviceLiving(); }
    void spaceUnEnoughTip() override {}
    void recordWillEndTipWithRestTime(int, const QString &) override {}

private:
    QVConnectedService &service_;
};

// Mean of one chroma plane (1 = U, 2 = V) over a rectangle given in full-size pixels.
double chromaMean(const AVFrame *frame, int plane, QRect rect)
{
    double sum = 0;
    int count = 0;
    for (int y = rect.top() / 2; y <= rect.bottom() / 2; ++y)
        for (int x = rect.left() / 2; x <= rect.right() / 2; ++x) {
            sum += frame->data[plane][y * frame->linesize[plane] + x];
            ++count;
        }
    return count ? sum / count : 0;
}

class MaterialListTest : public ::testing::Test {
protected:
    MaterialListTest()
    {
        service.setDelegate(collector);
        pane = pravelo::test::showOutputPane(paneWindow, service, bench.service.get());
    }

    // The material's view on the pane, if it has one.
    MaterialDisplayBaseView *viewOf(const MaterialPtr &material) const
    {
        for (MaterialDisplayBaseView *view : pane->viewArray())
            if (view->material == material)
                return view;
        return nullptr;
    }

    void makePage()
    {
        MaterialListEnvironment env;
        env.service = &service;
        env.connected = bench.service.get();
        page = std::make_unique<MaterialViewController>(env, &bench.window);
        page->setOutputPane(pane->materialHooks());
        page->resize(324, 624);
        page->show();
        settle();
    }

    // Runs the queued reloads and sheet changes.
    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }

    MaterialPtr addText(const QString &text)
    {
        MaterialPtr material = QVStreamMaterialFactory::createMaterialModel(QVStreamMaterialOverlay::kTextFont);
        dynamic_cast<QVStreamMaterialTextFont &>(*material).fontSettings().contentText = text;
        EXPECT_EQ(service.addMaterialOverlay(material), MaterialService::AddResult::Added);
        settle();
        return material;
    }

    MaterialStorageCellView *rowOf(const MaterialPtr &material) const
    {
        for (MaterialStorageCellView *row : page->rows())
            if (row->material() == material)
                return row;
        return nullptr;
    }

    std::string sql(const std::string &script) { return db.sql(script); }
    std::string commonRow(int uid)
    {
        return sql("SELECT overlay_type, locked, visible FROM material_table WHERE id = " + std::to_string(uid) + ";");
    }

    // Composes black pictures until `test` holds for one; that picture, or null. The GUI thread
    // keeps handling events meanwhile, so the camera peers and their sessions stay served; a
    // camera's pictures may come slowly on a loaded machine: a long bound, never a measure.
    FrameWithBufferPtr composeUntil(const std::function<bool(const AVFrame *)> &test)
    {
        const FrameWithBufferPtr black = flatBlack();
        FrameWithBufferPtr found;
        waitFor([&] {
            const int seen = collector->count();
            service.enQueueVideoFrame(black.get());
            if (!waitFor([&] { return collector->count() > seen; }))
                return false;
            FrameWithBufferPtr out = collector->last();
            if (out && test(out.get()))
                found = std::move(out);
            return found != nullptr;
        }, kStreamWaitMs);
        return found;
    }

    StudioBench bench;
    pravelo::test::TestDatabase db{::testing::UnitTest::GetInstance()->current_test_info()->name()};
    MaterialService service{db.manager()};
    std::shared_ptr<pravelo::test::FrameCollector> collector = std::make_shared<pravelo::test::FrameCollector>();
    QWidget paneWindow;
    pravelo::screen::OutputVideoViewController *pane = nullptr; // a child of paneWindow
    std::unique_ptr<MaterialViewController> page;
};

TEST_F(MaterialListTest, ChooserShowsFiveKindsAndTheLimitIsFive)
{
    MaterialItemViewController chooser;
    EXPECT_EQ(chooser.size(), QSize(696, 448));
    const std::vector<std::pair<const char *, const char *>> keys{{"matGraphicType", "matImageDesc"},
                                                                 {"matTextType", "matTextDesc"},
                                                                 {"matImageType", "matGraphicDesc"},
                                                                 {"matSlidershowType", "matSlidershowDesc"},
                                                                 {"matCameraType", "matCameraDesc"}};
    const std::vector<QPoint> places{{32, 32}, {356, 32}, {32, 112}, {356, 112}, {32, 192}};
    ASSERT_EQ(chooser.items().size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(chooser.items()[i]->title(), localized(keys[i].first)) << i;
        EXPECT_EQ(chooser.items()[i]->subtitle(), localized(keys[i].second)) << i;
        EXPECT_EQ(chooser.items()[i]->geometry(), QRect(places[i], QSize(308, 64))) << i;
        EXPECT_FALSE(chooser.dataArray()[i].icon.isNull()) << i;
    }
    // Each graphic kind is described as what it is: the small one as a logo, the other as covering
    // the output.
    if (pravelo::uikit::Localization::shared().currentLanguage() == QStringLiteral("en")) {
        EXPECT_EQ(chooser.items()[0]->subtitle(), QStringLiteral("A small picture such as a logo"));
        EXPECT_EQ(chooser.items()[2]->subtitle(), QStringLiteral("A picture over the whole output"));
    }
    std::vector<std::pair<int, QString>> taps;
    chooser.selectItem(1); // no tapBlock: selected silently
    chooser.tapBlock = [&](int index, const QString &title) { taps.emplace_back(index, title); };
    chooser.selectItem(2);
    chooser.selectItem(2); // the tile already selected reports nothing
    ASSERT_EQ(taps.size(), 1u);
    EXPECT_EQ(taps[0], std::make_pair(2, localized("matImageType")));

    // Every picture the page names is delivered.
    for (const char *name : {"material_cell_edit_nor", "material_cell_delete_nor", "material_cell_lock_on",
                             "material_cell_lock_off", "material_cell_visible_off", "material_cell_visible_on",
                             "toast_wanning", "setting_single_chose", "setting_single_chose_sel"})
        EXPECT_FALSE(pravelo::uikit::appImage(QLatin1String(name)).isNull()) << name;

    // Four materials: the chooser opens; an editor confirmed without making a material (a
    // picture-in-picture without a camera picked) adds nothing.
    makePage();
    for (int i = 0; i < 4; ++i)
        addText(QString::number(i));
    pravelo::test::ToastRecorder toasts;
    page->addButton()->click();
    settle();
    ASSERT_TRUE(page->chooser());
    page->chooser()->selectItem(4);
    settle();
    EXPECT_TRUE(!page->chooserSheet() || page->chooserSheet()->isDismissed());
    ASSERT_TRUE(page->editorSheet());
    EXPECT_EQ(page->editor()->size(), QSize(560, 568));
    page->editorSheet()->confirmBtn()->click();
    settle();
    EXPECT_EQ(service.materialArray().size(), 4u);

    // The fifth comes first in the list; then the add button refuses with the toast.
    const MaterialPtr fifth = addText("5");
    ASSERT_EQ(page->rows().size(), 5u);
    EXPECT_EQ(page->rows().front()->material(), fifth);
    EXPECT_EQ(page->rows().front()->title(), localized("matTextType"));
    page->addButton()->click();
    settle();
    EXPECT_FALSE(page->chooser());
    EXPECT_TRUE(waitFor([&] { return toasts.messages.contains(localized("matMaxCount")); }));
}

// The cards name their kind in the language of the moment, also for cards made before a switch.
TEST_F(MaterialListTest, CardNamesFollowTheLanguage)
{
    makePage();
    addText("kept as typed");
    ASSERT_EQ(page->rows().size(), 1u);
    for (const char *language : {"ja", "zh-Hans", "en"}) {
        ASSERT_TRUE(pravelo::uikit::Localization::shared().setCurrentLanguage(QString::fromLatin1(language)));
        EXPECT_TRUE(waitFor([&] { return page->rows().front()->title() == localized("matTextType"); })) << language;
        EXPECT_EQ(dynamic_cast<QVStreamMaterialTextFont &>(*page->rows().front()->material()).fontSettings().contentText,
                  QStringLiteral("kept as typed"));
    }
}

TEST_F(MaterialListTest, LockHideAndDeleteAreStoredAndTakeOnlyTheirOwnPicture)
{
    makePage();
    const MaterialPtr text = addText("ON AIR");
    MaterialPtr graphic = QVStreamMaterialFactory::createMaterialModel(QVStreamMaterialOverlay::kSmallGraphics);
    ASSERT_EQ(service.addMaterialOverlay(graphic), MaterialService::AddResult::Added);
    settle();
    const int uid = graphic->uid();
    EXPECT_EQ(commonRow(text->uid()), "1|0|1\n");

    // Lock twice, reported true then false; stored each time; the view follows.
    MaterialStorageCellView *row = rowOf(text);
    ASSERT_TRUE(row);
    EXPECT_EQ(shownImageName(row->lockButton()), "material_cell_lock_on");
    row->lockButton()->click();
    EXPECT_TRUE(text->locked());
    EXPECT_EQ(shownImageName(row->lockButton()), "material_cell_lock_off");
    EXPECT_EQ(commonRow(text->uid()), "1|1|1\n");
    EXPECT_TRUE(viewOf(text)->locked);
    row->lockButton()->click();
    EXPECT_FALSE(text->locked());
    EXPECT_EQ(commonRow(text->uid()), "1|0|1\n");
    EXPECT_FALSE(viewOf(text)->locked);

    // Hide: stored, the view hidden, the button shows it; the row is not rebuilt.
    row->visibleButton()->click();
    EXPECT_FALSE(text->visible());
    EXPECT_EQ(commonRow(text->uid()), "1|0|0\n");
    EXPECT_TRUE(viewOf(text)->isHidden());
    EXPECT_EQ(shownImageName(row->visibleButton()), "material_cell_visible_off");
    settle();
    EXPECT_EQ(rowOf(text), row);

    // A material without records still reaches the view and the output.
    sql("DELETE FROM material_table WHERE id = " + std::to_string(text->uid()) + ";");
    row->visibleButton()->click();
    EXPECT_TRUE(text->visible());
    EXPECT_FALSE(viewOf(text)->isHidden());

    // Delete the small graphic: its rows go, its own picture file goes, look-alike names stay.
    QDir data(pravelo::platform::AppPaths::dataDir());
    const QStringList kept{QString::asprintf(MaterialBackgroundFile::kSmallGraphicsPattern, uid * 10),
                           QString::asprintf(MaterialBackgroundFile::kFullFramePattern, uid),
                           QStringLiteral("pravelo_materia_small_graphics_uid=%1.png.bak").arg(uid)};
    const QString own = QString::asprintf(MaterialBackgroundFile::kSmallGraphicsPattern, uid);
    for (const QString &name : kept + QStringList{own}) {
        QFile file(data.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("picture");
    }
    rowOf(graphic)->deleteButton()->click();
    settle();
    EXPECT_FALSE(data.exists(own));
    for (const QString &name : kept) {
        EXPECT_TRUE(data.exists(name)) << name.toStdString();
        data.remove(name);
    }
    EXPECT_EQ(sql("SELECT count(*) FROM material_table WHERE id = " + std::to_string(uid) + ";"), "0\n");
    EXPECT_EQ(sql("SELECT count(*) FROM material_small_graphic_table WHERE id = " + std::to_string(uid) + ";"), "0\n");
    ASSERT_EQ(page->rows().size(), 1u);
    EXPECT_EQ(page->rows().front()->material(), text);
    EXPECT_FALSE(viewOf(graphic));

    // Records already gone: the row goes all the same.
    graphic.reset();
    rowOf(text)->deleteButton()->click();
    settle();
    EXPECT_TRUE(page->rows().empty());
    EXPECT_TRUE(service.materialArray().empty());
}

TEST_F(MaterialListTest, DamagedAndRefusedStorageIsHandled)
{
    // A stored material of an unknown kind: a row without title whose edit opens nothing.
    sql("INSERT INTO material_table (id, x, y, width, height, super_width, super_height, overlay_type, create_time,"
        " locked, visible) VALUES (40, 0, 0, 10, 10, 640, 360, 7, 0, 0, 1);");
    service.loadData();
    makePage();
    ASSERT_EQ(page->rows().size(), 1u);
    EXPECT_TRUE(page->rows().front()->title().isEmpty());
    page->rows().front()->editButton()->click();
    settle();
    EXPECT_FALSE(page->editorSheet());

    // A deletion the database refuses: the material leaves the output and the list, the user is
    // told and the log says it.
    const MaterialPtr text = addText("kept");
    sql("CREATE TRIGGER refuse BEFORE DELETE ON material_table BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    pravelo::test::ToastRecorder toasts;
    pravelo::test::LogFile log;
    rowOf(text)->deleteButton()->click();
    settle();
    EXPECT_EQ(service.materialArray().size(), 1u);
    EXPECT_FALSE(rowOf(text));
    EXPECT_TRUE(waitFor([&] { return toasts.messages.contains(localized("baseActionFailed")); }));
    EXPECT_NE(log.text().find("material " + std::to_string(text->uid()) + " is taken off the output"),
              std::string::npos);
    EXPECT_EQ(sql("SELECT count(*) FROM material_text_font_table WHERE id = " + std::to_string(text->uid()) + ";"),
              "1\n");
}

// Two camera peers, red and blue, streaming for real; the pictures are looked at where OpenGL
// draws (run under Xvfb by CTest) and saved for review.
TEST_F(MaterialListTest, PictureInPicturePickAndCancelShowInTheOutput)
{
    auto hooks = std::make_shared<LivingHooks>(*bench.service);
    bench.infoHooks->target = hooks;
    SimCamera &simA = bench.startCamera(pravelo::test::cameraAddress(0), "A");
    SimCamera &simB = bench.startCamera(pravelo::test::cameraAddress(1), "B");
    simA.control->setPushColour("red");
    simB.control->setPushColour("blue");
    const EntityPtr a = bench.connect(simA);
    const EntityPtr b = bench.connect(simB);
    ASSERT_TRUE(a && b);
    makePage();
    EXPECT_EQ(page->livingTipView()->height(), 0);

    // Confirmed without a pick: nothing is added.
    page->addButton()->click();
    settle();
    ASSERT_TRUE(page->chooser());
    const QString reviewDir = QString::fromStdString(pravelo::test::reviewDir().string());
    page->chooserSheet()->window()->grab().save(reviewDir + "/material-chooser.png");
    page->chooser()->selectItem(4);
    settle();
    auto *editor = qobject_cast<PictureInPictureViewController *>(page->editor());
    ASSERT_TRUE(editor);
    ASSERT_EQ(editor->rows().size(), 2u);
    EXPECT_EQ(editor->rows()[1]->name(), b->deviceShortName());
    EXPECT_TRUE(editor->emptyView()->isHidden());
    page->editorSheet()->confirmBtn()->click();
    settle();
    EXPECT_TRUE(service.materialArray().empty());

    // Camera B picked and confirmed: listed, stored with B's name, B's blue in its rectangle.
    page->addButton()->click();
    settle();
    page->chooser()->selectItem(4);
    settle();
    editor = qobject_cast<PictureInPictureViewController *>(page->editor());
    ASSERT_TRUE(editor);
    editor->pick(1);
    EXPECT_EQ(editor->rows()[1]->markImage(), "setting_single_chose_sel");
    EXPECT_EQ(editor->rows()[0]->markImage(), "setting_single_chose");
    ASSERT_TRUE(waitFor([&] {
        return editor->rows()[0]->videoView()->framesDrawn() > 3 && editor->rows()[1]->videoView()->framesDrawn() > 3;
    }, kStreamWaitMs)) << "the cameras' pictures never reached the editor";
    page->editorSheet()->window()->grab().save(reviewDir + "/material-pip-editor.png");
    page->editorSheet()->confirmBtn()->click();
    settle();
    ASSERT_EQ(service.materialArray().size(), 1u);
    const MaterialPtr material = service.materialArray().front();
    auto *pip = dynamic_cast<QVStreamMaterialPictureInPicture *>(material.get());
    ASSERT_TRUE(pip);
    EXPECT_EQ(pip->deviceEntity(), b.get());
    EXPECT_EQ(sql("SELECT device_name FROM material_picture_in_picture_table WHERE id = " +
                  std::to_string(material->uid()) + ";"),
              b->deviceName().toStdString() + "\n");
    const QRect rect(480, 270, 320, 180);
    const QRect inner = rect.adjusted(40, 30, -40, -30);
    const auto blueIn = [&](const AVFrame *f) { return chromaMean(f, 1, inner) > 170 && chromaMean(f, 2, inner) < 140; };
    const auto redIn = [&](const AVFrame *f) { return chromaMean(f, 2, inner) > 170 && chromaMean(f, 1, inner) < 140; };
    FrameWithBufferPtr shown = composeUntil(blueIn);
    ASSERT_TRUE(shown) << "camera B never reached its rectangle";
    EXPECT_NEAR(chromaMean(shown.get(), 1, QRect(0, 0, 400, 200)), 128, 2); // the rest stays black
    pravelo::test::savePng(shown.get(), pravelo::test::reviewDir() / "material-pip-camera-b.png");
    ASSERT_TRUE(waitFor([&] { return page->rows().size() == 1 && page->rows().front()->videoView() &&
                                     page->rows().front()->videoView()->framesDrawn() > 3; }, kStreamWaitMs));
    EXPECT_TRUE(pip->lastAvFrame());

    // The pane's view of the material, a centred quarter of the picture, shows camera B.
    auto *view = dynamic_cast<MaterialPictureInPictureDisplayView *>(viewOf(material));
    ASSERT_TRUE(view);
    EXPECT_EQ(view->frame(), QRectF(240, 135, 160, 90));
    EXPECT_EQ(view->device(), b.get());
    ASSERT_TRUE(waitFor([&] { return view->framesShown() > 3; }, kStreamWaitMs)) << "B's pictures never reached the view";
    const bool drawn = view->videoView()->metalView() && view->videoView()->metalView()->isSupported();
    // The colour at the view's centre on screen, where OpenGL draws.
    const auto viewShows = [&](const char *name, auto colourTest) {
        QImage screen;
        const bool shown = waitFor([&] {
            screen = paneWindow.grab().toImage();
            return colourTest(screen.pixelColor(view->mapTo(&paneWindow, view->rect().center())));
        }, kStreamWaitMs);
        screen.save(reviewDir + "/" + name);
        return shown;
    };
    if (drawn) {
        EXPECT_TRUE(viewShows("material-pip-view-b.png", [](QColor c) { return c.blue() > 200 && c.red() < 60; }));
    }

    // Edited: the pane first puts the material back as stored (a camera changed behind the page's
    // back is undone); camera A picked shows at once; cancel puts B back on the output.
    pip->setDeviceEntity(a.get());
    page->rows().front()->editButton()->click();
    settle();
    EXPECT_EQ(pip->deviceEntity(), b.get());
    editor = qobject_cast<PictureInPictureViewController *>(page->editor());
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->material, material);
    editor->pick(0);
    EXPECT_EQ(pip->deviceEntity(), a.get());
    ASSERT_TRUE(composeUntil(redIn)) << "the pick never reached the output";
    page->editorSheet()->cancleBtn()->click();
    settle();
    EXPECT_EQ(pip->deviceEntity(), b.get());
    ASSERT_TRUE(composeUntil(blueIn)) << "the cancel left camera A on the output";
    EXPECT_EQ(view->device(), b.get());

    // A picked and confirmed: the view follows A, and B's pictures stop reaching it. Over 30 of
    // B's pictures the view shows no more than A delivered (one in flight at either end).
    const auto countA = std::make_shared<pravelo::test::CameraFrameCounter>();
    const auto countB = std::make_shared<pravelo::test::CameraFrameCounter>();
    a->setDelegate(countA);
    b->setDelegate(countB);
    const auto pickAndConfirm = [&](int row) {
        page->rows().front()->editButton()->click();
        settle();
        auto *picker = qobject_cast<PictureInPictureViewController *>(page->editor());
        ASSERT_TRUE(picker);
        picker->pick(row);
        page->editorSheet()->confirmBtn()->click();
        settle();
    };
    pickAndConfirm(0);
    EXPECT_EQ(pip->deviceEntity(), a.get());
    EXPECT_EQ(view->device(), a.get());
    // B took the change in: its delivery thread runs posted work in order, so a consumer joined
    // after the view left gets its first picture only once the view is gone from B (pictures B
    // had queued before, a busy machine's backlog, may still reach the view until then).
    const auto joinedB = std::make_shared<pravelo::test::CameraFrameCounter>();
    b->setDelegate(joinedB);
    ASSERT_TRUE(waitFor([&] { return joinedB->frames.load() >= 1; }, kStreamWaitMs));
    const std::uint64_t shownBefore = view->framesShown();
    const int fromA = countA->frames.load(), fromB = countB->frames.load();
    ASSERT_TRUE(waitFor([&] { return countB->frames.load() >= fromB + 30; }, kStreamWaitMs));
    const int deliveredByA = countA->frames.load() - fromA;
    EXPECT_LE(static_cast<int>(view->framesShown() - shownBefore), deliveredByA + 2);
    if (drawn) {
        EXPECT_TRUE(viewShows("material-pip-view-a.png", [](QColor c) { return c.red() > 200 && c.blue() < 60; }));
    }
    pickAndConfirm(1);
    EXPECT_EQ(view->device(), b.get());
    ASSERT_TRUE(composeUntil(blueIn)) << "B never came back to the output";

    // A camera removed while the editor is open keeps its row; picking it changes nothing.
    page->rows().front()->editButton()->click();
    settle();
    editor = qobject_cast<PictureInPictureViewController *>(page->editor());
    ASSERT_TRUE(editor);
    bench.service->deleteDevice(a);
    settle();
    ASSERT_EQ(editor->rows().size(), 2u);
    editor->pick(0);
    EXPECT_EQ(pip->deviceEntity(), b.get());
    page->editorSheet()->closeBtn()->click();
    settle();
    EXPECT_EQ(pip->deviceEntity(), b.get());

    // Direct live on a camera: the strip shows and pushes the list down; cleared, it collapses.
    b->baseInfo().setDeviceLiving(true);
    ASSERT_TRUE(waitFor([&] { return page->livingTipView()->height() == 30; }));
    settle();
    EXPECT_TRUE(page->livingTipView()->isVisible());
    EXPECT_EQ(page->scrollView()->y(), 30);
    for (int i = 0; i < 4; ++i)
        addText(QString::number(i));
    page->grab().save(reviewDir + "/material-page-five-and-strip.png");
    b->baseInfo().setDeviceLiving(false);
    ASSERT_TRUE(waitFor([&] { return page->livingTipView()->height() == 0; }));
    EXPECT_FALSE(page->livingTipView()->isVisible());
    bench.infoHooks->target = nullptr;
}

} // namespace
