// The password panel typed into as a user does (keys and clipboard paste): what Join and Cancel
// report for each style, the busy and error rows, and the limits of both fields.

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "connection/PasswordView.h"
#include "support/WidgetPicture.h"
#include "uikit/CustomButton.h"
#include "uikit/L10n.h"
#include "uikit/LayerView.h"
#include "uikit/MacroColor.h"
#include "uikit/PasswordTextField.h"
#include "uikit/RectButton.h"
#include "uikit/RectTextField.h"
#include "uikit/ViewExtensions.h"

using namespace pravelo::connection;
using namespace pravelo::uikit;

namespace {

// Drives one real panel through its widgets and checks what its owner would be told. open() builds
// and shows a panel of the wanted style and hooks its completeBlock, so that a press on Join or
// Cancel adds one Report to a list in call order. The tests type or paste into the visible fields,
// press the buttons, then compare the newest or numbered reports with expectReport(). Geometry,
// busy and error state and drawn pixels are read from the panel directly. The panel has to be
// opened before passwordInput() is used, since that helper looks into the current panel.
struct Report {
    // An absent value and an empty text mean different things here: Cancel reports std::nullopt
    // for both texts, while Join reports an empty string for a field left blank or not asked for.
    std::optional<QString> networkName;
    std::optional<QString> password;
    PasswordInputStyle style;
    bool confirmed;
};

// The comparisons are non-fatal, so a wrong name does not hide a wrong password or flag in the
// same report. A null and an empty QString compare equal, so QString() stands for a blank field in
// the expectations.
void expectReport(const Report &report, const std::optional<QString> &name, const std::optional<QString> &password,
                  PasswordInputStyle style, bool confirmed)
{
    EXPECT_EQ(report.networkName, name);
    EXPECT_EQ(report.password, password);
    EXPECT_EQ(report.style, style);
    EXPECT_EQ(report.confirmed, confirmed);
}

class PasswordViewTest : public ::testing::Test {
protected:
    // Replaces the previous panel, so a reference from an earlier call dangles after the next one.
    // The exposure check is an EXPECT because a fatal assertion cannot be used in a function that
    // returns a value.
    PasswordView &open(PasswordInputStyle style)
    {
        panel = std::make_unique<PasswordView>(style);
        panel->completeBlock = [this](const std::optional<QString> &name, const std::optional<QString> &password,
                                      PasswordInputStyle shownStyle, bool confirmed) {
            // The texts are copied into the list, so a report stays as it was when the user goes
            // on typing.
            reports.push_back({name, password, shownStyle, confirmed});
        };
        panel->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
        return *panel;
    }

    // The password field the user sees (masked at first).
    QLineEdit *passwordInput() const
    {
        // The field holds two line edits, one masked and one plain, and isObscuring() tells which
        // is in use. Asking again at each use keeps the helper right if the masking is switched in
        // between.
        PasswordTextField *field = panel->secureTextField();
        return field->isObscuring() ? field->secureTextfield() : field->inputTextfield();
    }

    // Types as a user does: Latin keys on the keyboard, anything else committed by the input method
    // (the way CJK text and emoji arrive), one character at a time.
    static void type(QLineEdit *field, const QString &text)
    {
        for (const QChar c : text) {
            // ASCII goes through real key presses, so a limit is met one character at a time and
            // not by a single setText().
            if (c.unicode() < 0x80) {
                QTest::keyClicks(field, QString(c));
                continue;
            }
            if (c.isLowSurrogate())
                continue;
            const QString character = c.isHighSurrogate() ? text.mid(&c - text.constData(), 2) : QString(c);
            QInputMethodEvent commit;
            commit.setCommitString(character);
            // sendEvent() delivers at once, so the field has taken or refused this character
            // before the next one is sent, and the event may live on the stack.
            QApplication::sendEvent(field, &commit);
        }
    }

    // The whole text reaches the field as one edit. That is a different case from type(): the
    // password field cuts a paste that is too long, while the network name field refuses it whole.
    static void paste(QLineEdit *field, const QString &text)
    {
        QApplication::clipboard()->setText(text);
        QTest::keySequence(field, QKeySequence::Paste);
    }

