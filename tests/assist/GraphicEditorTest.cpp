// The picture well and the two picture editors: files and drops read off the GUI thread by their
// content (good pictures of five formats, and bad files that change nothing, a 40000 x 40000
// header refused before decoding), the crop dialog and its cancel, the editors' states; and
// pictures made end to end through the material page, the edit tab's real output pane, the
// material service and the database: the files named by the materials' ids holding TIFF data,
// the stored names (sqlcipher), the full-frame picture in a composed output picture, a removal,
// a write that fails, and a material that still moves on the output after it was edited.
// Screenshots are saved in <temp>/pravelo-material-frames.

#include "support/AssistBench.h"

#include "assist/FontSettingView.h"
#include "assist/FullFrameGraphicsViewController.h"
#include "assist/ImagePickView.h"
#include "support/MaterialDisplayHost.h"
#include "assist/MaterialViewController.h"
#include "assist/SmallGraphicsViewController.h"
#include "output/material/MaterialBackgroundFile.h"
#include "support/MaterialTestSupport.h"
#include "output/material/QVStreamMaterialFullFrameGraphics.h"
#include "output/material/QVStreamMaterialSmallGraphics.h"
#include "screen/OutputVideoViewController.h"
#include "support/LogFile.h"
#include "support/TextFit.h"
#include "support/ToastRecorder.h"
#include "uikit/AlertView.h"
#include "uikit/CustomButton.h"
#include "uikit/MacroColor.h"
#include "uikit/ImageCropView.h"
#include "uikit/Localization.h"

#include <QBuffer>
#include <QDir>
#include <QDropEvent>
#include <QFileDialog>
#include <QImageReader>
#include <QLabel>
#include <QMimeData>
#include <QTextEdit>
#include <QThreadPool>
#include <QtEndian>

#include <array>

using namespace pravelo::test;
using namespace pravelo::assist;
using namespace pravelo::output;
using pravelo::test::reviewPath;
using pravelo::media::FrameWithBufferPtr;
namespace fs = std::filesystem;

