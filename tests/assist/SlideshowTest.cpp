// Slideshows end to end on the edit tab's real output pane, with the real material service, its
// compositor and the database (read back with the sqlcipher tool): the bar's stepping on one and
// two slideshows, the automatic change on a ticker the test fires itself, pictures that are gone,
// the editor (limits, moves, clear, cancel), the drop area's tests of a drag, the open dialog's
// size filter and the file rows. The pictures are solid colours made by ffmpeg; what the output
// shows is read from composed pictures. Screenshots go to <temp>/pravelo-material-frames.

#include "support/AssistBench.h"
#include "support/MaterialDisplayHost.h"

#include "assist/MaterialContentViews.h"
#include "assist/MaterialSlideshowDisplayView.h"
#include "assist/MaterialViewController.h"
#include "assist/SlideDragDropView.h"
#include "assist/SliderFileCellView.h"
#include "assist/SlideshowControlBar.h"
#include "assist/SlideshowFileFilter.h"
#include "assist/SlideshowTicker.h"
#include "assist/SlideshowViewController.h"
#include "support/MaterialTestSupport.h"
#include "output/material/QVStreamMaterialFactory.h"
#include "output/material/QVStreamMaterialSlideshow.h"
#include "screen/OutputVideoViewController.h"
#include "support/LogFile.h"
#include "uikit/AlertView.h"
#include "uikit/CustomButton.h"
#include "uikit/L10n.h"
#include "uikit/PopoverView.h"
#include "uikit/RectButton.h"
#include "uikit/RectSlider.h"
#include "uikit/RectTextField.h"

#include <QDialogButtonBox>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QAbstractItemView>
#include <QListWidget>
#include <QPushButton>
#include <QMimeData>

#include <deque>

using namespace pravelo::test;
using namespace pravelo::assist;
using namespace pravelo::output;
using pravelo::test::flatBlack;
using pravelo::media::FrameWithBufferPtr;
using pravelo::uikit::localized;

namespace {

using MaterialPtr = std::shared_ptr<QVStreamMaterialOverlay>;
namespace fs = std::filesystem;

// A ticker the test fires; it counts its starts, so a restart (a fresh full interval) shows.
class ManualTicker : public SlideshowTicker {
public:
    struct State {
        bool active = false;
        int starts = 0;
        std::chrono::milliseconds interval{0};
        std::function<void()> tick;
    };
    explicit ManualTicker(std::shared_ptr<State> state) : state_(std::move(state)) {}
    void start(std::chrono::milliseconds interval, std::function<void()> tick) override
    {
        state_->active = true;
        ++state_->starts;
        state_->interval = interval;
        state_->tick = std::move(tick);
    }
    void stop() override { state_->active = false; }
    bool isActive() const override { return state_->active; }

private:
    std::shared_ptr<State> state_;
};

void fire(ManualTicker::State &ticker)
{
    ASSERT_TRUE(ticker.active);
    ticker.tick();
    QCoreApplication::processEvents(); // the queued bar text
}

// Three 640 x 360 solid-colour pictures made by ffmpeg, once for the whole run.
const std::vector<QUrl> &colourPictures()
{
    static pravelo::test::ScratchDir dir("slideshow-pictures");
    static std::vector<QUrl> urls = [] {
        std::vector<QUrl> made;
        for (const char *colour : {"red", "green", "blue"}) {
            const fs::path png = dir.path() / (std::string(colour) + ".png");
            pravelo::test::runOutput({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                      std::string("color=") + colour + ":size=640x360", "-frames:v", "1",
                                      png.string()});
            made.push_back(QUrl::fromLocalFile(QString::fromStdString(png.string())));
        }
        return made;
    }();
    return urls;
}

QList<QUrl> pictures(const std::vector<int> &indexes)
{
    QList<QUrl> list;
    for (int index : indexes)
        list.append(colourPictures().at(static_cast<size_t>(index)));
    return list;
}

// The colour at an output pixel: "red", "green", "blue", "black" or "other" (YUV 4:2:0).
std::string colourAt(const AVFrame *frame, int x, int y)
{
    const int luma = frame->data[0][y * frame->linesize[0] + x];
    const int u = frame->data[1][(y / 2) * frame->linesize[1] + x / 2];
    const int v = frame->data[2][(y / 2) * frame->linesize[2] + x / 2];
    if (v > 200 && u < 128)
        return "red";
    if (u > 200 && v < 140)
        return "blue";
    if (u < 110 && v < 110 && luma > 50)
        return "green";
    if (luma < 40 && std::abs(u - 128) < 8 && std::abs(v - 128) < 8)
        return "black";
    return "other";
}

// How many pixels of `picture` inside `area` lie near `colour`.
int pixelsNear(const QImage &picture, const QRect &area, const QColor &colour, int tolerance = 40)
{
    int near = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor seen = picture.pixelColor(x, y);
            if (std::abs(seen.red() - colour.red()) + std::abs(seen.green() - colour.green()) +
                    std::abs(seen.blue() - colour.blue()) <
                tolerance)
                ++near;
        }
    return near;
}

