/*
 * These tests show a real PasswordTextField on screen and drive it with synthetic keys, clicks and
 * clipboard pastes. The field holds two line edits, a masked and a plain one, of which one is
 * visible at a time. Input goes to whichever is visible, and the checks then expect the same text
 * in both editors and in the field's own value. A shared counter records the calls of
 * textDidChange, so a test sets it to zero right before the action it wants to count.
 */
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "uikit/CustomButton.h"
#include "uikit/PasswordTextField.h"

using namespace pravelo::uikit;

namespace {

class PasswordTextFieldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        field = std::make_unique<PasswordTextField>(QRect(0, 0, 300, 40));
        field->textDidChange = [this] { ++changes; };
        field->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(field.get()));
        QApplication::processEvents();
    }

    QLineEdit *visible() const
    {
        // This is asked anew on each call, because a click on the eye swaps the editor that can
        // take the keys.
        return field->isObscuring() ? field->secureTextfield() : field->inputTextfield();
    }

    void paste(const QString &text)
    {
        // The text travels through the application's clipboard, so whatever was there before is
        // overwritten.
        QApplication::clipboard()->setText(text);
        QTest::keySequence(visible(), QKeySequence::Paste);
    }

    void expectBoth(const QString &text)
    {
        EXPECT_EQ(field->textFieldStringValue(), text);
        EXPECT_EQ(field->secureTextfield()->text(), text);
        EXPECT_EQ(field->inputTextfield()->text(), text);
    }

    std::unique_ptr<PasswordTextField> field;
    int changes = 0;
};

TEST_F(PasswordTextFieldTest, StartsMaskedAndTheEyeTogglesWithoutLosingText)
{
    EXPECT_TRUE(field->isObscuring());
    EXPECT_TRUE(field->inputTextfield()->isHidden());
    EXPECT_FALSE(field->secureTextfield()->isHidden());
    EXPECT_TRUE(field->toggleButton()->isSelected);
    EXPECT_EQ(field->secureTextfield()->echoMode(), QLineEdit::Password);

    QTest::keyClicks(field->secureTextfield(), QStringLiteral("abc"));
    // Each typed letter reports once, which gives three calls for "abc".
    EXPECT_EQ(changes, 3);
    QTest::mouseClick(field->toggleButton(), Qt::LeftButton);
    EXPECT_FALSE(field->isObscuring());
    EXPECT_FALSE(field->inputTextfield()->isHidden());
    EXPECT_TRUE(field->secureTextfield()->isHidden());
    expectBoth(QStringLiteral("abc"));
    QTest::qWait(20); // the button swallows a click within 10 ms of the previous one
    QTest::mouseClick(field->toggleButton(), Qt::LeftButton);
    EXPECT_TRUE(field->isObscuring());
    expectBoth(QStringLiteral("abc"));
    EXPECT_EQ(changes, 3) << "toggling reports nothing";
}

TEST_F(PasswordTextFieldTest, EditsHoldingAnIdeographAreRefusedWhole)
{
    struct Case {
        QString pasted;
        bool accepted;
    };
    // The refused samples include U+4E00 and U+9FFF, the two ends of the block of common
    // ideographs. Extension A ends at U+4DBF, below that block, and is accepted.
    const Case cases[] = {
        {QStringLiteral("x\u4E2Dy"), false},
        {QStringLiteral("\u4E00"), false},
        {QStringLiteral("\u9FFF"), false},
        {QStringLiteral("\u30AB\u30E1\u30E9"), true}, // katakana
        {QStringLiteral("\uD55C\uAE00"), true},       // Hangul
        {QStringLiteral("\uFF21\uFF22"), true},       // full-width Latin
        {QStringLiteral("\u3400\u4DBF"), true},       // CJK extension A
    };
    for (const Case &c : cases) {
        field->clearButton()->click();
        QTest::keyClicks(visible(), QStringLiteral("ab"));
        // Clearing and typing also call textDidChange, so the counter starts over just before the
        // paste.
        changes = 0;
        paste(c.pasted);
        expectBoth(c.accepted ? QStringLiteral("ab") + c.pasted : QStringLiteral("ab"));
        // A refused paste still reports once, although the text stays "ab".
        EXPECT_EQ(changes, 1) << c.pasted.toStdString();
    }
}

TEST_F(PasswordTextFieldTest, MaxLengthCountsCharactersAsUsersDo)
{
    field->maxLength = 40;
    const QString fifty = QString(50, QLatin1Char('k'));
    paste(fifty);
    expectBoth(fifty.left(40));

    field->clearButton()->click();
    field->maxLength = 2;
    // Three emoji tied by two zero-width joiners: 8 UTF-16 units that a user sees as one
    // character. With a limit of 2 the family counts as one, "z" as the second, and "q" is
    // dropped.
    const QString family = QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7");
    paste(family + QStringLiteral("zq"));
    expectBoth(family + QStringLiteral("z"));

    field->clearButton()->click();
    // A limit of 0 means no limit, so all 500 letters stay.
    field->maxLength = 0;
    const QString longText = QString(500, QLatin1Char('p'));
    paste(longText);
    expectBoth(longText);
}

TEST_F(PasswordTextFieldTest, ClearEmptiesBothAndReports)
{
    QTest::keyClicks(visible(), QStringLiteral("secret"));
    changes = 0;
    QTest::mouseClick(field->clearButton(), Qt::LeftButton);
    expectBoth(QString());
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(visible()->inputMethodHints() & Qt::ImhLatinOnly);
}

} // namespace
