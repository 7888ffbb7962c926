/*
 * Checks two text helpers: cutting and counting by characters as a reader sees them, not by UTF-16
 * units, and choosing the largest pixel size at which a text fits a width. The expected widths are
 * measured with the application's own font, so the tests do not depend on which font is installed.
 */
#include <QApplication>
#include <QFontMetricsF>
#include <gtest/gtest.h>

#include "uikit/TextUtility.h"

using namespace pravelo::uikit;

namespace {

TEST(TextUtilityTest, PrefixCountsUserPerceivedCharacters)
{
    // Three emoji of two UTF-16 units each and two joiners make 8 units, yet they count as one
    // character.
    const QString family = QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"); // 👨‍👩‍👧
    const QString accented = QStringLiteral("e\u0301"); // e and a combining acute
    struct Case {
        QString text;
        int count;
        QString expected;
    };
    // A count beyond the end returns the whole text. The last row keeps both halves of the emoji's
    // surrogate pair, 3 units for 2 characters.
    const Case cases[] = {
        {QStringLiteral("abcdef"), 3, QStringLiteral("abc")},
        {QStringLiteral("abc"), 3, QStringLiteral("abc")},
        {QStringLiteral("abc"), 10, QStringLiteral("abc")},
        {QStringLiteral("abc"), 0, QString()},
        {family + QStringLiteral("x"), 1, family},
        {accented + accented, 1, accented},
        {QStringLiteral("a\U0001F600b"), 2, QStringLiteral("a\U0001F600")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(prefixSubstring(c.text, c.count), c.expected) << c.text.toStdString() << " " << c.count;
    EXPECT_EQ(characterCount(family + accented + QStringLiteral("z")), 3);
}

TEST(TextUtilityTest, LargestFittingPixelSizeShrinksOnlyWhatDoesNotFit)
{
    const QFont font = QApplication::font();
    const QString text = QStringLiteral("Continue playing");
    auto widthAt = [&](int size) {
        QFont sized = font;
        sized.setPixelSize(size);
        return QFontMetricsF(sized).horizontalAdvance(text);
    };
    EXPECT_EQ(largestFittingPixelSize(font, text, widthAt(16), 16, 11), 16) << "fits exactly";
    EXPECT_EQ(largestFittingPixelSize(font, text, widthAt(13), 16, 11), 13);
    // Half a pixel less than size 13 needs is enough to fall to the next whole size.
    EXPECT_EQ(largestFittingPixelSize(font, text, widthAt(13) - 0.5, 16, 11), 12);
    EXPECT_EQ(largestFittingPixelSize(font, text, 1, 16, 11), 11) << "nothing fits: the smallest";
    // An empty text has no width, so it fits even into 0 and keeps the largest size.
    EXPECT_EQ(largestFittingPixelSize(font, QString(), 0, 16, 11), 16);
}

} // namespace