class SlideshowTest : public ::testing::Test {
protected:
    SlideshowTest()
    {
        service.setDelegate(collector);
        window.resize(640, 360 + pravelo::screen::OutputVideoViewController::kBottomSpace);
        pravelo::screen::ScreenServices services;
        services.materials = &service;
        pane = new pravelo::screen::OutputVideoViewController(services, &window);
        pane->setGeometry(window.rect());
        window.show();
        settle();
    }

    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }

    // A slideshow added as a confirmed editor adds it; its view runs on a ticker of the test's.
    MaterialSlideshowDisplayView *addSlideshow(const QList<QUrl> &urls, bool isAuto, bool isSequence, int seconds,
                                               std::shared_ptr<ManualTicker::State> ticker = {})
    {
        MaterialPtr material = QVStreamMaterialFactory::createMaterialModel(QVStreamMaterialOverlay::kSlideshow);
        auto &show = dynamic_cast<QVStreamMaterialSlideshow &>(*material);
        show.isAuto = isAuto;
        show.isSequence = isSequence;
        show.imageIntervalSeconds = seconds;
        show.tempImageURLs = urls;
        EXPECT_EQ(service.addMaterialOverlay(material), MaterialService::AddResult::Added);
        auto *view = qobject_cast<MaterialSlideshowDisplayView *>(pane->viewArray().back());
        EXPECT_TRUE(view);
        if (!view)
            return nullptr;
        view->setTicker(std::make_unique<ManualTicker>(ticker ? ticker : std::make_shared<ManualTicker::State>()));
        view->applyMaterial(material); // starts again on the test's ticker
        return view;
    }

    // The user releases the mouse on the view: the bar binds to it.
    static void pick(MaterialSlideshowDisplayView *view)
    {
        pravelo::test::Pointer pointer(view);
        pointer.press({10, 10});
        pointer.release();
    }

    SlideshowControlBar *bar() const { return pane->slideshowBar(); }
    void tap(int tag)
    {
        bar()->buttonWithTag(tag)->click();
        QCoreApplication::processEvents();
    }

    // The colour the output shows at the middle of the view's place (a view of the default
    // quarter in the middle of the picture lies over the output's centre).
    std::string shownColour()
    {
        // Counted before the picture goes in: the compositor may hand its output back before
        // this thread looks again.
        const FrameWithBufferPtr black = flatBlack();
        const int seen = collector->count();
        service.enQueueVideoFrame(black.get());
        if (!pravelo::test::waitUntil([&] { return collector->count() > seen; }))
            return "none";
        const FrameWithBufferPtr out = collector->last();
        return out ? colourAt(out.get(), 640, 360) : "none";
    }

    StudioBench bench;
    pravelo::test::TestDatabase db{::testing::UnitTest::GetInstance()->current_test_info()->name()};
    MaterialService service{db.manager()};
    std::shared_ptr<pravelo::test::FrameCollector> collector = std::make_shared<pravelo::test::FrameCollector>();
    QWidget window;
    pravelo::screen::OutputVideoViewController *pane = nullptr;
};

} // namespace