    // Each press far enough from the last that no two make a double click.
    void press(RectButton *button) { QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(), 300); }

    std::unique_ptr<PasswordView> panel;
    // Starts empty in each test because the fixture is built anew; a test that opens several
    // panels has to clear it itself.
    std::vector<Report> reports;
};

TEST_F(PasswordViewTest, EachStyleHasItsSizeRowsAndReportsBothTextsOnJoin)
{
    struct Case {
        PasswordInputStyle style;
        QSize size;
        int passwordTop;
        QString typedName;
        QString typedPassword;
    };
    const Case cases[] = {
        {PasswordInputStyle::accountPassword, {347, 260}, 88, "Studio 5G", "s3cret-pass"},
        {PasswordInputStyle::account, {347, 200}, 88, "Hidden Net", ""},
        {PasswordInputStyle::password, {347, 200}, 32, "", "camera-pass"},
    };
    for (const Case &c : cases) {
        // One fixture serves the three cases, so the two reports of the previous style would
        // otherwise still be counted below.
        reports.clear();
        PasswordView &view = open(c.style);
        // Printed as a number with the failures, to tell which style of the table went wrong.
        const int s = static_cast<int>(c.style);
        EXPECT_EQ(view.size(), c.size) << s;
        EXPECT_EQ(view.inputStyle(), c.style);
        const bool asksName = c.style != PasswordInputStyle::password;
        const bool asksPassword = c.style != PasswordInputStyle::account;
        // A row that the style does not ask for keeps its place and width but has height 0. The
        // width is the panel's 347 less a margin of 24 on both sides, which gives 299.
        EXPECT_EQ(view.accountView()->geometry(), QRect(24, 32, 299, asksName ? 41 : 0)) << s;
        EXPECT_EQ(view.passwordView()->geometry(), QRect(24, c.passwordTop, 299, asksPassword ? 41 : 0)) << s;
        // The status row starts right under the password row, so it moves with the style: 88 + 41
        // = 129 with both fields, 88 + 0 = 88 for the name alone, 32 + 41 = 73 for the password
        // alone. Top plus height is used because QRect::bottom() lies one pixel higher.
        const QRect statusRow(24, view.passwordView()->geometry().top() + view.passwordView()->height(), 299, 30);
        // The busy row and the error row share one rectangle, so the panel has to show at most one
        // of them at a time.
        EXPECT_EQ(view.linkView()->geometry(), statusRow) << s;
        EXPECT_EQ(view.errorView()->geometry(), statusRow) << s;
        EXPECT_EQ(view.cancelButton()->geometry(), QRect(24, c.size.height() - 80, 128, 40)) << s;
        // The buttons hang from the bottom edge: their top is 260 - 80 = 180 in the tall panel and
        // 200 - 80 = 120 in the two short ones. Join starts at 347 - 24 - 128 = 195.
        EXPECT_EQ(view.joinButton()->geometry(), QRect(347 - 24 - 128, c.size.height() - 80, 128, 40)) << s;
        EXPECT_TRUE(view.linkView()->isHidden());
        EXPECT_TRUE(view.errorView()->isHidden());
        EXPECT_EQ(view.secureTextField()->maxLength, PasswordView::kDefaultPasswordMaxLength);

        if (asksName)
            QTest::keyClicks(view.accountTextField(), c.typedName);
        if (asksPassword)
            QTest::keyClicks(passwordInput(), c.typedPassword);
        // Cancel comes first on purpose: the Join after it still has to report the typed texts,
        // which shows that Cancel leaves the fields alone.
        press(view.cancelButton());
        press(view.joinButton());
        // Fatal, because the next lines index both reports.
        ASSERT_EQ(reports.size(), 2u) << s;
        expectReport(reports[0], std::nullopt, std::nullopt, c.style, false);
        expectReport(reports[1], c.typedName, c.typedPassword, c.style, true);
    }
}