namespace {

// Runs three rounds of the event loop, since handling one event can post another, such as a close
// that ends in a deferred delete. Deferred deletes are sent explicitly because processEvents()
// called outside a running loop leaves them queued.
void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// Bit-by-bit CRC-32 as PNG chunks carry it: the register starts with all bits set, takes the low
// bit first and is inverted at the end.
quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        // The cast keeps a byte such as 0x89 from being sign-extended where char is signed, which
        // would also flip the upper 24 bits of the register.
        crc ^= static_cast<quint8>(c);
        // The mask 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is applied without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The pictures and bad files the tests feed the well, made once per run.
class Pictures {
public:
    static const Pictures &get()
    {
        // Built on the first call and kept until the process ends, so ffmpeg runs once for all
        // tests. The temporary folder and its files go with it.
        static Pictures made;
        return made;
    }
    QString path(const char *name) const { return dir_.filePath(QLatin1String(name)); }

private:
    Pictures()
    {
        // One 1920 x 1080 frame per format, encoded by ffmpeg and not by Qt, so the well reads
        // files that another program wrote. The JPEG has to exist before the truncated copy is cut
        // from it below.
        for (const char *format : {"png", "jpg", "bmp", "tiff", "gif"})
            pravelo::test::runOutput({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=1",
                                      "-frames:v", "1", path(("source." + std::string(format)).c_str()).toStdString()});
        write("text.txt", "not a picture\n");
        write("empty.png", {});
        QFile jpeg(path("source.jpg"));
        jpeg.open(QIODevice::ReadOnly);
        write("truncated.jpg", jpeg.read(300)); // the headers and no picture data
        // A folder with a picture's suffix: a check of the name alone would let it through.
        QDir(dir_.path()).mkdir(QStringLiteral("folder.png"));
        // A real 1 x 1 PNG whose header claims 40000 x 40000 pixels, its CRC made right.
        QImage tiny(1, 1, QImage::Format_RGB32);
        tiny.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        tiny.save(&buffer, "PNG");
        // A PNG starts with an 8-byte signature, then the IHDR chunk: length at 8, type at 12,
        // width at 16, height at 20. Both sizes are big-endian.
        qToBigEndian<quint32>(40000, png.data() + 16);
        qToBigEndian<quint32>(40000, png.data() + 20);
        // The CRC covers the 4 type bytes and the 13 header bytes, 17 from offset 12, and is
        // stored right after them at 12 + 17 = 29. It is computed last, because it depends on the
        // two sizes written above; with the old CRC a reader could refuse the file as damaged
        // before looking at its size.
        qToBigEndian<quint32>(crc32(png.mid(12, 17)), png.data() + 29);
        write("huge.png", png);
    }
    void write(const char *name, const QByteArray &bytes) const
    {
        QFile file(path(name));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
    }
    QTemporaryDir dir_;
};

// Drops the URLs on the well as a file manager would.
void drop(ImagePickView &well, const QList<QUrl> &urls)
{
    // The events keep only a pointer to the mime data, so it has to outlive both of them.
    QMimeData mime;
    mime.setUrls(urls);
    // A drop on a widget is preceded by an enter event, in which the widget says whether it takes
    // the data, so both are sent in that order.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&well, &enter);
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
    QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // sendEvent() runs the handler before it returns, but the file may still be being read then;
    // callers follow up with cropOpensAfterRead().
    QApplication::sendEvent(&well, &dropped);
}

// Waits until the well's reads are back; true when a crop dialog is open then.
bool cropOpensAfterRead(ImagePickView &well)
{
    // This relies on a read being counted as pending by the time fileChosen() or the drop returns;
    // otherwise the wait would end at once. EXPECT is used because ASSERT can't stand in a
    // function that returns a value.
    EXPECT_TRUE(waitFor([&] { return well.pendingReads() == 0; }));
    settle();
    return well.cropView() != nullptr;
}

// Accepts the crop as it stands, without moving its frame, and lets the dialog close. A failed
// ASSERT ends only this helper, not the test that called it.
void confirmCrop(ImagePickView &well)
{
    ASSERT_TRUE(well.cropView());
    well.cropView()->confirmBtn()->click();
    settle();
}

// What a well has reported to its owner: how often a picture was completed or removed, and the
// last completed picture.
struct Calls {
    int complete = 0;
    int removed = 0;
    QImage last;
};

// Replaces both of the well's handlers with counting ones. They hold the counters by reference, so
// the counters must live as long as the well can still report.
void count(ImagePickView &well, Calls &calls)
{
    well.complete = [&calls](const QImage &image) {
        ++calls.complete;
        calls.last = image;
    };
    well.deleteComplete = [&calls] { ++calls.removed; };
}

class ImagePickViewTest : public ::testing::Test {
protected:
    StudioBench bench; // the main window the dialogs open in
};

TEST_F(ImagePickViewTest, EmptyWellPictureStatesAndTheOpenDialog)
{
    // The well is a local with a parent: it is destroyed at the end of the test, before the
    // fixture's window, and takes itself off the parent's child list, so it isn't deleted twice.
    ImagePickView well(&bench.window);
    well.setGeometry(10, 10, 495, 278);
    well.show();
    Calls calls;
    count(well, calls);
    EXPECT_TRUE(well.pickBtn()->isVisible());
    EXPECT_TRUE(well.tipL()->isVisible());
    EXPECT_FALSE(well.bottomBar()->isVisible());
    EXPECT_EQ(well.pickBtn()->height(), 24);
    EXPECT_GE(well.pickBtn()->width(), 92);
    // With the numbers: 278 / 2 - 10 = 129 for the centre, and half of the 24 high button is 12,
    // so its top is at 117.
    EXPECT_EQ(well.pickBtn()->y() + 12, 278 / 2 - 10); // its centre 10 above the middle
    EXPECT_EQ(well.pickBtn()->title(), "+Add picture");
    EXPECT_EQ(well.reselectBtn()->title(), "Choose again");
    EXPECT_EQ(well.deleteBtn()->title(), "Delete");
    // The add button's title keeps clear of its rounded frame in every language, centred.
    for (const char *language : {"ja", "zh-Hans", "en"}) {
        // The language is shared by the whole process. English comes last in the list, so the
        // English texts compared later still match.
        ASSERT_TRUE(pravelo::uikit::Localization::shared().setCurrentLanguage(QString::fromLatin1(language)));
        settle();
        // Looks through the whole window, not just the well, and reports each cut text as its own
        // failure, so one run shows them all.
        for (const pravelo::test::CutText &cut : pravelo::test::cutTexts(&bench.window))
            ADD_FAILURE() << language << ": " << cut.widget.toStdString() << " \"" << cut.text.toStdString() << "\" "
                          << cut.why.toStdString();
        // 495 / 2 is 247 in integers, and QRect::center() rounds too, hence the tolerance of one
        // pixel.
        EXPECT_NEAR(well.pickBtn()->geometry().center().x(), 495 / 2, 1) << language;
        bench.window.grab().save(reviewPath((std::string("well-empty-") + language + ".png").c_str()));
    }

    // The dialog offers PNG, BMP and JPEG; choosing a folder does nothing.
    well.pickBtn()->click();
    // The click returns while the dialog is open, which is what lets the test inspect it and then
    // reject it.
    ASSERT_TRUE(well.fileDialog());
    EXPECT_EQ(well.fileDialog()->mimeTypeFilters(), QStringList({"image/png", "image/bmp", "image/jpeg"}));
    EXPECT_EQ(well.fileDialog()->fileMode(), QFileDialog::ExistingFile);
    well.fileDialog()->reject();
    // Goes straight to the step after the dialog. The count is checked without waiting, so zero
    // means the folder was turned away before a read was started.
    well.fileChosen(Pictures::get().path("folder.png"));
    EXPECT_EQ(well.pendingReads(), 0);

    QImage picture(320, 180, QImage::Format_RGB32);
    picture.fill(Qt::green);
    well.setBackgroundImage(picture);
    EXPECT_FALSE(well.pickBtn()->isVisible());
    EXPECT_FALSE(well.tipL()->isVisible());
    EXPECT_TRUE(well.bottomBar()->isVisible());
    EXPECT_EQ(well.bottomBar()->geometry(), QRect(0, 278 - 40, 495, 40));
    settle();
    bench.window.grab().save(reviewPath("well-picture.png"));
    // The owner empties it: no removal report. The user does: one.
    well.setBackgroundImage(QImage());
    EXPECT_TRUE(well.pickBtn()->isVisible());
    well.setBackgroundImage(picture);
    // The count of one below covers the emptying by the owner as well: had setBackgroundImage()
    // with a null picture reported a removal, it would be two.
    well.deleteBtn()->click();
    EXPECT_TRUE(well.backgroundImage().isNull());
    EXPECT_EQ(calls.removed, 1);
    well.deleteComplete = nullptr;
    well.setBackgroundImage(picture);
    well.deleteBtn()->click(); // without an owner's handler too
    EXPECT_TRUE(well.backgroundImage().isNull());
    // Pictures set by the owner are not reported back as completed either.
    EXPECT_EQ(calls.complete, 0);
}

TEST_F(ImagePickViewTest, FilesAndDropsAreReadByContentOrChangeNothing)
{
    // One drop or choice and its outcome: whether the crop dialog opens and whether a failure
    // toast is shown.
    struct Case {
        const char *name;
        std::vector<const char *> files; // dropped in this order; one file is also chosen
        bool cropped;
        bool toast;
    };
    // Only the first dropped file decides: a picture followed by text is cropped, while text
    // followed by a picture does nothing. Of the refused files, just the oversized picture is
    // announced with a toast; the others are passed over silently.
    const std::vector<Case> cases{
        {"png", {"source.png"}, true, false},
        {"jpeg", {"source.jpg"}, true, false},
        {"bmp", {"source.bmp"}, true, false},
        {"tiff dropped", {"source.tiff"}, true, false},
        {"gif dropped", {"source.gif"}, true, false},
        {"first of two", {"source.png", "text.txt"}, true, false},
        {"text first of two", {"text.txt", "source.png"}, false, false},
        {"text", {"text.txt"}, false, false},
        {"folder", {"folder.png"}, false, false},
        {"empty", {"empty.png"}, false, false},
        {"truncated", {"truncated.jpg"}, false, false},
        {"40000 x 40000", {"huge.png"}, false, true},
    };
    for (const bool chosen : {false, true}) {
        for (const Case &c : cases) {
            // fileChosen() takes a single path, so the cases with two files exist only as drops.
            // TIFF and GIF are still tried as chosen files, although the dialog's filters don't
            // offer them, because the filters play no part in the reading.
            if (chosen && c.files.size() > 1)
                continue;
            SCOPED_TRACE(std::string(c.name) + (chosen ? " chosen" : " dropped"));
            // A new recorder and a new well for each case, so that a toast or picture left by one
            // case can't satisfy the next.
            pravelo::test::ToastRecorder toasts;
            ImagePickView well(&bench.window);
            well.resize(495, 278);
            Calls calls;
            count(well, calls);
            if (chosen) {
                well.fileChosen(Pictures::get().path(c.files.front()));
            } else {
                QList<QUrl> urls;
                for (const char *file : c.files)
                    urls << QUrl::fromLocalFile(Pictures::get().path(file));
                drop(well, urls);
            }
            // This has to come before the toast check: it waits for the read, and the refusal of
            // the huge picture is known only after that.
            EXPECT_EQ(cropOpensAfterRead(well), c.cropped);
            EXPECT_EQ(toasts.messages, c.toast ? QStringList{"Operation failed"} : QStringList{});
            if (c.cropped) {
                EXPECT_EQ(well.cropSheet()->titleLabel()->text(), "Edit image");
                // The crop view gets the picture at its full size, not reduced to the well's 495 x
                // 278.
                EXPECT_EQ(well.cropView()->originImage.size(), QSize(1920, 1080));
                confirmCrop(well);
                EXPECT_EQ(calls.complete, 1);
                EXPECT_FALSE(calls.last.isNull());
                // The well shows the very picture it handed to its owner.
                EXPECT_EQ(well.backgroundImage(), calls.last);
                // This well is never shown, so isVisible() would be false for all its children.
                // isVisibleTo() asks whether a child would be visible if the well were.
                EXPECT_TRUE(well.bottomBar()->isVisibleTo(&well));
                EXPECT_FALSE(well.pickBtn()->isVisibleTo(&well));
            } else {
                EXPECT_EQ(calls.complete, 0);
                EXPECT_TRUE(well.backgroundImage().isNull());
            }
            EXPECT_EQ(calls.removed, 0);
        }
    }
}

TEST_F(ImagePickViewTest, CancelledReselectKeepsThePictureAndAGoneWellIsSkipped)
{
    // Held by pointer so that the test can destroy the well in the middle of a read.
    auto well = std::make_unique<ImagePickView>(&bench.window);
    well->resize(495, 278);
    Calls calls;
    count(*well, calls);
    QImage kept(160, 90, QImage::Format_RGB32);
    kept.fill(Qt::blue);
    // Set by the owner, so it is not counted; the zero checked below concerns only the cancelled
    // choice.
    well->setBackgroundImage(kept);
    well->fileChosen(Pictures::get().path("source.png"));
    ASSERT_TRUE(cropOpensAfterRead(*well));
    settle();
    well->cropSheet()->window()->grab().save(reviewPath("crop-dialog.png"));
    well->cropView()->cancleBtn()->click();
    settle();
    EXPECT_EQ(well->backgroundImage(), kept);
    EXPECT_EQ(calls.complete, 0);
    EXPECT_EQ(calls.removed, 0);

    // The well goes while its file is read: nothing is shown, nothing called.
    well->fileChosen(Pictures::get().path("source.tiff"));
    // No events are processed between the choice and the reset, so a result for the GUI thread
    // can't have been delivered yet and finds the well gone.
    well.reset();
    settle();
    // Once the thread pool is idle the read has ended; the settle() after it delivers whatever the
    // read posted. Without this wait the test could finish before the moment it is about.
    ASSERT_TRUE(pravelo::test::waitUntil([] {
        QCoreApplication::processEvents();
        return QThreadPool::globalInstance()->activeThreadCount() == 0;
    }));
    settle();
    EXPECT_EQ(calls.complete, 0);
}

// --- the editors, end to end

class GraphicEditorTest : public ::testing::Test {
protected:
    // Builds the whole chain: the service hands composed pictures to the collector, the pane shows
    // the service's materials, and the page edits them and reaches the pane through its hooks.
    GraphicEditorTest()
    {
        // Picture files are named by material id and lie in the shared data folder, while each
        // test has its own database. A file left by another test could therefore bear the name of
        // one expected here.
        clearPictureFiles();
        service.setDelegate(collector);
        // The bottom space is added so that 640 x 360 remains for the picture: half of the 1280 x
        // 720 output each way, so one pane pixel stands for two output pixels.
        paneWindow.resize(640, 360 + pravelo::screen::OutputVideoViewController::kBottomSpace);
        pravelo::screen::ScreenServices services;
        services.materials = &service;
        // Owned by its parent window; the fixture keeps just a plain pointer.
        pane = new pravelo::screen::OutputVideoViewController(services, &paneWindow);
        pane->setGeometry(paneWindow.rect());
        paneWindow.show();
        MaterialListEnvironment env;
        env.service = &service;
        env.connected = bench.service.get();
        page = std::make_unique<MaterialViewController>(env, &bench.window);
        page->setOutputPane(pane->materialHooks());
        page->show();
        settle();
    }
    ~GraphicEditorTest() override
    {
        // The page goes first and its deferred deletes are run while the service, the pane and the
        // database still exist.
        page.reset();
        settle();
        clearPictureFiles();
    }

