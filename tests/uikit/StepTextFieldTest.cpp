/*
 * Drives a number field with a stepper through key and mouse events and checks that its text, its
 * value, its stepper and its change callback agree. The fixture shows a fresh field for each test
 * and keeps the last reported value in an optional, so that no report can be told from a report of
 * 0. Setting a value in code reports nothing, which leaves `reported` to what the user does.
 */
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

#include "uikit/StepTextField.h"

using namespace pravelo::uikit;

namespace {

class StepTextFieldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        field = std::make_unique<StepTextField>(QRect(0, 0, 60, 24));
        field->valueChanged = [this](double value) { reported = value; };
        field->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(field.get()));
    }

    // Replaces the field's text by typing `text`, one key at a time.
    void type(const QString &text)
    {
        // With everything selected, the first key replaces the old text instead of adding to it.
        field->textField()->selectAll();
        QTest::keyClicks(field->textField(), text);
    }

    void clickStepper(bool up)
    {
        StepperView *stepper = field->stepper();
        // The upper part of the stepper counts up and the lower part down, so the click goes 2
        // pixels inside the matching edge. The 300 is a delay in milliseconds that QTest adds to
        // the click.
        QTest::mouseClick(stepper, Qt::LeftButton, {}, QPoint(stepper->width() / 2, up ? 2 : stepper->height() - 2),
                          300);
    }

    std::unique_ptr<StepTextField> field;
    std::optional<double> reported;
};

TEST_F(StepTextFieldTest, TypingKeepsDigitsAndClamps)
{
    struct Case {
        QString typed;
        double minValue;
        QString shown;
        int value;
    };
    // A rejected character is left out and the rest joins up, so 1.5 reads 15. Limits apply while
    // typing, without waiting for Enter: the last key of 300 goes past the range and the text
    // becomes 255, and a 0 is raised to a minimum of 1.
    const Case cases[] = {
        {QStringLiteral("12a3"), 0, QStringLiteral("123"), 123},
        {QStringLiteral("1.5"), 0, QStringLiteral("15"), 15},
        {QStringLiteral("-4"), 0, QStringLiteral("4"), 4},
        {QStringLiteral("300"), 0, QStringLiteral("255"), 255},
        {QStringLiteral("007"), 0, QStringLiteral("7"), 7},
        {QStringLiteral("0"), 1, QStringLiteral("1"), 1},
    };
    for (const Case &c : cases) {
        field->minValue = c.minValue;
        field->setValue(50);
        // Drops the report of the previous row, which could otherwise pass for one from this row.
        reported.reset();
        type(c.typed);
        EXPECT_EQ(field->textField()->text(), c.shown) << c.typed.toStdString();
        EXPECT_EQ(field->value(), c.value) << c.typed.toStdString();
        EXPECT_EQ(reported, std::optional<double>(c.value)) << c.typed.toStdString();
        EXPECT_EQ(field->stepper()->value(), c.value) << c.typed.toStdString();
    }
}

TEST_F(StepTextFieldTest, TextThatDoesNotConvertChangesNothing)
{
    field->setValue(42);
    EXPECT_EQ(field->textField()->text(), QStringLiteral("42"));
    EXPECT_FALSE(reported) << "a value set in code is not reported";

    // An empty text is not read as 0: the field stays empty, and the last good value stands.
    field->textField()->selectAll();
    QTest::keyClick(field->textField(), Qt::Key_Backspace);
    EXPECT_EQ(field->textField()->text(), QString());
    EXPECT_EQ(field->value(), 42);
    EXPECT_FALSE(reported);

    QApplication::clipboard()->setText(QStringLiteral("\u0661\u0662")); // Arabic-Indic digits
    QTest::keySequence(field->textField(), QKeySequence::Paste);
    EXPECT_EQ(field->textField()->text(), QStringLiteral("\u0661\u0662")) << "they stay but do not convert";
    EXPECT_EQ(field->value(), 42);
    EXPECT_FALSE(reported);
}

TEST_F(StepTextFieldTest, StepperMovesByOneAndWraps)
{
    field->setValue(10);
    clickStepper(true);
    EXPECT_EQ(field->textField()->text(), QStringLiteral("11"));
    EXPECT_EQ(reported, 11.0);
    clickStepper(false);
    EXPECT_EQ(field->value(), 10);

    // The ends of the range are joined: one step up from 255 gives 0, and one step down from there
    // gives 255 again.
    field->setValue(255);
    clickStepper(true);
    EXPECT_EQ(field->value(), 0);
    EXPECT_EQ(reported, 0.0);
    clickStepper(false);
    EXPECT_EQ(field->value(), 255);
}

TEST_F(StepTextFieldTest, WithoutStepperTheFieldFillsTheViewAndTypingIsLeftAlone)
{
    field->setShowStep(false);
    EXPECT_TRUE(field->stepper()->isHidden());
    // A margin of 2 stays free on each side: 60 - 4 = 56 and 24 - 4 = 20.
    EXPECT_EQ(field->textField()->geometry(), QRect(2, 2, 56, 20));
    // Letters survive here, and nothing is reported: the digit filter and the limits belong to the
    // mode with a stepper.
    type(QStringLiteral("3BABF5"));
    EXPECT_EQ(field->textField()->text(), QStringLiteral("3BABF5"));
    EXPECT_FALSE(reported);

    field->setShowStep(true);
    EXPECT_FALSE(field->stepper()->isHidden());
    // QRect::right() is x + width - 1, so equality means that the stepper begins right after the
    // text field, with neither gap nor overlap.
    EXPECT_EQ(field->textField()->geometry().right(), field->stepper()->x() - 1);
}

} // namespace