// The bar's buttons step the bound slideshow as the user expects, in each mode.
TEST_F(SlideshowTest, BarStepsTheBoundSlideshow)
{
    struct Case {
        const char *name;
        std::vector<int> pictures;
        bool isAuto;
        bool isSequence;
        std::deque<int> draws;  // what the random source gives
        std::vector<int> taps;  // bar button tags
        std::vector<int> indexes; // currentIndex after each tap
        const char *barText;
        bool playEnabled;
    };
    const int first = SlideshowControlBar::firstTag, next = SlideshowControlBar::nextTag,
              previous = SlideshowControlBar::previousTag;
    const std::vector<Case> cases = {
        {"one picture", {0}, true, true, {}, {next, next}, {0, 0}, "1/1", true},
        {"three in sequence", {0, 1, 2}, true, true, {}, {next, next, next, previous}, {1, 2, 0, 2}, "3/3", true},
        {"previous from the first", {0, 1, 2}, false, true, {}, {previous, previous}, {2, 1}, "2/3", false},
        {"random may repeat", {0, 1, 2}, true, false, {2, 2, 0}, {next, next, next}, {2, 2, 0}, "1/3", true},
        {"manual steps by hand", {0, 1, 2}, false, true, {}, {next, next, first}, {1, 2, 0}, "1/3", false},
        {"first on an empty one", {}, true, true, {}, {first, next}, {-1, -1}, "0/0", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MaterialSlideshowDisplayView *view = addSlideshow(pictures(c.pictures), c.isAuto, c.isSequence, 5);
        ASSERT_TRUE(view);
        auto draws = std::make_shared<std::deque<int>>(c.draws);
        view->setRandomIndex([draws](int) {
            const int drawn = draws->front();
            draws->pop_front();
            return drawn;
        });
        pick(view);
        ASSERT_TRUE(bar()->isVisible());
        EXPECT_EQ(bar()->viewUid, int(view->material->uid()));
        EXPECT_EQ(bar()->buttonWithTag(SlideshowControlBar::playTag)->isEnabled(), c.playEnabled);
        for (size_t i = 0; i < c.taps.size(); ++i) {
            tap(c.taps[i]);
            EXPECT_EQ(view->currentIndex, c.indexes[i]) << "after tap " << i;
        }
        EXPECT_EQ(bar()->text(), c.barText);
        EXPECT_EQ(bar()->slideshowImageLabel()->text(), c.barText);
        service.removeMaterialOverlay(view->material);
        settle();
        EXPECT_FALSE(bar()->isVisible()) << "deleting the bound slideshow hides the bar";
    }
}

// Two slideshows, one bar: taps reach only the bound one; an automatic step of the other writes
// its own position; a click outside every view and a still material's view hide the bar.
TEST_F(SlideshowTest, TwoSlideshowsShareTheBar)
{
    auto tickerB = std::make_shared<ManualTicker::State>();
    MaterialSlideshowDisplayView *a = addSlideshow(pictures({0, 1, 2}), false, true, 5);
    MaterialSlideshowDisplayView *b = addSlideshow(pictures({2, 1}), true, true, 5, tickerB);
    ASSERT_TRUE(a && b);
    pick(a);
    tap(SlideshowControlBar::nextTag);
    EXPECT_EQ(a->currentIndex, 1);
    EXPECT_EQ(b->currentIndex, 0);
    EXPECT_EQ(bar()->text(), "2/3");
    fire(*tickerB);
    EXPECT_EQ(b->currentIndex, 1);
    EXPECT_EQ(bar()->text(), "2/2") << "an automatic step writes its own position";
    EXPECT_EQ(bar()->viewUid, int(a->material->uid()));

    // Hiding either slideshow hides the bar with it; showing one shows it.
    b->material->setVisible(false);
    service.visitMaterialOverlay(b->material);
    EXPECT_FALSE(bar()->isVisible());
    b->material->setVisible(true);
    service.visitMaterialOverlay(b->material);
    EXPECT_TRUE(bar()->isVisible());

    pravelo::test::Pointer outside(pane);
    outside.press({5, 5});
    outside.release();
    EXPECT_FALSE(bar()->isVisible());
}

// The automatic change: a full interval after each apply and each play, the interval kept to
// 1..60 whatever is stored, pause stops it, a picture that is gone leaves the ground and goes on.
TEST_F(SlideshowTest, AutomaticChangeRunsOnItsInterval)
{
    const struct {
        int stored;
        int kept;
    } intervals[] = {{0, 1}, {-5, 1}, {1000, 60}, {7, 7}};
    for (const auto &interval : intervals) {
        auto ticker = std::make_shared<ManualTicker::State>();
        MaterialSlideshowDisplayView *view = addSlideshow(pictures({0, 1}), true, true, interval.stored, ticker);
        ASSERT_TRUE(view);
        EXPECT_TRUE(ticker->active);
        EXPECT_EQ(ticker->interval, std::chrono::seconds(interval.kept)) << interval.stored;
        service.removeMaterialOverlay(view->material);
    }

    // The third file is deleted after it was listed.
    pravelo::test::ScratchDir dir("slideshow-gone");
    const fs::path gone = dir.path() / "gone.png";
    fs::copy_file(colourPictures()[2].toLocalFile().toStdString(), gone);
    QList<QUrl> urls = pictures({0, 1});
    urls.append(QUrl::fromLocalFile(QString::fromStdString(gone.string())));
    auto ticker = std::make_shared<ManualTicker::State>();
    MaterialSlideshowDisplayView *view = addSlideshow(urls, true, true, 5, ticker);
    ASSERT_TRUE(view);
    fs::remove(gone);
    pick(view);
    EXPECT_TRUE(bar()->buttonWithTag(SlideshowControlBar::playTag)->isChecked());
    EXPECT_EQ(shownColour(), "red");
    fire(*ticker);
    EXPECT_EQ(shownColour(), "green");
    fire(*ticker);
    EXPECT_EQ(view->currentIndex, 2);
    EXPECT_EQ(shownColour(), "black") << "a picture that is gone shows the empty ground";
    EXPECT_TRUE(ticker->active);
    fire(*ticker);
    EXPECT_EQ(shownColour(), "red");

    tap(SlideshowControlBar::playTag); // pause
    EXPECT_FALSE(ticker->active);
    EXPECT_FALSE(view->isPlaying);
    const int starts = ticker->starts;
    tap(SlideshowControlBar::playTag); // play: a fresh full interval
    EXPECT_TRUE(ticker->active);
    EXPECT_EQ(ticker->starts, starts + 1);
    EXPECT_TRUE(view->isPlaying);
}

// Built in the real editor through the material page, confirmed, stored, shown and stepped; a
// cancelled edit leaves the stored slideshow playing and shows it again on reopening.
TEST_F(SlideshowTest, EditorBuildsAStoredSlideshowThatPlays)
{
    MaterialListEnvironment env;
    env.service = &service;
    env.connected = bench.service.get();
    MaterialViewController page(env, &bench.window);
    page.setOutputPane(pane->materialHooks());
    page.show();
    page.openNewMaterialEditor(int(QVStreamMaterialOverlay::kSlideshow), localized("matSlidershowType"));
    auto *editor = qobject_cast<SlideshowViewController *>(page.editor());
    ASSERT_TRUE(editor);
    editor->reloadURL(pictures({0, 1, 2})); // as the open dialog hands them over
    editor->durationSlider()->setValue(1);
    page.editorSheet()->confirmBtn()->click();
    settle();

    ASSERT_EQ(pane->viewArray().size(), 1u);
    auto *view = qobject_cast<MaterialSlideshowDisplayView *>(pane->viewArray()[0]);
    ASSERT_TRUE(view);
    const int uid = int(view->material->uid());
    std::string expectedRows;
    for (const QUrl &url : pictures({0, 1, 2}))
        expectedRows += std::to_string(uid) + "|" + url.toString().toStdString() + "\n";
    EXPECT_EQ(db.sql("SELECT mid, path FROM material_slideshow_image_table ORDER BY id;"), expectedRows);
    EXPECT_EQ(db.sql("SELECT play_model, play_setting, duration FROM material_slideshow_table WHERE id = " +
                     std::to_string(uid) + ";"),
              "1|1|1\n");

    auto ticker = std::make_shared<ManualTicker::State>();
    view->setTicker(std::make_unique<ManualTicker>(ticker));
    view->applyMaterial(view->material);
    EXPECT_EQ(ticker->interval, std::chrono::seconds(1));
    pick(view);
    std::vector<std::string> seen{shownColour()};
    std::vector<QString> texts{bar()->text()};
    for (int step = 0; step < 3; ++step) {
        fire(*ticker);
        seen.push_back(shownColour());
        texts.push_back(bar()->text());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"red", "green", "blue", "red"}));
    EXPECT_EQ(texts, (std::vector<QString>{"1/3", "2/3", "3/3", "1/3"}));
    tap(SlideshowControlBar::nextTag);
    EXPECT_EQ(shownColour(), "green");
    EXPECT_EQ(bar()->text(), "2/3");
    window.grab().save(QString::fromStdString((pravelo::test::reviewDir() / "slideshow-pane-bar.png").string()));

    // Edited to random with one picture fewer, then cancelled: the stored settings come back.
    page.rows().front()->editButton()->click();
    settle();
    editor = qobject_cast<SlideshowViewController *>(page.editor());
    ASSERT_TRUE(editor);
    editor->randomButton()->click();
    editor->sliderFileCellViewDelete(editor->cellAt(0));
    page.editorSheet()->cancleBtn()->click();
    settle();
    page.rows().front()->editButton()->click();
    settle();
    editor = qobject_cast<SlideshowViewController *>(page.editor());
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->sequenceButton()->isChecked());
    EXPECT_EQ(editor->dataArray(), pictures({0, 1, 2}));
    EXPECT_EQ(dynamic_cast<QVStreamMaterialSlideshow &>(*view->material).imageURLs, pictures({0, 1, 2}));
    page.editorSheet()->cancleBtn()->click();
    settle();
}

