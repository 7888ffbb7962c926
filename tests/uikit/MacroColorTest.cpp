/*
 * Checks the colour helpers: reading and writing hex strings, drawing gradients and saving a
 * picture as TIFF. Malformed hex text must still yield a colour, so the table sets odd inputs
 * beside the exact channels expected. Gradients are judged by pixels at their two ends, and the
 * saved file is read back by its content because its name claims another format.
 */
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QUrl>

#include <gtest/gtest.h>

#include "platform/AppPaths.h"
#include "uikit/MacroColor.h"

using namespace pravelo::platform;
using namespace pravelo::uikit;

namespace {

// alpha is what the caller passes in, expectedAlpha what the colour ends up with; they differ when
// the text has an alpha of its own.
struct HexCase {
    const char *text;
    double alpha;
    int red, green, blue;
    double expectedAlpha;
};

TEST(MacroColorTest, HexStringsBecomeColoursAndNeverFail)
{
    // Text that is no number reads as 0. With six characters that blackens the colour and keeps
    // the passed alpha; with eight the zero covers the alpha too, so "#GGGGGGGG" is fully
    // transparent. "FFF" is 0x000FFF, hence red 0, green 15 and blue 255.
    const HexCase cases[] = {
        {"  #3babf5\n", 1.0, 59, 171, 245, 1.0},
        {"3BABF5", 1.0, 59, 171, 245, 1.0},
        {"#3BABF5", 0.5, 59, 171, 245, 0.5},
        {"#3BABF580", 0.2, 59, 171, 245, 128 / 255.0}, // eight digits carry their own alpha
        {"#", 0.7, 0, 0, 0, 0.7},
        {"", 1.0, 0, 0, 0, 1.0},
        {"#GGGGGG", 1.0, 0, 0, 0, 1.0},
        {"#GGGGGGGG", 1.0, 0, 0, 0, 0.0},
        {"##3BABF5", 1.0, 0, 0, 0, 1.0}, // only one "#" is dropped
        {"FFF", 1.0, 0, 15, 255, 1.0},   // no short forms: the number 0xFFF
        {"+3BABF5", 1.0, 59, 171, 245, 1.0},
        {"-3BABF5", 1.0, 0, 0, 0, 1.0},
        {"# 0D283E ", 1.0, 13, 40, 62, 1.0},
    };
    for (const HexCase &c : cases) {
        const QColor color = pravelo::uikit::colorFromHexString(c.text, c.alpha);
        EXPECT_EQ(color.red(), c.red) << c.text;
        EXPECT_EQ(color.green(), c.green) << c.text;
        EXPECT_EQ(color.blue(), c.blue) << c.text;
        // One step of an 8-bit channel is allowed, as 0.5 has no exact value among 255 steps.
        EXPECT_NEAR(color.alphaF(), c.expectedAlpha, 1.0 / 255) << c.text;
    }
}

TEST(MacroColorTest, ColoursBecomeUpperCaseHexCuttingFractions)
{
    for (const char *hex : {"#0D283E", "#0C3E53", "#FFFFFF", "#000000", "#3BABF5"})
        EXPECT_EQ(pravelo::uikit::hexString(pravelo::uikit::colorFromHexString(hex)), QString::fromLatin1(hex));
    // 0.999 * 255 is 254.7, which is cut to 254, or FE; rounding would give FF.
    EXPECT_EQ(pravelo::uikit::hexString(QColor::fromRgbF(0.999f, 0, 0)), QStringLiteral("#FE0000"));
    // Alpha is left out of the written string, so it does not survive a round trip.
    EXPECT_EQ(pravelo::uikit::hexString(pravelo::uikit::colorFromHexString("#3BABF5", 0.3)), QStringLiteral("#3BABF5"));
    const auto rgba = pravelo::uikit::sRGBComponents(pravelo::uikit::colorFromHexString("#FF0000", 0.5));
    EXPECT_NEAR(rgba[0], 1.0, 1e-3);
    EXPECT_NEAR(rgba[3], 0.5, 1e-3);
}

TEST(MacroColorTest, GradientImageRunsAtItsAngleAndNeedsTwoColours)
{
    // A single colour has nothing to run to and gives a null image.
    EXPECT_TRUE(pravelo::uikit::gradientImage({Qt::red}, {30, 30}, 270).isNull());

    const QImage down = pravelo::uikit::gradientImage({Qt::red, Qt::blue}, {30, 48}, 270); // first colour on top
    ASSERT_EQ(down.size(), QSize(30, 48));
    // The end rows are compared with a margin, since a pixel's centre lies slightly inside the
    // gradient and need not have the pure colour.
    EXPECT_GT(down.pixelColor(15, 0).red(), 240);
    EXPECT_GT(down.pixelColor(15, 47).blue(), 240);

    const QImage right = pravelo::uikit::gradientImage({Qt::red, Qt::blue}, {96, 48}, 0); // first colour at the left
    EXPECT_GT(right.pixelColor(0, 24).red(), 240);
    EXPECT_GT(right.pixelColor(95, 24).blue(), 240);
}

TEST(MacroColorTest, PicturesAreSavedAsTiffWhateverTheirName)
{
    // TIFF support is a separate Qt plugin, so a machine without it skips the test instead of
    // failing.
    if (!QImageWriter::supportedImageFormats().contains("tiff"))
        GTEST_SKIP() << "Qt's TIFF plugin (qt6-image-formats-plugins) is not installed";
    QImage image(8, 6, QImage::Format_ARGB32);
    image.fill(QColor(12, 62, 83));
    const QString name = QStringLiteral("pravelo_materia_full_uid=%1.png").arg(7);

    const QString url = pravelo::uikit::saveTIFFToDocuments(image, name);
    ASSERT_FALSE(url.isEmpty());
    const QString path = QUrl(url).toLocalFile();
    // The name is kept as given, .png included, and the file lands in the data directory.
    EXPECT_EQ(QFileInfo(path).absoluteFilePath(), QDir(pravelo::platform::AppPaths::dataDir()).absoluteFilePath(name));
    QImageReader reader(path);
    // Otherwise the reader would go by the .png suffix first and not prove what was written.
    reader.setDecideFormatFromContent(true);
    EXPECT_EQ(reader.format(), QByteArray("tiff"));
    const QImage back = reader.read();
    EXPECT_EQ(back.size(), image.size());
    EXPECT_EQ(back.pixelColor(3, 3).rgb(), QColor(12, 62, 83).rgb());

    EXPECT_TRUE(pravelo::uikit::saveTIFFToDocuments(QImage(), QStringLiteral("empty.png")).isEmpty());
}

} // namespace