    static void clearPictureFiles()
    {
        QDir data(pravelo::platform::AppPaths::dataDir());
        // Folders are listed too, because the failed-write test puts one where a picture file
        // would go.
        for (const QString &name : data.entryList({"pravelo_materia_*"}, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
            // Each name is tried both ways: removeRecursively() does nothing for a plain file, and
            // QFile::remove() simply fails for a folder that is already gone.
            QDir(data.filePath(name)).removeRecursively();
            QFile::remove(data.filePath(name));
        }
    }
    static QString dataFile(const QString &name) { return QDir(pravelo::platform::AppPaths::dataDir()).filePath(name); }
    static QStringList pictureFiles()
    {
        // Lists files only, so a folder that blocks a write isn't counted as a picture. The order
        // by name lets the tests compare against a fixed list.
        return QDir(pravelo::platform::AppPaths::dataDir()).entryList({"pravelo_materia_*"}, QDir::Files, QDir::Name);
    }

    // Opens an editor through the add button and the chooser, as a user would. The tests use kind
    // 0 for a small graphic and 2 for a full-frame one. Returns null when the chooser doesn't open
    // or the editor is of another class, so callers assert the result.
    template <class Editor>
    Editor *openNew(int kind)
    {
        page->addButton()->click();
        settle();
        EXPECT_TRUE(page->chooser());
        // The EXPECT above records the failure but doesn't stop the function; this keeps the null
        // chooser from being used.
        if (!page->chooser())
            return nullptr;
        page->chooser()->selectItem(kind);
        settle();
        return qobject_cast<Editor *>(page->editor());
    }
    // Finds the row by the identity of the material object, not by its id, and returns null when
    // no row shows it or the editor is of another class.
    template <class Editor>
    Editor *openExisting(const std::shared_ptr<QVStreamMaterialOverlay> &material)
    {
        for (MaterialStorageCellView *row : page->rows())
            if (row->material() == material) {
                row->editButton()->click();
                settle();
                return qobject_cast<Editor *>(page->editor());
            }
        return nullptr;
    }
    // Takes a file through reading and cropping into the editor. The picture is then held in
    // memory only; confirm() is what leads to a file.
    static void pick(GraphicMaterialEditor &editor, const char *file)
    {
        editor.imgPickView()->fileChosen(Pictures::get().path(file));
        ASSERT_TRUE(cropOpensAfterRead(*editor.imgPickView()));
        confirmCrop(*editor.imgPickView());
        ASSERT_FALSE(editor.pickedImage().isNull());
    }
    // Presses the sheet's confirm button and lets the sheet close, after which pointers to the
    // editor must not be used. Tests copy the picked picture beforehand for that reason.
    void confirm()
    {
        page->editorSheet()->confirmBtn()->click();
        settle();
    }
    void cancel()
    {
        page->editorSheet()->cancleBtn()->click();
        settle();
    }
    // The tool's output ends with a newline, so a row with an empty name gives "\n", while no row
    // at all gives an empty string.
    std::string stored(const char *table, int32_t uid)
    {
        return db.sql(std::string("SELECT bg_image_name FROM ") + table + " WHERE id = " + std::to_string(uid) + ";");
    }
    // The next picture composed over a flat black one.
    FrameWithBufferPtr composed()
    {
        static const FrameWithBufferPtr black = [] {
            FrameWithBufferPtr f = pravelo::test::allocI420(1280, 720);
            // Black in limited-range YUV is luma 16 with both chroma planes at 128. In 4:2:0 each
            // chroma plane is 640 x 360, a quarter of the luma samples.
            std::memset(f->data[0], 16, 1280 * 720);
            std::memset(f->data[1], 128, 1280 * 720 / 4);
            std::memset(f->data[2], 128, 1280 * 720 / 4);
            return f;
        }();
        // Counted before the frame is queued, so a picture collected earlier isn't taken for the
        // answer. A wait that runs out gives null, which callers check.
        const int seen = collector->count();
        service.enQueueVideoFrame(black.get());
        if (!waitFor([&] { return collector->count() > seen; }))
            return nullptr;
        return collector->last();
    }
    // Rows are linesize bytes apart, which can be more than the width, so the offset must not be
    // computed from the width.
    static int luma(const FrameWithBufferPtr &frame, QPoint at) { return frame->data[0][at.y() * frame->linesize[0] + at.x()]; }

    StudioBench bench;
    // Named after the running test, so each test works on a database of its own. It is declared
    // before the service, which uses its manager and is therefore destroyed first.
    pravelo::test::TestDatabase db{::testing::UnitTest::GetInstance()->current_test_info()->name()};
    MaterialService service{db.manager()};
    std::shared_ptr<pravelo::test::FrameCollector> collector = std::make_shared<pravelo::test::FrameCollector>();
    QWidget paneWindow;
    pravelo::screen::OutputVideoViewController *pane = nullptr;
    // Declared last, so it would be the first member destroyed even without the explicit reset.
    std::unique_ptr<MaterialViewController> page;
};

TEST_F(GraphicEditorTest, SmallGraphicEditorStatesAndAPickedPictureThatIsCancelled)
{
    auto *editor = openNew<SmallGraphicsViewController>(0);
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->size(), QSize(560, 568));
    QVStreamMaterialSmallGraphics *graphic = editor->sgMaterial();
    // A graphic has no id until it is confirmed and stored; 0 stands for that.
    EXPECT_EQ(graphic->uid(), 0);
    EXPECT_TRUE(editor->pureBgBtn()->isSelected);
    EXPECT_FALSE(editor->imageBgBtn()->isSelected);
    // The fill's swatch: the dark fill a new graphic's text starts on.
    EXPECT_EQ(editor->colorPick()->defaultTitleColor, pravelo::uikit::colorFromHexString("000000", 0.6));
    EXPECT_FALSE(editor->imgPickView()->isVisibleTo(editor));
    EXPECT_TRUE(editor->imgPickView()->backgroundImage().isNull());
    EXPECT_EQ(editor->imgPickView()->height(), 140);
    // Positions in the solid state, kept as the base for measuring the shift when the picture well
    // appears and its reversal when it goes.
    const int solidTop = editor->fontTitle()->y();
    const int solidPanel = editor->fontView()->y();
    settle();
    page->editorSheet()->window()->grab().save(reviewPath("small-graphic-solid.png"));