TEST_F(PasswordViewTest, JoinShowsBusyAnErrorEndsItAndTheNextJoinStartsAgain)
{
    PasswordView &view = open(PasswordInputStyle::accountPassword);
    // Join with both fields blank is not held back by the panel: it reports two empty texts and
    // turns busy, and leaves the judgement to the owner.
    press(view.joinButton());
    ASSERT_EQ(reports.size(), 1u);
    expectReport(reports[0], QString(), QString(), PasswordInputStyle::accountPassword, true);
    EXPECT_TRUE(view.isBusy());
    EXPECT_FALSE(view.linkView()->isHidden());
    EXPECT_TRUE(view.errorView()->isHidden());

    // Typed while the panel is busy, which shows that waiting for an answer does not lock the
    // fields.
    QTest::keyClicks(view.accountTextField(), QStringLiteral("Office"));
    QTest::keyClicks(passwordInput(), QStringLiteral("wrong-one"));
    view.showError(L10n::basePswError.text());
    EXPECT_FALSE(view.isBusy());
    EXPECT_TRUE(view.linkView()->isHidden());
    // Checked apart from the hidden row, since hiding the icon alone would leave its animation
    // running unseen.
    EXPECT_FALSE(view.linkIcon()->isAnimating());
    EXPECT_FALSE(view.errorView()->isHidden());
    EXPECT_EQ(view.errorLabel()->text(), L10n::basePswError.text());
    EXPECT_EQ(view.accountTextField()->text(), "Office") << "nothing in the panel clears what was typed";
    EXPECT_EQ(view.secureTextField()->textFieldStringValue(), "wrong-one");

    QTest::keyClicks(passwordInput(), QStringLiteral("2"));
    EXPECT_FALSE(view.errorView()->isHidden()) << "editing keeps the error until the next Join";
    press(view.joinButton());
    EXPECT_TRUE(view.isBusy());
    EXPECT_TRUE(view.errorView()->isHidden());
    expectReport(reports.back(), QString("Office"), QString("wrong-one2"), PasswordInputStyle::accountPassword, true);

    press(view.cancelButton());
    expectReport(reports.back(), std::nullopt, std::nullopt, PasswordInputStyle::accountPassword, false);
    EXPECT_TRUE(view.isBusy()) << "Cancel only reports";

    // An error while idle shows the error row alone; without an owner Join only turns busy.
    PasswordView idle(PasswordInputStyle::password);
    // This panel is never shown and has no completeBlock. The row checks use isHidden(), which
    // looks at the row's own hidden flag; isVisible() would be false for every child of an unshown
    // panel.
    idle.showError(QStringLiteral("Camera unreachable"));
    EXPECT_FALSE(idle.errorView()->isHidden());
    EXPECT_TRUE(idle.linkView()->isHidden());
    EXPECT_EQ(idle.errorLabel()->text(), "Camera unreachable");
    idle.joinButton()->click();
    EXPECT_TRUE(idle.isBusy());
    // Nothing is compared after this click: the point is that Cancel without an owner returns
    // without calling an empty function.
    idle.cancelButton()->click();
}

TEST_F(PasswordViewTest, JoinTwiceCallsTheOwnerTwiceWithOneSpin)
{
    PasswordView &view = open(PasswordInputStyle::password);
    QTest::keyClicks(passwordInput(), QStringLiteral("abc"));
    press(view.joinButton());
    // Being busy does not disable Join, so the second press has to reach the owner as well.
    press(view.joinButton());
    ASSERT_EQ(reports.size(), 2u);
    expectReport(reports[1], QString(), QString("abc"), PasswordInputStyle::password, true);
    EXPECT_TRUE(view.linkIcon()->isAnimating());
    // The animation is looked up as a child object, so a second Join that made another one without
    // removing the first would give 2 here.
    EXPECT_EQ(view.linkIcon()->findChildren<QVariantAnimation *>().size(), 1) << "one rotation, not two";
    const auto *rotation = view.linkIcon()->findChild<QVariantAnimation *>();
    EXPECT_EQ(rotation->duration(), 2000);
    // A loop count of -1 runs until it is stopped, so the icon turns for as long as the owner
    // takes to answer.
    EXPECT_EQ(rotation->loopCount(), -1);
}