// The editor's list: a new slideshow's settings, the 60 limit, duplicates, moves at the ends,
// clear, and the slider's ends.
TEST_F(SlideshowTest, EditorListKeepsItsRules)
{
    // In the main window, where the move menu opens.
    bench.window.resize(600, 640);
    SlideshowViewController editor(&bench.window);
    editor.viewDidLoad();
    editor.show();
    auto *show = editor.slideshow();
    ASSERT_TRUE(show);
    EXPECT_TRUE(show->isAuto);
    EXPECT_TRUE(show->isSequence);
    EXPECT_EQ(show->imageIntervalSeconds, 30);
    EXPECT_TRUE(editor.sequenceButton()->isChecked() && editor.autoButton()->isChecked());
    EXPECT_EQ(editor.durationLabel()->text(), "30s");
    EXPECT_EQ(editor.countLabel()->text(), localized("matSlidershowImags") + "(0/60)");
    EXPECT_FALSE(editor.tableView()->isVisible());
    EXPECT_FALSE(editor.editView()->isVisible());
    EXPECT_TRUE(editor.plusButton()->isVisible());
    EXPECT_FALSE(editor.hintLabel()->text().contains("1M"));
    editor.grab().save(QString::fromStdString((pravelo::test::reviewDir() / "slideshow-editor-empty.png").string()));

    // 58 + 3 adds none, 58 + 2 reaches 60, then nothing more; a file given twice is listed twice.
    QList<QUrl> many;
    for (int i = 0; i < 58; ++i)
        many.append(colourPictures()[size_t(i % 3)]);
    editor.reloadURL(many);
    editor.reloadURL(pictures({0, 1, 2}));
    EXPECT_EQ(editor.dataArray().size(), 58);
    editor.reloadURL(pictures({1, 1}));
    EXPECT_EQ(editor.dataArray().size(), 60);
    EXPECT_EQ(editor.dataArray().count(colourPictures()[1]), 21);
    editor.reloadURL(pictures({0}));
    EXPECT_EQ(editor.countLabel()->text(), localized("matSlidershowImags") + "(60/60)");
    EXPECT_EQ(show->tempImageURLs, editor.dataArray());
    EXPECT_TRUE(show->imageURLs.isEmpty()) << "the played list waits for the confirm";

    editor.clearImages();
    EXPECT_EQ(editor.countLabel()->text(), localized("matSlidershowImags") + "(0/60)");
    EXPECT_TRUE(show->tempImageURLs.isEmpty());
    EXPECT_TRUE(editor.editView()->isVisible()) << "the list's look stays until the next addition";

    // Moves: the ends stay, the second-to-last to the bottom swaps with the last.
    editor.reloadURL(pictures({0, 1, 2}));
    const struct {
        int item, row;
        std::vector<int> after;
    } moves[] = {
        {SlideshowViewController::moveUp, 0, {0, 1, 2}},     {SlideshowViewController::moveTop, 0, {0, 1, 2}},
        {SlideshowViewController::moveDown, 2, {0, 1, 2}},   {SlideshowViewController::moveBottom, 2, {0, 1, 2}},
        {SlideshowViewController::moveBottom, 1, {0, 2, 1}}, {SlideshowViewController::moveTop, 2, {1, 0, 2}},
        {SlideshowViewController::moveUp, 2, {1, 2, 0}},     {SlideshowViewController::moveDown, 0, {2, 1, 0}},
        {4, 0, {2, 1, 0}},                                   {SlideshowViewController::moveDown, -1, {2, 1, 0}},
    };
    for (const auto &move : moves) {
        editor.moveImage(move.item, move.row);
        EXPECT_EQ(editor.dataArray(), pictures(move.after)) << move.item << " on " << move.row;
        for (int row = 0; row < 3; ++row)
            EXPECT_EQ(editor.cellAt(row)->titleLabel()->text(), pictures(move.after)[row].toString());
    }
    EXPECT_EQ(show->tempImageURLs, editor.dataArray());

    // The move menu opens from a row's more button with its four items.
    editor.cellAt(1)->buttonWithTag(SliderFileCellView::moreTag)->click();
    ASSERT_TRUE(editor.moveMenu());
    EXPECT_EQ(editor.moveMenu()->items().size(), 4);
    for (pravelo::uikit::PopoverCollectionItem *item : editor.moveMenu()->items()) {
        const QLabel *title = item->titleLabel();
        EXPECT_LE(title->fontMetrics().horizontalAdvance(title->text()), title->width()) << "cut: " << title->text().toStdString();
    }
    for (int row = 0; row < 3; ++row)
        ASSERT_TRUE(waitFor([&] { return editor.cellAt(row)->thumbnailLoaded(); }));
    EXPECT_TRUE(editor.moveMenu()->showInUp());
    bench.window.grab().save(QString::fromStdString((pravelo::test::reviewDir() / "slideshow-editor-move-menu.png").string()));
    editor.moveMenu()->chooseItem(SlideshowViewController::moveTop);
    EXPECT_EQ(editor.dataArray(), pictures({1, 2, 0}));

    for (int value : {1, 60}) {
        editor.durationSlider()->setValue(value);
        EXPECT_EQ(editor.durationLabel()->text(), QString::number(value) + "s");
        EXPECT_EQ(show->imageIntervalSeconds, value);
    }
}

