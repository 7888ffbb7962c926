/*
 * Checks a set of widget helpers: removing Chinese characters from text, gradient backgrounds, a
 * dashed border, a spinning icon and reading dropped files. What is painted is judged from a
 * snapshot of the widget, by exact colours for the gradient and by brightness for the border,
 * while the other helpers are checked by their results or state.
 */
#include <QLabel>
#include <QMimeData>
#include <QTest>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include "uikit/MacroColor.h"
#include "uikit/ViewExtensions.h"

using namespace pravelo::uikit;

namespace {

TEST(ViewExtensionsTest, RemovesRunsOfChineseIdeographs)
{
    // Characters are taken out wherever they stand, and the parts around them join without a gap.
    // A text of nothing else becomes empty.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("rtmp://中文host/直播live"), QStringLiteral("rtmp://host/live")},
        {QStringLiteral("rtmp://host/live"), QStringLiteral("rtmp://host/live")},
        {QStringLiteral("汉字"), QString()},
        {QStringLiteral("カメラ123"), QStringLiteral("カメラ123")}, // kana are not ideographs
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(pravelo::uikit::removeChineseCharacters(text), expected) << text.toStdString();
}

TEST(ViewExtensionsTest, GradientBackgroundReplacesTheEarlierOne)
{
    QWidget view;
    view.resize(100, 40);
    pravelo::uikit::setGradientBackground(&view, {Qt::red, Qt::green}, pravelo::uikit::GradientDirection::horizontal);
    pravelo::uikit::setGradientBackground(&view, {pravelo::uikit::colorFromHexString(MacroColor::sheetGradientStart),
                                         pravelo::uikit::colorFromHexString(MacroColor::sheetGradientEnd)},
                                 pravelo::uikit::GradientDirection::vertical);
    // The size check comes first because the pixels below are read at fixed places: row 39 is the
    // bottom one of 40, and row 0 the top one.
    const QImage picture = pravelo::uikit::snapshotImage(&view);
    ASSERT_EQ(picture.size(), QSize(100, 40));
    // Vertical runs from the bottom edge (first colour) to the top edge (second colour).
    EXPECT_EQ(pravelo::uikit::hexString(picture.pixelColor(50, 39)), QStringLiteral("#0D283E"));
    EXPECT_EQ(pravelo::uikit::hexString(picture.pixelColor(50, 0)), QStringLiteral("#0C3E53"));
    // A red to green run from left to right would give the two ends of a row very different green
    // values; in a vertical gradient they are equal.
    EXPECT_EQ(picture.pixelColor(0, 20).green(), picture.pixelColor(99, 20).green()); // nothing of the first gradient
}

TEST(ViewExtensionsTest, DashedBorderFollowsItsViewAndIgnoresTheMouse)
{
    QWidget view;
    view.resize(120, 60);
    // A black background makes the white dashes stand out, so that brightness alone tells a dash
    // from a gap.
    QPalette black = view.palette();
    black.setColor(QPalette::Window, Qt::black);
    view.setPalette(black);
    view.setAutoFillBackground(true);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QWidget *border = pravelo::uikit::addDashedBorder(&view, Qt::white, {5, 3}, 1, 8);
    ASSERT_NE(border, nullptr);
    EXPECT_TRUE(border->testAttribute(Qt::WA_TransparentForMouseEvents));
    // The view is resized after the border was added, and the border has to take the new size
    // without another call.
    view.resize(200, 90);
    EXPECT_EQ(border->geometry(), view.rect());
    const QImage picture = pravelo::uikit::snapshotImage(&view);
    int lit = 0, dark = 0;
    // Leaves out 20 columns at each end to stay clear of the corners. Of the remaining 160, a
    // pattern of 5 on and 3 off covers about 100 and leaves about 60, so both limits of 20 are
    // loose.
    for (int x = 20; x < picture.width() - 20; ++x) {
        const int lightness = picture.pixelColor(x, 0).lightness();
        // Values from 20 to 60 count as neither, so the blended ends of a dash do not blur the
        // result.
        lit += lightness > 60 ? 1 : 0;
        dark += lightness < 20 ? 1 : 0;
    }
    EXPECT_GT(lit, 20);  // dashes along the top edge ...
    EXPECT_GT(dark, 20); // ... with gaps between them
}

TEST(ViewExtensionsTest, SpinningStartsOnce)
{
    QPixmap icon(20, 20);
    icon.fill(Qt::white);
    SpinningIconView view(icon);
    // The second call must neither add another animation nor stop the first. Two of them would
    // both drive the same angle.
    view.startRotationAnimation(2.0);
    view.startRotationAnimation(2.0);
    EXPECT_TRUE(view.isAnimating());
    EXPECT_EQ(view.findChildren<QVariantAnimation *>().size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(view.angle() > 0.0, 5000);
    view.stopRotationAnimation();
    EXPECT_FALSE(view.isAnimating());
}

TEST(ViewExtensionsTest, DroppedFilesAreTheLocalUrlsInOrder)
{
    QMimeData drop;
    // The web address in the middle is left out, and the others keep the order of the drop, which
    // is not alphabetical.
    drop.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/b.png")), QUrl(QStringLiteral("https://example.org/a.png")),
                  QUrl::fromLocalFile(QStringLiteral("/tmp/a.jpg"))});
    EXPECT_EQ(pravelo::uikit::fileURLs(&drop), (QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/b.png")),
                                                   QUrl::fromLocalFile(QStringLiteral("/tmp/a.jpg"))}));
    QMimeData text;
    // A path given as plain text is not a URL, so it does not count as a dropped file.
    text.setText(QStringLiteral("/tmp/b.png"));
    EXPECT_TRUE(pravelo::uikit::fileURLs(&text).isEmpty());
}

} // namespace