TEST_F(PasswordViewTest, ThePasswordKeepsItsFirstFortyCharactersAndRefusesIdeographs)
{
    PasswordView &view = open(PasswordInputStyle::password);
    const QString typed = QString(45, QLatin1Char('t'));
    QTest::keyClicks(passwordInput(), typed);
    EXPECT_EQ(view.secureTextField()->textFieldStringValue(), typed.left(40));

    // Emptied through the field's own clear button, so the next limit is measured from zero
    // characters.
    view.secureTextField()->clearButton()->click();
    const QString emoji = QString::fromUtf8("\xF0\x9F\x94\x91"); // one character, two UTF-16 units
    QString mixed;
    for (int i = 0; i < 41; ++i)
        mixed += emoji;
    // 41 emoji are 82 UTF-16 units. The paste is shortened to 40 emoji, which is 80 units; a cap
    // counted in units would have kept 20.
    paste(passwordInput(), mixed);
    EXPECT_EQ(view.secureTextField()->textFieldStringValue(), mixed.left(80)) << "40 characters, not 40 units";

    view.secureTextField()->clearButton()->click();
    QTest::keyClicks(passwordInput(), QStringLiteral("pass"));
    // A paste of ideographs is refused as a whole, and so is a single one committed by the input
    // method; both leave the four letters in place.
    paste(passwordInput(), QStringLiteral("\u5BC6\u7801"));
    type(passwordInput(), QStringLiteral("\u4E2D"));
    EXPECT_EQ(view.secureTextField()->textFieldStringValue(), "pass");
    EXPECT_EQ(passwordInput()->text(), "pass") << "the field shows the previous password";
    // An accented letter and a katakana are accepted, so the refusal is about ideographs and not
    // about everything outside ASCII.
    paste(passwordInput(), QStringLiteral("\u00E9\u30AB"));
    EXPECT_EQ(view.secureTextField()->textFieldStringValue(), QStringLiteral("pass\u00E9\u30AB"));

    press(view.joinButton());
    EXPECT_EQ(reports.back().password, QStringLiteral("pass\u00E9\u30AB"));
}

TEST_F(PasswordViewTest, TheNetworkNameStopsAtThirtyTwoBytes)
{
    PasswordView &view = open(PasswordInputStyle::account);
    QLineEdit *name = view.accountTextField();
    const QString start = QStringLiteral("Caf\u00E9-B\u00FCro-");          // 12 bytes
    const QString cjk = QStringLiteral("\u65E5\u672C\u8A9E\u30CD\u30C3\u30C8"); // 18 bytes
    // The limit is in UTF-8 bytes: 12 for the first part and 6 x 3 = 18 for the second make 30,
    // which still fits.
    type(name, start + cjk);
    EXPECT_EQ(name->text(), start + cjk) << "Wi-Fi names may hold any script";
    // Fatal, because the steps below count on exactly two bytes being left.
    ASSERT_EQ((start + cjk).toUtf8().size(), 30);

    paste(name, QString::fromUtf8("\xF0\x9F\x93\xB6")); // 4 bytes: 34 would be too long
    EXPECT_EQ(name->text(), start + cjk);
    type(name, QString::fromUtf8("\xF0\x9F\x93\xB6"));
    EXPECT_EQ(name->text(), start + cjk);
    // Two bytes are left, so a makes 31, b makes 32 and c is dropped.
    QTest::keyClicks(name, QStringLiteral("abc"));
    EXPECT_EQ(name->text(), start + cjk + "ab") << "up to 32 bytes, then nothing more";
    EXPECT_EQ(name->text().toUtf8().size(), 32);

    name->clear();
    // 11 x 3 = 33 bytes, one too many. The paste is refused whole and not cut to 10 characters, so
    // the field stays empty.
    const QString tooLong = QString(11, QChar(0x7F51)); // 33 bytes
    paste(name, tooLong);
    EXPECT_TRUE(name->text().isEmpty());
    const QString fits = QString(10, QChar(0x7F51)) + "AB"; // 32 bytes
    paste(name, fits);
    EXPECT_EQ(name->text(), fits);

    press(view.joinButton());
    expectReport(reports.back(), fits, QString(), PasswordInputStyle::account, true);
}