// The order and mode rows: both choices of each drawn side by side, the chosen one with its blue
// title; a tap writes the material, a tap on the chosen one keeps it chosen.
TEST_F(SlideshowTest, OptionRowsChooseOrderAndMode)
{
    SlideshowViewController editor;
    editor.viewDidLoad();
    editor.resize(MaterialDetailViewController::kWidth, MaterialDetailViewController::kHeight);
    editor.show();
    settle();
    QVStreamMaterialSlideshow *show = editor.slideshow();
    ASSERT_TRUE(show);
    const QColor grey("#949597"), blue("#2D9BFF");
    const struct {
        const char *name;
        pravelo::uikit::RectButton *preset, *other;
        bool QVStreamMaterialSlideshow::*field;
    } rows[] = {
        {"order", editor.sequenceButton(), editor.randomButton(), &QVStreamMaterialSlideshow::isSequence},
        {"mode", editor.autoButton(), editor.manualButton(), &QVStreamMaterialSlideshow::isAuto},
    };
    // Draws the page and tells whether `on` shows blue and `off` grey, and nothing blue.
    const auto shows = [&](pravelo::uikit::RectButton *on, pravelo::uikit::RectButton *off) {
        const QImage page = editor.grab().toImage();
        return pixelsNear(page, on->geometry(), blue) > 20 && pixelsNear(page, off->geometry(), blue) == 0 &&
               pixelsNear(page, off->geometry(), grey) > 20;
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(row.preset->isVisible() && row.other->isVisible());
        for (const pravelo::uikit::RectButton *button : {row.preset, row.other}) {
            EXPECT_FALSE(button->text().isEmpty());
            EXPECT_TRUE(button->rect().contains(button->titleRect().toAlignedRect())) << "title cut";
        }
        EXPECT_FALSE(row.preset->geometry().intersects(row.other->geometry()));
        EXPECT_TRUE(editor.rect().contains(row.preset->geometry()) && editor.rect().contains(row.other->geometry()));
        EXPECT_TRUE(shows(row.preset, row.other));
        EXPECT_TRUE(show->*row.field);
        for (int tap = 0; tap < 2; ++tap) { // the second tap is on the chosen one
            QTest::mouseClick(row.other, Qt::LeftButton);
            EXPECT_FALSE(show->*row.field);
            EXPECT_TRUE(row.other->isChecked() && !row.preset->isChecked());
            EXPECT_TRUE(shows(row.other, row.preset));
        }
        QTest::mouseClick(row.preset, Qt::LeftButton);
        EXPECT_TRUE(show->*row.field);
        EXPECT_TRUE(shows(row.preset, row.other));
    }
    // The mode row's left choice lines up under the order row's.
    EXPECT_EQ(editor.autoButton()->geometry().right(), editor.sequenceButton()->geometry().right());
    editor.grab().save(QString::fromStdString((pravelo::test::reviewDir() / "slideshow-editor-options.png").string()));
}

