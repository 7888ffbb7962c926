/*
 * Checks the crop dialog against a picture that ffmpeg draws and against ffmpeg's own crop of its
 * centre, so the expected pixels come from outside the view under test. The fixture makes both
 * pictures before each test, opens the dialog inside an alert and collects in a list whatever the
 * crop handler delivers. Tests click the dialog's buttons, let events settle, then read the view's
 * geometry, the list and a guarded pointer that tells whether the alert still exists. Expected
 * rectangles follow from fitting the picture into a square of 520 and laying a 16:9 crop frame
 * over its middle.
 */
#include "uikit/ImageCropView.h"

#include "support/MainWindowFixture.h"
#include "support/PeerProcess.h"
#include "support/RectExpect.h"

#include "uikit/AlertView.h"
#include "uikit/CustomButton.h"
#include "uikit/L10n.h"
#include "uikit/Localization.h"
#include "uikit/ResizeImageView.h"

#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

using namespace pravelo;
using namespace pravelo::uikit;
using pravelo::test::expectRect;

namespace {

// The largest difference of one colour channel between two pictures of the same size.
int largestDifference(const QImage &a, const QImage &b)
{
    // One common format makes pixels comparable however each picture was stored; alpha plays no
    // part in the result.
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    int worst = 0;
    // The loop runs over the first picture's size alone, so callers must check beforehand that
    // both sizes match. An empty picture gives 0.
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row);
            const QRgb q = y.pixel(col, row);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
        }
    return worst;
}

bool runFfmpeg(const std::vector<std::string> &arguments)
{
    // With -y ffmpeg overwrites an existing output instead of asking, and /dev/null as input
    // leaves it nothing to wait for.
    std::vector<std::string> argv{"ffmpeg", "-v", "error", "-y"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return pravelo::test::runWithInput(argv, "/dev/null").exitCode == 0;
}

class ImageCropViewTest : public test::MainWindowFixture {
protected:
    void SetUp() override
    {
        windowSize = QSize(1600, 900); // room for the whole 560 x 680 dialog
        MainWindowFixture::SetUp();
        ASSERT_TRUE(dir.isValid());
        // A test picture from ffmpeg, and ffmpeg's own crop of its centre to compare with.
        const std::string picture = dir.filePath(QStringLiteral("testsrc2.png")).toStdString();
        ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=1600x900", "-frames:v", "1", picture}));
        // The crop is width:height:x:y. Half of 1600 x 900 is 800 x 450, and centring it leaves
        // (1600 - 800) / 2 = 400 at the left and (900 - 450) / 2 = 225 above.
        ASSERT_TRUE(runFfmpeg({"-i", picture, "-vf", "crop=800:450:400:225", dir.filePath(QStringLiteral("centre.png")).toStdString()}));
        ASSERT_TRUE(wide.load(QString::fromStdString(picture)));
        ASSERT_TRUE(centre.load(dir.filePath(QStringLiteral("centre.png"))));
    }

    // The dialog as the material editor opens it.
    ImageCropView *open(const QImage &picture)
    {
        alert = new AlertView();
        auto *view = new ImageCropView();
        // Both members start as the same picture. Turning changes image, and reset has to bring
        // the first picture back, so a test needs both set before showImage().
        view->originImage = picture;
        view->image = picture;
        view->showImage();
        // The handler writes into the fixture, so an empty list means that no crop was delivered.
        view->cropHandler = [this](const QImage &cropped) { results.append(cropped); };
        alert->show(L10n::matBackgroundImage.text() + L10n::baseEdit.text(), QString(), view,
                    AlertViewTitleType::closeButtonTitle, AlertViewButtonType::noButton);
        test::settleEvents();
        return view;
    }

    QTemporaryDir dir;
    QImage wide;
    QImage centre;
    // Becomes null by itself once the alert is deleted, which is how tests see that the dialog has
    // really gone.
    QPointer<AlertView> alert;
    QList<QImage> results;
};

} // namespace

