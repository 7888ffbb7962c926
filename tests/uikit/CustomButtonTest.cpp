/*
 * Checks how a button lays out its image and title, when a changed look takes effect, and which
 * clicks it lets through. Expected frames are computed from the metrics of the same font the
 * button is given, so they hold for whatever font family is installed. A new position or alignment
 * is read back at once, but a new title, font, selection or enabled state shows only after the
 * event loop has turned, which is why processEvents() stands before those checks. Click timing
 * runs on a clock that the test moves by hand.
 */
#include <QApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "uikit/CustomButton.h"

using namespace pravelo::uikit;

namespace {

QPixmap square(int side, const QColor &color)
{
    QPixmap picture(side, side);
    picture.fill(color);
    return picture;
}

// A size in pixels keeps the text's measures independent of the screen's resolution. The family is
// still the application's, so tests measure titles instead of assuming widths.
QFont titleFont()
{
    QFont font = QApplication::font();
    font.setPixelSize(14);
    return font;
}

// A button with its font set and its first refresh done.
std::unique_ptr<CustomButton> makeButton(const QSize &size, const QString &title, const QPixmap &image)
{
    // The selected look gets a green image whatever the normal one is, so a single pixel tells
    // which of the two is shown.
    auto button = std::make_unique<CustomButton>(QRect(QPoint(0, 0), size), title, Qt::white, Qt::yellow, image,
                                                 square(10, Qt::green));
    button->setFont(titleFont());
    QApplication::processEvents();
    return button;
}

TEST(CustomButtonTest, PlacesImageAndTitle)
{
    const QFontMetricsF metrics(titleFont());
    const QString title = QStringLiteral("Record");
    const double tw = metrics.horizontalAdvance(title), th = metrics.height();
    const double W = 200, H = 40, iw = 20;
    struct Case {
        const char *name;
        CustomButton::ImagePosition position;
        Qt::Alignment alignment;
        QRectF image;
        QRectF label;
    };
    // Image and title are centred as one block. For a title 50 wide the block starts at (200 - 20
    // - 50) / 2 = 65, and the label follows the image at 85, with 10 more width than the measured
    // text.
    const double cx = (W - iw - tw) / 2;
    // In the last case the block is stacked, with a gap of 5. A title 15 high makes it 20 + 5 + 15
    // = 40, the full height, so the image starts at 0 and the label at 25. The label then spans
    // the whole width of the button.
    const Case cases[] = {
        {"left, left-aligned", CustomButton::ImagePosition::left, Qt::AlignLeft, {0, 10, 20, 20},
         {iw, (H - th) / 2, tw + 10, th}},
        {"left, centred", CustomButton::ImagePosition::left, Qt::AlignHCenter, {cx, 10, 20, 20},
         {cx + iw, (H - th) / 2, tw + 10, th}},
        {"right, right-aligned", CustomButton::ImagePosition::right, Qt::AlignRight, {W - iw + 10, 10, 20, 20},
         {W - iw - tw, (H - th) / 2, tw + 10, th}},
        {"above", CustomButton::ImagePosition::above, Qt::AlignLeft, {(W - iw) / 2, (H - (iw + th + 5)) / 2, 20, 20},
         {0, (H - (iw + th + 5)) / 2 + iw + 5, W, th}},
    };
    // Each case gets a new button, so no frame can carry over from the case before. Widgets sit on
    // whole pixels, so the computed frames are rounded with toRect() before they are compared.
    for (const Case &c : cases) {
        auto button = makeButton(QSize(200, 40), title, square(20, Qt::red));
        button->setImagePosition(c.position);
        button->setAlignment(c.alignment);
        EXPECT_EQ(button->imageView()->geometry(), c.image.toRect()) << c.name;
        EXPECT_EQ(button->titleLable()->geometry(), c.label.toRect()) << c.name;
    }
}

TEST(CustomButtonTest, TooWideTitleGetsTwoLinesFromAnUnshortenedStart)
{
    const QString title = QStringLiteral("A title much too wide for it");
    const QFontMetricsF metrics(titleFont());
    const double W = 80, H = 40, iw = 20, total = iw + metrics.horizontalAdvance(title);
    auto button = makeButton(QSize(80, 40), title, square(20, Qt::red));
    button->setAlignment(Qt::AlignHCenter);
    const double x = (W - total) / 2; // negative: the start is not recomputed
    // Guards the premise of the test: in a font narrow enough for the title to fit, the two-line
    // layout would not come up.
    ASSERT_LT(x, 0);
    // The image and a margin of 5 leave 80 - 5 - 20 = 55 for the text, and the label gets its
    // usual 10 on top, so it is 65 wide. Two lines of text set its height, centred in the button.
    const double tw = W - 5 - iw, th = 2 * metrics.height();
    EXPECT_EQ(button->titleLable()->geometry(), QRectF(x + iw, (H - th) / 2, tw + 10, th).toRect());
    EXPECT_TRUE(button->titleLable()->wordWrap());
}

// Under its image, a title wider than the button breaks into two lines that show whole.
TEST(CustomButtonTest, TitleUnderTheImageTooWideForTheButtonTakesTwoWholeLines)
{
    auto button = makeButton(QSize(80, 74), QStringLiteral("Backlight compensation"), square(28, Qt::red));
    button->setImagePosition(CustomButton::ImagePosition::above);
    button->setAlignment(Qt::AlignHCenter);
    QLabel *label = button->titleLable();
    EXPECT_TRUE(label->wordWrap());
    EXPECT_EQ(label->width(), 80);
    // heightForWidth() is the height the wrapped text needs at the label's width, so a label at
    // least that high cuts off no line.
    EXPECT_LE(label->heightForWidth(label->width()), label->height());
    EXPECT_GE(label->y(), button->imageView()->geometry().bottom());
    EXPECT_LE(label->geometry().bottom(), button->height());

    button->setTitle(QStringLiteral("Contrast")); // fits: one line again
    QApplication::processEvents();
    EXPECT_FALSE(label->wordWrap());
}

TEST(CustomButtonTest, EmptyImageStartsTheLabelFiveLeftAndOtherPositionsKeepFrames)
{
    const QFontMetricsF metrics(titleFont());
    auto button = makeButton(QSize(200, 40), QStringLiteral("Go"), QPixmap());
    EXPECT_EQ(button->titleLable()->x(), -5);

    auto kept = makeButton(QSize(200, 40), QStringLiteral("Go"), square(20, Qt::red));
    // Frames from the starting position serve as the reference. Neither switching to one of these
    // three positions nor growing to 300 x 60 may move the image or the label.
    const QRect image = kept->imageView()->geometry(), label = kept->titleLable()->geometry();
    for (auto position : {CustomButton::ImagePosition::imageOnly, CustomButton::ImagePosition::overlaps,
                          CustomButton::ImagePosition::noImage}) {
        kept->setImagePosition(position);
        kept->resize(300, 60);
        EXPECT_EQ(kept->imageView()->geometry(), image);
        EXPECT_EQ(kept->titleLable()->geometry(), label);
    }
}

TEST(CustomButtonTest, LookChangesOnTheNextLoopTurn)
{
    auto button = makeButton(QSize(200, 40), QStringLiteral("Old"), square(20, Qt::red));
    // Both are plain fields, so changing them schedules nothing. Even a turn of the event loop
    // leaves the old look until refreshAppearance() is called.
    button->isSelected = true;
    button->selectedBackColor = Qt::blue;
    QApplication::processEvents();
    EXPECT_EQ(button->currentImage().toImage().pixelColor(0, 0), QColor(Qt::red)) << "no refresh asked for";

    button->refreshAppearance();
    button->setTitle(QStringLiteral("New"));
    EXPECT_EQ(button->currentImage().toImage().pixelColor(0, 0), QColor(Qt::red)) << "old look until the next turn";
    EXPECT_EQ(button->titleLable()->text(), QStringLiteral("Old"));
    QApplication::processEvents();
    EXPECT_EQ(button->currentImage().toImage().pixelColor(0, 0), QColor(Qt::green));
    EXPECT_EQ(button->titleLable()->text(), QStringLiteral("New"));
    EXPECT_EQ(button->titleLable()->palette().color(QPalette::WindowText), QColor(Qt::yellow));

    // Enabled and font refresh by themselves.
    button->setEnabled(false);
    EXPECT_DOUBLE_EQ(button->shownOpacity(), 1.0);
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(button->shownOpacity(), 0.6);
    // Two changes are made before a single turn of the loop, and both must have taken effect after
    // it.
    button->setEnabled(true);
    QFont bigger = titleFont();
    bigger.setPixelSize(20);
    button->setFont(bigger);
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(button->shownOpacity(), 1.0);
    EXPECT_EQ(button->titleLable()->font().pixelSize(), 20);
}

// A picture of a view holding buttons (a row drawn into an image) shows each button's image and
// title, enabled or dimmed.
TEST(CustomButtonTest, PictureOfAnAncestorShowsTheButton)
{
    for (const bool enabled : {true, false}) {
        QWidget row;
        row.resize(240, 60);
        QWidget *holder = new QWidget(&row);
        // The button sits two levels below the row, so its offsets add up: 20 + 100 = 120 across
        // and 10 + 5 = 15 down. mapTo() does this sum for the image and the title.
        holder->setGeometry(20, 10, 200, 40);
        auto *button = new CustomButton(QRect(100, 5, 90, 30), QStringLiteral("Go"), Qt::white, Qt::yellow,
                                        square(20, Qt::red), square(20, Qt::green), holder);
        button->setEnabled(enabled);
        row.show();
        QApplication::processEvents();
        QImage picture(row.size(), QImage::Format_ARGB32);
        picture.fill(Qt::black);
        // With DrawChildren alone the row's own background is left out, so the black fill stays
        // and any red or bright pixel comes from the widgets inside the row.
        row.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
        const QPoint imageCentre = button->mapTo(&row, button->imageView()->geometry().center());
        // The limits leave room for the dimmed look. At an opacity of 0.6 a full 255 over black
        // comes to about 153, still above the 40 asked of the image and the 100 asked of the
        // title.
        EXPECT_GT(picture.pixelColor(imageCentre).red(), 40) << "enabled " << enabled;
        int bright = 0;
        const QRect title(button->mapTo(&row, button->titleLable()->geometry().topLeft()),
                          button->titleLable()->size());
        for (int y = title.top(); y <= title.bottom(); ++y)
            for (int x = title.left(); x <= title.right(); ++x)
                bright += qGray(picture.pixel(x, y)) > 100;
        EXPECT_GT(bright, 10) << "enabled " << enabled;
    }
}

TEST(CustomButtonTest, PressSoonAfterTheLastClickIsIgnored)
{
    auto button = makeButton(QSize(100, 30), QStringLiteral("Tap"), QPixmap());
    qint64 now = 1000;
    // The gap between clicks is exactly what the test adds to now. The ignored press at 1009 does
    // not restart the wait: the one at 1010 counts because it is 10 after the click at 1000.
    button->setClock([&now] { return now; });
    button->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(button.get()));
    QSignalSpy clicks(button.get(), &CustomButton::clicked);

    QTest::mouseClick(button.get(), Qt::LeftButton);
    ASSERT_EQ(clicks.count(), 1);
    now += 9;
    // The 300 is real waiting time before the event is sent. It does not move the button's clock,
    // which still reads 1009.
    QTest::mouseClick(button.get(), Qt::LeftButton, {}, QPoint(), 300);
    EXPECT_EQ(clicks.count(), 1) << "9 ms after the last click";
    now += 1;
    QTest::mouseClick(button.get(), Qt::LeftButton, {}, QPoint(), 300);
    EXPECT_EQ(clicks.count(), 2) << "10 ms after the last click";

    QTest::mouseDClick(button.get(), Qt::LeftButton);
    EXPECT_LE(clicks.count(), 3) << "a double click is at most one click";
}

} // namespace