// A row: the file's text; a file that is no picture keeps a black thumbnail; two quick clicks on
// delete remove one row.
TEST_F(SlideshowTest, RowsShowTheirFileAndDeleteOnce)
{
    pravelo::test::ScratchDir dir("slideshow-rows");
    const fs::path notPicture = dir.path() / "broken.png";
    std::ofstream(notPicture) << "no picture here";
    SlideshowViewController editor;
    editor.viewDidLoad();
    editor.show();
    const QUrl broken = QUrl::fromLocalFile(QString::fromStdString(notPicture.string()));
    editor.reloadURL({colourPictures()[0], broken, colourPictures()[2]});
    for (int row = 0; row < 3; ++row)
        ASSERT_TRUE(pravelo::test::waitUntil([&] {
            QCoreApplication::processEvents();
            return editor.cellAt(row)->thumbnailLoaded();
        }));
    // The rows as drawn: the pictures' colours in their thumbnails, black for the broken file.
    settle();
    const QImage drawn = editor.grab().toImage();
    editor.grab().save(QString::fromStdString((pravelo::test::reviewDir() / "slideshow-editor-rows.png").string()));
    const struct {
        int row;
        QColor colour;
    } thumbnails[] = {{0, Qt::red}, {1, Qt::black}, {2, Qt::blue}};
    for (const auto &thumbnail : thumbnails) {
        FilledView *view = editor.cellAt(thumbnail.row)->thumbnailView();
        const QRect place(view->mapTo(&editor, QPoint(0, 0)), view->size());
        ASSERT_FALSE(place.isEmpty());
        EXPECT_GT(pixelsNear(drawn, place, thumbnail.colour), place.width() * place.height() * 9 / 10)
            << "row " << thumbnail.row;
    }
    EXPECT_TRUE(editor.cellAt(1)->thumbnailView()->image().isNull());
    EXPECT_EQ(editor.cellAt(1)->thumbnailView()->fill(), QColor(Qt::black));
    // A moved row shows its picture at once, not black until it is decoded again.
    editor.moveImage(SlideshowViewController::moveDown, 0);
    const QImage moved = editor.cellAt(1)->thumbnailView()->image();
    EXPECT_EQ(pixelsNear(moved, moved.rect(), Qt::red), moved.width() * moved.height());
    editor.moveImage(SlideshowViewController::moveUp, 1);
    EXPECT_EQ(editor.cellAt(1)->titleLabel()->text(), broken.toString());

    pravelo::uikit::RectButton *deleteButton = editor.cellAt(1)->buttonWithTag(SliderFileCellView::deleteTag);
    deleteButton->click();
    deleteButton->click();
    settle();
    EXPECT_EQ(editor.dataArray(), pictures({0, 2}));
}