TEST_F(ImageCropViewTest, LayoutAndConfirmingAtOnceGivesTheCentre)
{
    ImageCropView *view = open(wide);
    EXPECT_EQ(view->size(), QSize(560, 680));
    EXPECT_EQ(view->imageBackView()->geometry(), QRect(20, 0, 520, 520));
    // In each language the icon buttons start 16 below the square (the row shows over the smallest
    // main window), at least 40 x 40 and the reset 60 after a 40-wide rotate, grown to hold their
    // titles whole on one line; the wide ones are centred on them.
    for (const char *language : {"ja", "zh-Hans", "en"}) {
        ASSERT_TRUE(Localization::shared().setCurrentLanguage(QString::fromLatin1(language)));
        // A new view is built after each switch so that its buttons are measured with titles in
        // that language. The dialog opened above is kept for the checks after the loop.
        ImageCropView row;
        test::settleEvents();
        const QRect rotate = row.rotateBtn()->geometry(), reset = row.resetBtn()->geometry();
        EXPECT_EQ(rotate.topLeft(), QPoint(20, 536)) << language;
        // QRect::bottom() is top + height - 1, so from 536 the button may grow to a height of 55
        // at most.
        EXPECT_LE(rotate.bottom(), 590) << language;
        EXPECT_GE(rotate.width(), 40) << language;
        EXPECT_GE(rotate.height(), 40) << language;
        // right() is the last column inside the button, hence the + 1. At the smallest sizes reset
        // starts at 20 + 40 + 60 = 120, and a wider rotate button may push it further but never be
        // overlapped by it.
        EXPECT_GE(reset.left(), std::max(120, rotate.right() + 1)) << language;
        EXPECT_EQ(reset.center().y(), rotate.center().y()) << language;
        EXPECT_LT(reset.right(), row.cancleBtn()->x()) << language;
        // Half of the height 40 is taken off the icon buttons' centre. The right edge, 380 + 160 =
        // 540, is that of the square, 20 + 520.
        EXPECT_EQ(row.confirmBtn()->geometry(), QRect(380, rotate.center().y() - 20, 160, 40)) << language;
        EXPECT_EQ(row.cancleBtn()->geometry(), QRect(205, rotate.center().y() - 20, 160, 40)) << language;
        for (const CustomButton *button : {row.rotateBtn(), row.resetBtn()}) {
            const QFontMetricsF metrics(button->font());
            EXPECT_LE(metrics.horizontalAdvance(button->title()), button->width()) << language;
            EXPECT_TRUE(button->rect().contains(button->titleLable()->geometry())) << language;
        }
    }
    // Fitted to the width of 520, the picture is 520 * 900 / 1600 = 292.5 high, which leaves (520
    // - 292.5) / 2 = 113.75 above it.
    expectRect(view->imageView()->frame(), QRectF(0, 113.75, 520, 292.5));
    // The crop frame is in the image view's own coordinates: half its width, 260, by 260 * 9 / 16
    // = 146.25, centred at 130 and (292.5 - 146.25) / 2 = 73.125.
    expectRect(view->imageView()->cropRect(), QRectF(130, 73.125, 260, 146.25));

    if (!qEnvironmentVariableIsEmpty("PRAVELO_SCREENSHOT_DIR"))
        alert->backWindow()->grab().save(qEnvironmentVariable("PRAVELO_SCREENSHOT_DIR") + QStringLiteral("/image-crop.png"));

    view->confirmBtn()->click();
    test::settleEvents();
    ASSERT_EQ(results.size(), 1);
    // Must stop the test on a mismatch, because largestDifference() relies on equal sizes. The
    // crop is in picture pixels, not view pixels: 260 / 520 of 1600 is 800.
    ASSERT_EQ(results[0].size(), QSize(800, 450));
    // A difference of up to 2 per channel is allowed, so the two croppers need not agree bit for
    // bit.
    EXPECT_LE(largestDifference(results[0], centre), 2);
    EXPECT_TRUE(alert.isNull());
}

TEST_F(ImageCropViewTest, RotateAndReset)
{
    ImageCropView *view = open(wide);
    view->rotateBtn()->click();
    EXPECT_EQ(view->image.size(), QSize(900, 1600));
    // A quarter counter-clockwise: the picture's top-right corner comes to the top-left.
    EXPECT_EQ(view->image.pixel(0, 0), wide.pixel(1599, 0));
    // The turned picture is now limited by its height: 520 high, 520 * 900 / 1600 = 292.5 wide,
    // with 113.75 free on either side.
    expectRect(view->imageView()->frame(), QRectF(113.75, 0, 292.5, 520));
    const QRectF crop = view->imageView()->cropRect();
    // The crop frame stays 16:9 after the turn instead of turning along: half of 292.5 is 146.25,
    // and 146.25 * 9 / 16 = 82.265625.
    EXPECT_DOUBLE_EQ(crop.width(), 146.25);
    EXPECT_DOUBLE_EQ(crop.height(), 82.265625);
    EXPECT_DOUBLE_EQ(crop.center().x(), 292.5 / 2);
    EXPECT_DOUBLE_EQ(crop.center().y(), 260);

    view->rotateBtn()->click();
    EXPECT_EQ(view->image.size(), QSize(1600, 900)); // each turn goes further
    view->resetBtn()->click();
    // Two quarter turns restore the size but leave the picture upside down, so only comparing
    // whole pictures shows that reset undid them.
    EXPECT_EQ(view->image, wide);
    expectRect(view->imageView()->cropRect(), QRectF(130, 73.125, 260, 146.25));
    alert->dismiss();
}

TEST_F(ImageCropViewTest, ASquarePictureFillsTheSquare)
{
    QImage square(300, 300, QImage::Format_RGB32);
    square.fill(Qt::darkCyan);
    ImageCropView *view = open(square);
    expectRect(view->imageView()->frame(), QRectF(0, 0, 520, 520));
    // The frame is again 260 wide and 16:9, although the picture is square. It is centred in the
    // full height, at (520 - 146.25) / 2 = 186.875.
    expectRect(view->imageView()->cropRect(), QRectF(130, (520 - 146.25) / 2, 260, 146.25));
    alert->dismiss();
}

TEST_F(ImageCropViewTest, CancelAndCloseGiveNoResult)
{
    for (const bool viaClose : {false, true}) {
        // The second pass opens a new dialog after the first has been deleted, while the result
        // list carries over, so the check after the loop covers both ways out.
        ImageCropView *view = open(wide);
        if (viaClose)
            alert->closeBtn()->click();
        else
            view->cancleBtn()->click();
        test::settleEvents();
        EXPECT_TRUE(alert.isNull()) << viaClose;
    }
    EXPECT_TRUE(results.isEmpty());
}

TEST(ImageCropView, NothingToTurnWithoutAPicture)
{
    ImageCropView view;
    // Turning and cropping without a picture must leave null images rather than fail.
    view.rotate();
    EXPECT_TRUE(view.image.isNull());
    EXPECT_TRUE(view.imageView()->cropImage().isNull());
}
