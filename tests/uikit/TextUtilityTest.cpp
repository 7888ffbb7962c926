#include <gtest/gtest.h>

#include "uikit/TextUtility.h"

using namespace pravelo::uikit;

namespace {

TEST(TextUtilityTest, PrefixCountsUserPerceivedCharacters)
{
    const QString family = QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"); // 👨‍👩‍👧
    const QString accented = QStringLiteral("e\u0301"); // e and a combining acute
    struct Case {
        QString text;
        int count;
        QString expected;
    };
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

} // namespace
