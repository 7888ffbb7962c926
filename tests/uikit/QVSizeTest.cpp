// Text measurement against the font engine: empty and missing inputs, wrapping at the width, and
// the line spacing of a styled text.

#include "uikit/QVSize.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>

using pravelo::uikit::QVSize;

TEST(QVSize, MeasuresPlainTextWithinTheBox)
{
    QFont font;
    font.setPointSize(14);
    const QSizeF box(200, 1000);
    // A null string, an empty string and a missing font all measure 0 by 0, so callers need no
    // check of their own.
    EXPECT_EQ(QVSize::sizeWithString(QString(), &font, box), QSizeF(0, 0));
    EXPECT_EQ(QVSize::sizeWithString(QStringLiteral(""), &font, box), QSizeF(0, 0));
    EXPECT_EQ(QVSize::sizeWithString(QStringLiteral("Camera"), nullptr, box), QSizeF(0, 0));

    const QSizeF oneLine = QVSize::sizeWithString(QStringLiteral("Camera"), &font, box);
    EXPECT_GT(oneLine.width(), 0);
    // One line is as high as the font's own line; the tolerance of 1 leaves room for rounding.
    EXPECT_NEAR(oneLine.height(), QFontMetricsF(font).height(), 1.0);

    // Four copies make 176 characters, far too long for one line of 200, so the height must grow
    // past two lines while the width stays inside the box.
    const QString longText = QStringLiteral("the quick brown fox jumps over the lazy dog ").repeated(4);
    const QSizeF wrapped = QVSize::sizeWithString(longText, &font, box);
    EXPECT_LE(wrapped.width(), 200);
    EXPECT_GT(wrapped.height(), 2 * oneLine.height());
    EXPECT_EQ(QVSize::sizeWithString(longText, &font, QSizeF(200, 30)).height(), 30); // no larger than the box
}

TEST(QVSize, LineSpacingAddsToEveryLineOfAStyledText)
{
    QFont font;
    font.setPointSize(14);
    const QString text = QStringLiteral("first line\nsecond line\nthird line");
    // The last argument is the extra space per line. Both texts share font and wording, so the
    // difference in height comes from the spacing alone.
    const QVSize::StyledText tight = QVSize::attributedStringWithString(text, font, 0);
    const QVSize::StyledText loose = QVSize::attributedStringWithString(text, font, 10);
    EXPECT_EQ(loose.text, text);
    EXPECT_EQ(loose.font, font);

    const QSizeF tightSize = QVSize::sizeOfAttributedString(tight, 300);
    const QSizeF looseSize = QVSize::sizeOfAttributedString(loose, 300);
    EXPECT_LE(tightSize.width(), 300);
    // The two line breaks must count even without wrapping: three lines exceed 2.5 line heights.
    EXPECT_GT(tightSize.height(), 2.5 * QFontMetricsF(font).height());
    // The last line gets its spacing too, which makes the difference 30 and not 20.
    EXPECT_NEAR(looseSize.height() - tightSize.height(), 30, 1.5); // three lines, 10 more each
    EXPECT_GT(QVSize::sizeOfAttributedString(tight, 40).height(), tightSize.height()); // wraps
}