TEST_F(PasswordViewTest, AnOwnerAskingForAWiFiPassphraseRaisesTheCap)
{
    PasswordView &view = open(PasswordInputStyle::accountPassword);
    // Set after the panel is open and before anything is entered: the field has to follow the new
    // cap without being rebuilt. Under the default cap the 64 characters below would be cut to 40.
    view.secureTextField()->maxLength = PasswordView::kWiFiPasswordMaxLength;
    const QString hexKey = QStringLiteral("0123456789abcdef").repeated(4); // a 64-digit raw key
    paste(passwordInput(), hexKey);
    EXPECT_EQ(view.secureTextField()->textFieldStringValue(), hexKey);
    // The key has filled the field, so further characters are dropped and the key stays whole.
    paste(passwordInput(), QStringLiteral("zz"));
    EXPECT_EQ(view.secureTextField()->textFieldStringValue(), hexKey);

    view.secureTextField()->clearButton()->click();
    const QString passphrase = QString(63, QLatin1Char('w'));
    QTest::keyClicks(passwordInput(), passphrase);
    EXPECT_EQ(view.secureTextField()->textFieldStringValue(), passphrase);
}

TEST_F(PasswordViewTest, RowsAndButtonsAreDrawnAsDesigned)
{
    PasswordView &view = open(PasswordInputStyle::accountPassword);
    // The panel is drawn over magenta, a colour its design does not use, so a pixel that is still
    // magenta was not painted.
    const QImage picture = pravelo::test::drawnOver(view, Qt::magenta);
    EXPECT_EQ(picture.pixelColor(5, 5), QColor(Qt::magenta)) << "the panel draws no background";
    const QColor border = colorFromHexString(PasswordView::fieldBorderColor);
    const QColor row = colorFromHexString(PasswordView::fieldRowColor);
    // Each field row: the blue border over its children, the dark fill inside.
    for (const QWidget *fieldRow : {static_cast<QWidget *>(view.accountView()), static_cast<QWidget *>(view.passwordView())}) {
        const QRect r = fieldRow->geometry();
        EXPECT_EQ(picture.pixelColor(r.center().x(), r.top()), border);
        // QRect::bottom() and right() name the last pixel inside the rectangle, so this samples
        // the lowest line of the row itself.
        EXPECT_EQ(picture.pixelColor(r.center().x(), r.bottom()), border);
        EXPECT_EQ(picture.pixelColor(r.left(), r.center().y()), border);
        // Ten pixels in and five down is past the border and the rounded corner, and so shows the
        // fill.
        EXPECT_EQ(picture.pixelColor(r.left() + 10, r.top() + 5), row);
        EXPECT_EQ(picture.pixelColor(r.topLeft()), QColor(Qt::magenta)) << "rounded corners";
    }
    const QRect cancel = view.cancelButton()->geometry();
    EXPECT_EQ(picture.pixelColor(cancel.center().x(), cancel.top()), border);
    EXPECT_EQ(picture.pixelColor(cancel.left() + 20, cancel.top() + 6), QColor(Qt::magenta)) << "clear inside";
    const QRect join = view.joinButton()->geometry();
    // The button is 40 pixels high, so rows 3 and 36 lie near its two ends. Green runs from 0x81
    // (129) to 0xCC (204) between the two colours, which makes it a clear channel to compare
    // without fixing the exact blend.
    const QColor joinTop = picture.pixelColor(join.center().x(), join.top() + 3);
    const QColor joinLow = picture.pixelColor(join.center().x(), join.top() + 36);
    EXPECT_LT(joinTop.green(), joinLow.green()) << "the gradient runs from #5B81FF at the top towards #84CCE6";
    EXPECT_EQ(picture.pixelColor(join.topLeft()), QColor(Qt::magenta)) << "rounded corners";
    EXPECT_EQ(view.cancelButton()->text(), L10n::baseCancel.text());
    EXPECT_EQ(view.cancelButton()->font().pixelSize(), 16);
    EXPECT_EQ(view.joinButton()->text(), L10n::baseJoin.text());
    EXPECT_EQ(view.joinButton()->font().pixelSize(), 14);
    EXPECT_EQ(view.accountTextField()->placeholderText(), L10n::pleaseEnterTheNetworkName.text());
}

} // namespace