// What a drag offers: only accepted extensions, in any case; the outline while it is over.
TEST_F(SlideshowTest, DropAreaTakesOnlyPictureFiles)
{
    SlideshowViewController editor;
    editor.viewDidLoad();
    editor.show();
    SlideDragDropView *area = editor.dropView();
    const struct {
        QStringList names;
        bool accepted;
    } drags[] = {
        {{"/tmp/A.PNG", "/tmp/b.jpeg"}, true},
        {{"/tmp/c.png", "/tmp/d.gif"}, false},
        {{"/tmp/noextension"}, false},
        {{"/tmp/e.Bmp", "/tmp/f.JPG"}, true},
    };
    for (const auto &drag : drags) {
        SCOPED_TRACE(drag.names.join(",").toStdString());
        QList<QUrl> urls;
        for (const QString &name : drag.names)
            urls.append(QUrl::fromLocalFile(name));
        QMimeData data;
        data.setUrls(urls);
        const QPoint middle = area->rect().center();
        QDragEnterEvent enter(middle, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(area, &enter);
        EXPECT_EQ(area->borderColor(), QColor(Qt::blue));
        QDragMoveEvent move(middle, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(area, &move);
        EXPECT_EQ(move.isAccepted(), drag.accepted);
        if (drag.accepted) {
            EXPECT_EQ(move.dropAction(), Qt::CopyAction);
        }
        const qsizetype before = editor.dataArray().size();
        if (drag.accepted) {
            QDropEvent drop(middle, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(area, &drop);
            EXPECT_EQ(editor.dataArray().mid(before), urls) << "one hand-over, in the drag's order";
        } else {
            QDragLeaveEvent leave;
            QCoreApplication::sendEvent(area, &leave);
            EXPECT_EQ(editor.dataArray().size(), before);
        }
        EXPECT_EQ(area->borderColor(), QColor(55, 81, 132));
    }
}

// The open dialog's filter greys out files over 8 MiB and files it cannot measure; a dropped
// file over 8 MiB is still listed.
TEST_F(SlideshowTest, OpenDialogOffersFilesUpToEightMebibytes)
{
    pravelo::test::ScratchDir dir("slideshow-sizes");
    const fs::path atLimit = dir.path() / "limit.png", over = dir.path() / "over.png";
    pravelo::test::runOutput({"truncate", "-s", "8388608", atLimit.string()});
    pravelo::test::runOutput({"truncate", "-s", "8388609", over.string()});
    pravelo::test::LogFile log;
    const struct {
        fs::path path;
        bool enabled;
    } files[] = {{atLimit, true}, {over, false}, {dir.path(), true}, {dir.path() / "missing.png", false}};
    for (const auto &file : files)
        EXPECT_EQ(SlideshowFileFilter::shouldEnable(QFileInfo(QString::fromStdString(file.path.string()))),
                  file.enabled)
            << file.path;
    EXPECT_NE(log.text().find("Error getting file size: "), std::string::npos);

    SlideshowViewController editor;
    editor.viewDidLoad();
    const QUrl big = QUrl::fromLocalFile(QString::fromStdString(over.string()));
    QMimeData data;
    data.setUrls({big});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(editor.dropView(), &enter);
    QDropEvent drop(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(editor.dropView(), &drop);
    EXPECT_EQ(editor.dataArray(), QList<QUrl>{big});

    // The dialog as the user meets it: the larger file greyed out and not selectable by a click;
    // two files picked together land in the list in the dialog's order; a typed name of the
    // larger file is refused all the same.
    std::ofstream(dir.path() / "notes.txt") << "not offered";
    const QUrl limitUrl = QUrl::fromLocalFile(QString::fromStdString(atLimit.string()));
    const QUrl redUrl = colourPictures()[0];
    fs::copy_file(fs::path(redUrl.toLocalFile().toStdString()), dir.path() / "red.png");
    const QUrl copiedRed = QUrl::fromLocalFile(QString::fromStdString((dir.path() / "red.png").string()));
    const auto openPanel = [&]() -> QFileDialog * {
        editor.addButton()->click();
        QFileDialog *panel = editor.imagePanel();
        if (!panel)
            return nullptr;
        panel->setDirectory(QString::fromStdString(dir.path().string()));
        return panel;
    };
    QFileDialog *panel = openPanel();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(panel->fileMode(), QFileDialog::ExistingFiles);
    // The view the dialog shows (its list or its details).
    QAbstractItemView *fileList = nullptr;
    for (const char *name : {"listView", "treeView"})
        if (auto *view = panel->findChild<QAbstractItemView *>(QLatin1String(name)); view && view->isVisible())
            fileList = view;
    ASSERT_TRUE(fileList);
    const auto entry = [&](const QString &name) {
        const QModelIndexList found =
            fileList->model()->match(fileList->model()->index(0, 0, fileList->rootIndex()), Qt::DisplayRole, name, 1,
                                     Qt::MatchExactly);
        return found.isEmpty() ? QModelIndex() : found.first();
    };
    ASSERT_TRUE(waitFor([&] { return entry("over.png").isValid() && entry("red.png").isValid(); }));
    EXPECT_FALSE(entry("notes.txt").isValid()) << "only PNG, JPEG and BMP are offered";
    EXPECT_FALSE(entry("over.png").flags() & Qt::ItemIsEnabled);
    EXPECT_TRUE(entry("limit.png").flags() & Qt::ItemIsEnabled);
    panel->grab().save(QString::fromStdString((pravelo::test::reviewDir() / "slideshow-open-dialog.png").string()));
    const auto clickOn = [&](const QString &name, Qt::KeyboardModifiers keys) {
        fileList->scrollTo(entry(name));
        QTest::mouseClick(fileList->viewport(), Qt::LeftButton, keys, fileList->visualRect(entry(name)).center());
    };
    clickOn("over.png", Qt::NoModifier);
    EXPECT_TRUE(panel->selectedUrls().isEmpty() || !panel->selectedUrls().contains(QUrl::fromLocalFile(
                                                         QString::fromStdString(over.string()))));
    clickOn("limit.png", Qt::NoModifier);
    clickOn("red.png", Qt::ControlModifier);
    auto *buttons = panel->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    ASSERT_TRUE(buttons);
    buttons->button(QDialogButtonBox::Open)->click();
    settle();
    EXPECT_EQ(editor.dataArray(), (QList<QUrl>{big, limitUrl, copiedRed}));
    EXPECT_FALSE(editor.imagePanel()) << "the dialog closes with its choice";

    panel = openPanel();
    ASSERT_TRUE(panel);
    auto *typed = panel->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(typed);
    typed->setText(QStringLiteral("over.png"));
    panel->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Open)->click();
    settle();
    EXPECT_EQ(editor.dataArray().size(), 3) << "a typed name passes the same size test";
    if (editor.imagePanel())
        editor.imagePanel()->reject();
}