    editor->imageBgBtn()->click();
    EXPECT_EQ(graphic->fontSettings().bgType, 1);
    EXPECT_TRUE(editor->imgPickView()->isVisibleTo(editor));
    // The well's height of 140 plus a gap of 16 pushes everything below it down by 156.
    EXPECT_EQ(editor->fontTitle()->y(), solidTop + 140 + 16);
    EXPECT_EQ(editor->fontView()->y(), solidPanel + 140 + 16);
    // QRect::bottom() is top + height - 1, hence the + 1. With the well open the panel ends
    // exactly at the column's height.
    EXPECT_EQ(editor->fontView()->geometry().bottom() + 1, SmallGraphicsViewController::kColumnHeight);
    pick(*editor, "source.jpg");
    settle();
    page->editorSheet()->window()->grab().save(reviewPath("small-graphic-picture.png"));
    editor->pureBgBtn()->click();
    EXPECT_EQ(graphic->fontSettings().bgType, 0);
    EXPECT_EQ(editor->fontTitle()->y(), solidTop);

    // Picked and cancelled: no file, nothing stored.
    cancel();
    EXPECT_TRUE(service.materialArray().empty());
    EXPECT_TRUE(pictureFiles().isEmpty());
    EXPECT_EQ(db.sql("SELECT count(*) FROM material_small_graphic_table;"), "0\n");
}

TEST_F(GraphicEditorTest, PicturesAreWrittenByIdStoredComposedAndRemoved)
{
    // A full-frame graphic from the PNG.
    auto *full = openNew<FullFrameGraphicsViewController>(2);
    ASSERT_TRUE(full);
    EXPECT_TRUE(full->imgPickView()->pickBtn()->isVisibleTo(full));
    EXPECT_EQ(full->imgPickView()->geometry(), QRect(33, 72, 495, 278));
    pick(*full, "source.png");
    // Copied now, because the editor is gone after the confirm and the picture is needed for the
    // comparison with the output.
    const QImage fullPicture = full->pickedImage();
    EXPECT_TRUE(pictureFiles().isEmpty()); // nothing written before the confirm
    settle();
    page->editorSheet()->window()->grab().save(reviewPath("full-frame-editor.png"));
    confirm();
    ASSERT_EQ(service.materialArray().size(), 1u);
    const auto fullMaterial = service.materialArray().front();
    const QString fullName = QString::asprintf(MaterialBackgroundFile::kFullFramePattern, fullMaterial->uid());

    // A small graphic with "Logo" on the JPEG.
    auto *small = openNew<SmallGraphicsViewController>(0);
    ASSERT_TRUE(small);
    small->imageBgBtn()->click();
    small->fontView()->chooseCase(1);
    small->fontView()->contentInputTF()->setPlainText("Logo");
    pick(*small, "source.jpg");
    confirm();
    ASSERT_EQ(service.materialArray().size(), 2u);
    // The newest material stands at the front of the array: the small graphic has taken the place
    // the full-frame one had above.
    const auto smallMaterial = service.materialArray().front();
    ASSERT_NE(smallMaterial->uid(), fullMaterial->uid());
    const QString smallName =
        QString::asprintf(MaterialBackgroundFile::kSmallGraphicsPattern, smallMaterial->uid());

    // Two files named by the two ids, TIFF data under ".png" names, and their stored names.
    EXPECT_EQ(pictureFiles(), QStringList({fullName, smallName}));
    for (const QString &name : {fullName, smallName}) {
        QImageReader reader(dataFile(name));
        // Makes the reader go by the file's bytes; the ".png" suffix would otherwise influence the
        // choice of format.
        reader.setDecideFormatFromContent(true);
        EXPECT_EQ(reader.format(), "tiff") << name.toStdString();
    }
    EXPECT_EQ(stored("material_full_frame_graphics_table", fullMaterial->uid()), fullName.toStdString() + "\n");
    EXPECT_EQ(stored("material_small_graphic_table", smallMaterial->uid()), smallName.toStdString() + "\n");
    EXPECT_EQ(db.sql("SELECT contentText, bg_type FROM material_small_graphic_table WHERE id = " +
                     std::to_string(smallMaterial->uid()) + ";"),
              "Logo|1\n");

    // The full-frame picture over the whole output (the small graphic over its centre): the
    // composed picture, made a PNG by ffmpeg, matches the cropped source region by region.
    const FrameWithBufferPtr out = composed();
    ASSERT_TRUE(out);
    const fs::path png = pravelo::test::reviewDir() / "full-frame-composed.png";
    ASSERT_TRUE(pravelo::test::savePng(out.get(), png));
    const QImage seen(QString::fromStdString(png.string()));
    // Stretched to the output size without regard to its proportions, since the full-frame picture
    // covers the whole output.
    const QImage expected = fullPicture.scaled(1280, 720, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Averages each colour channel over a region. Single pixels would differ through scaling and
    // through 4:2:0 chroma, which shares one colour sample among four pixels; averages even that
    // out.
    const auto mean = [](const QImage &image, const QRect &region) {
        double r = 0, g = 0, b = 0;
        for (int y = region.top(); y <= region.bottom(); ++y)
            for (int x = region.left(); x <= region.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                r += c.red(), g += c.green(), b += c.blue();
            }
        const double n = double(region.width()) * region.height();
        return std::array<double, 3>{r / n, g / n, b / n};
    };
    // The three regions keep clear of the small graphic, which starts at x 480 to 800 and y 270 to
    // 450. The tolerance of 4 levels out of 255 leaves room for colour conversion and rounding.
    for (const QRect region : {QRect(40, 40, 200, 120), QRect(1000, 100, 200, 150), QRect(100, 560, 300, 120)}) {
        const auto got = mean(seen, region);
        const auto want = mean(expected, region);
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_NEAR(got[channel], want[channel], 4) << region.x() << "," << region.y() << " channel " << channel;
    }
    pane->window()->grab().save(reviewPath("graphics-pane.png"));

    // The full-frame picture removed and confirmed: an empty name, and its file gone, the small
    // graphic's kept.
    full = openExisting<FullFrameGraphicsViewController>(fullMaterial);
    ASSERT_TRUE(full);
    // The editor shows the stored picture when it is opened again, so there is something for the
    // delete button to remove.
    EXPECT_FALSE(full->imgPickView()->backgroundImage().isNull());
    full->imgPickView()->deleteBtn()->click();
    confirm();
    EXPECT_EQ(stored("material_full_frame_graphics_table", fullMaterial->uid()), "\n");
    EXPECT_EQ(pictureFiles(), QStringList({smallName}));

    // Another picture picked for the stored small graphic and cancelled: its file stays as it was.
    const auto bytes = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // The list checked above shows that this file exists, so the later comparison isn't one
    // between two empty results.
    const QByteArray kept = bytes(dataFile(smallName));
    small = openExisting<SmallGraphicsViewController>(smallMaterial);
    ASSERT_TRUE(small);
    pick(*small, "source.bmp");
    cancel();
    EXPECT_EQ(bytes(dataFile(smallName)), kept);

    // The small graphic's picture replaced: the file is rewritten before the view reads it.
    small = openExisting<SmallGraphicsViewController>(smallMaterial);
    ASSERT_TRUE(small);
    EXPECT_TRUE(small->imageBgBtn()->isSelected);
    pick(*small, "source.bmp");
    // The BMP differs from the JPEG stored so far only by compression, so the exact comparison
    // below is needed to tell the new picture from the old one.
    const QImage replaced = small->pickedImage();
    confirm();
    EXPECT_EQ(stored("material_small_graphic_table", smallMaterial->uid()), smallName.toStdString() + "\n");
    // Reading a file back can yield another pixel format, and images of different formats don't
    // compare equal, so it is converted first. Exact equality is possible because the TIFF data
    // keeps the pixels without loss.
    EXPECT_EQ(dynamic_cast<QVStreamMaterialSmallGraphics &>(*smallMaterial).bgImage().convertToFormat(replaced.format()),
              replaced);
}

TEST_F(GraphicEditorTest, AFailedWriteIsToldAndTheMaterialKeepsItsName)
{
    // The file cannot be written: a folder stands where it would go (the tests run as root, for
    // whom a read-only folder is no obstacle).
    const int32_t next = 1;
    ASSERT_TRUE(QDir().mkpath(dataFile(QString::asprintf(MaterialBackgroundFile::kFullFramePattern, next))));
    pravelo::test::ToastRecorder toasts;
    pravelo::test::LogFile log;
    auto *full = openNew<FullFrameGraphicsViewController>(2);
    ASSERT_TRUE(full);
    pick(*full, "source.png");
    confirm();
    // The material itself is still added; only its picture is given up, with an empty name both in
    // memory and in the database.
    ASSERT_EQ(service.materialArray().size(), 1u);
    const auto material = service.materialArray().front();
    ASSERT_EQ(material->uid(), next);
    EXPECT_EQ(dynamic_cast<QVStreamMaterialFullFrameGraphics &>(*material).bgImageName(), "");
    EXPECT_EQ(stored("material_full_frame_graphics_table", next), "\n");
    EXPECT_EQ(toasts.messages, QStringList{"Operation failed"});
    EXPECT_EQ(log.count("could not be saved as pravelo_materia_full_uid=1.png; it keeps no picture"), 1);

    // A picture picked in the colour state is still written on confirm; bgType stays 0.
    auto *small = openNew<SmallGraphicsViewController>(0);
    ASSERT_TRUE(small);
    pick(*small, "source.gif");
    confirm();
    const auto graphic = service.materialArray().front();
    const QString name = QString::asprintf(MaterialBackgroundFile::kSmallGraphicsPattern, graphic->uid());
    // The blocking folder from the first half still stands, but only plain files are listed, so
    // the small graphic's picture is the single entry.
    EXPECT_EQ(pictureFiles(), QStringList({name}));
    EXPECT_EQ(db.sql("SELECT bg_type, bg_image_name FROM material_small_graphic_table WHERE id = " +
                     std::to_string(graphic->uid()) + ";"),
              "0|" + name.toStdString() + "\n");
}

TEST_F(GraphicEditorTest, AnEditedMaterialStillMovesOnTheOutput)
{
    auto *small = openNew<SmallGraphicsViewController>(0);
    ASSERT_TRUE(small);
    // Opaque white gives a luma far above 200, against 16 for the black base, so one pixel tells
    // whether the graphic is there.
    small->chooseBackgroundColor(Qt::white, 1.0);
    confirm();
    ASSERT_EQ(service.materialArray().size(), 1u);
    const auto material = service.materialArray().front();
    ASSERT_EQ(pane->viewArray().size(), 1u);
    MaterialDisplayBaseView *view = pane->viewArray().front();
    // The centred quarter of the pane: (480, 270, 320, 180) on the output.
    ASSERT_TRUE(waitFor([&] {
        const FrameWithBufferPtr out = composed();
        return out && luma(out, {640, 360}) > 200;
    }));

    // Edited and cancelled, edited and confirmed: each time a drag afterwards reaches the output.
    const std::vector<std::pair<bool, QPointF>> edits{{false, {-200, -100}}, {true, {300, 120}}};
    // At two output pixels per pane pixel, a full move takes the graphic from (480, 270) to (80,
    // 70) and then to (680, 310). Each time it leaves its former centre uncovered, which the last
    // check needs.
    for (const auto &[confirmed, by] : edits) {
        SCOPED_TRACE(confirmed ? "confirmed" : "cancelled");
        auto *editor = openExisting<SmallGraphicsViewController>(material);
        ASSERT_TRUE(editor);
        editor->chooseBackgroundColor(Qt::white, 1.0);
        confirmed ? confirm() : cancel();
        ASSERT_FALSE(page->editor());
        // Copied before the drag, since the drag changes the material's own rectangle.
        const QRect before = QRect(material->imageCtx().rect.x, material->imageCtx().rect.y,
                                   material->imageCtx().rect.width, material->imageCtx().rect.height);
        pravelo::test::Pointer pointer(view);
        // The view is a quarter of the pane, 160 x 90, so this presses its middle.
        pointer.press({80, 45});
        pointer.moveBy(by.x(), by.y());
        pointer.release();
        const QRect after = QRect(material->imageCtx().rect.x, material->imageCtx().rect.y, before.width(),
                                  before.height());
        // The material's rectangle has to change first; without that, the new and old centres
        // below would be the same point and the wait could never succeed.
        ASSERT_NE(after.topLeft(), before.topLeft());
        // White at the new centre and near black at the old one: the graphic has moved and left
        // nothing behind.
        ASSERT_TRUE(waitFor([&] {
            const FrameWithBufferPtr out = composed();
            return out && luma(out, after.center()) > 200 && luma(out, before.center()) < 40;
        })) << "the move never reached the output";
    }
}

} // namespace
