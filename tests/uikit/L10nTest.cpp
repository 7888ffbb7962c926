/*
 * Checks the translated texts, the switch between languages and the stored choice of one.
 * Everything goes through one shared Localization object, so the fixture sets English again after
 * each test. The first tests read texts straight from the tables, and later ones keep widgets open
 * during a switch and wait for the event loop to bring the change to them. Choosing a language
 * writes to a store that the test supplies, while merely switching does not. The last test maps
 * system language lists to an offered language without switching anything.
 */
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileDialog>
#include <QPushButton>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <iterator>

#include "uikit/L10n.h"
#include "uikit/Localization.h"
#include "platform/UserDefaults.h"

using namespace pravelo::uikit;
using namespace pravelo::platform;

namespace {

// A view that stays on screen across a language switch and sets its text again on each one.
class CancelLabel : public QLabel {
public:
    CancelLabel() { setText(L10n::baseCancel.text()); }

protected:
    // Qt sends LanguageChange when translators are installed or removed. The text is looked up
    // again here because a label keeps the string it was given. Other changes, such as font or
    // style, still have to reach QLabel.
    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::LanguageChange)
            setText(L10n::baseCancel.text());
        QLabel::changeEvent(event);
    }
};

class L10nTest : public ::testing::Test {
protected:
    // The language lives in a shared object and would otherwise leak into whichever test runs
    // next.
    void TearDown() override { Localization::shared().setCurrentLanguage(QStringLiteral("en")); }
};

TEST_F(L10nTest, EveryKeyHasATextInEveryLanguageKeepingItsPlaceholders)
{
    // Adding or removing a key has to be matched by a new number here.
    EXPECT_EQ(std::size(L10n::allKeys), 655u);
    // Marks that a translation must keep, since QString::arg() has nowhere to put its value once a
    // mark is lost. "1M" is plain text that has to survive in each language too.
    const std::pair<const char *, QStringList> placeholders[] = {
        {"appWelcomDesc", {"%1", "%2"}},         {"globalSetRecordTimeTip", {"%1"}},
        {"connectFoundsTitle", {"%1"}},          {"connectToWifi", {"%1"}},
        {"goToSetPermissions", {"%1", "%2", "%3"}}, {"matSlidershowImagesTip", {"1M"}},
        {"storageDatabaseDamaged", {"%1"}},      {"storageDatabaseSetAside", {"%1"}},
        {"connectCauseNotListening", {"%1"}},    {"connectCauseTimeout", {"%1"}},
        {"connectCauseClosed", {"%1"}},
        {"connectRetryHere", {"%1"}},            {"connectRetryFromSearch", {"%1"}},
        {"connectRetryRemoveFirst", {"%1"}},
        {"liveTipDeleteAccount", {"%1"}},
        {"cameraCommandRefused", {"%1", "%2"}},  {"cameraCommandSilent", {"%1", "%2"}},
        {"cameraCommandUnreachable", {"%1", "%2"}}, {"connectCameraFailed", {"%1"}},
        {"recordFolderNotWritableTip", {"%1"}},  {"recordDiskFullTip", {"%1"}},
        {"recordLocalStoppedTip", {"%1"}},      {"liveStartTimedOut", {"%1"}},
    };
    for (const QString &language : Localization::supportedLanguages()) {
        ASSERT_TRUE(Localization::shared().setCurrentLanguage(language));
        for (const char *key : L10n::allKeys) {
            const QString text = localized(key);
            EXPECT_FALSE(text.trimmed().isEmpty()) << language.toStdString() << " " << key;
            // A lookup that fails gives back the key itself, so a text equal to its key means a
            // missing translation.
            EXPECT_NE(text, QString::fromLatin1(key)) << language.toStdString() << " has no text for " << key;
        }
        for (const auto &[key, marks] : placeholders) {
            // Only the presence of a mark is checked, not its position, so a translation may order
            // them to suit its grammar.
            for (const QString &mark : marks)
                EXPECT_TRUE(localized(key).contains(mark)) << language.toStdString() << " " << key << " lacks " << mark.toStdString();
        }
    }
}

// A counted key takes the form of its number: "1 camera" but "0 cameras" and "2 cameras" in
// English; Japanese and Chinese have one form.
TEST_F(L10nTest, ACountedKeyTakesTheFormOfItsNumber)
{
    // The count only selects the form; %1 stays in the text for the caller to fill. 21 is listed
    // because English uses the plural there, although the number ends in 1.
    const struct {
        const char *language;
        int count;
        const char *text;
    } cases[] = {
        {"en", 1, "Found%1camera"}, {"en", 0, "Found%1cameras"}, {"en", 2, "Found%1cameras"},
        {"en", 21, "Found%1cameras"}, {"ja", 1, "カメラが%1台見つかりました"},
        {"ja", 3, "カメラが%1台見つかりました"}, {"zh-Hans", 1, "发现%1台设备"}, {"zh-Hans", 5, "发现%1台设备"},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(Localization::shared().setCurrentLanguage(QString::fromLatin1(c.language)));
        EXPECT_EQ(L10n::connectFoundsTitle.text(c.count), QString::fromUtf8(c.text)) << c.language << " " << c.count;
    }
    // A key without forms gives its one text whatever the count.
    EXPECT_EQ(L10n::baseCancel.text(2), L10n::baseCancel.text());
}

TEST_F(L10nTest, LookupGivesTheKeyBackWhenItIsNotInTheTable)
{
    const std::pair<const char *, const char *> cancelTexts[] = {{"en", "Cancel"}, {"ja", "キャンセル"}, {"zh-Hans", "取消"}};
    for (const auto &[language, cancel] : cancelTexts) {
        ASSERT_TRUE(Localization::shared().setCurrentLanguage(QString::fromLatin1(language)));
        EXPECT_EQ(L10n::baseCancel.text(), QString::fromUtf8(cancel)) << language;
        // A named key object and a lookup by its name must read the same entry, whether the name
        // comes as a C string or as a QString.
        EXPECT_EQ(L10n::baseConfirm.text(), localized("baseConfirm")) << language;
        EXPECT_EQ(localized(QStringLiteral("baseConfirm")), localized("baseConfirm")) << language;
        // Texts such as this may be passed through the lookup without having an entry, and come
        // out unchanged.
        EXPECT_EQ(localized("0/200"), QStringLiteral("0/200")) << language;
        EXPECT_EQ(localized("0/500"), QStringLiteral("0/500")) << language;
        EXPECT_EQ(localized(""), QString()) << language;
        EXPECT_EQ(localized("noSuchKey"), QStringLiteral("noSuchKey")) << language;
    }
}

TEST_F(L10nTest, SwitchingLanguageRetitlesShownViewsAndNotifies)
{
    CancelLabel label;
    label.show();
    // The label has to be on screen first, as this test is about views that are already shown when
    // the language changes.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&label));
    QSignalSpy changed(&Localization::shared(), &Localization::languageChanged);

    ASSERT_TRUE(Localization::shared().setCurrentLanguage(QStringLiteral("ja")));
    // Qt delivers the change to windows through the event loop.
    QTRY_COMPARE(label.text(), QStringLiteral("キャンセル"));
    // One switch gives one signal, so listeners do their work once.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(Localization::shared().currentLanguage(), QStringLiteral("ja"));

    ASSERT_TRUE(Localization::shared().setCurrentLanguage(QStringLiteral("zh-Hans")));
    QTRY_COMPARE(label.text(), QStringLiteral("取消"));

    // Languages outside the three change nothing.
    EXPECT_FALSE(Localization::shared().setCurrentLanguage(QStringLiteral("fr")));
    EXPECT_FALSE(Localization::shared().setCurrentLanguage(QStringLiteral("zh-Hant")));
    EXPECT_EQ(Localization::shared().currentLanguage(), QStringLiteral("zh-Hans"));
    // Gives a wrongly sent change time to arrive. Without the wait the label would still show the
    // old text even if a refused language had triggered an update.
    QTest::qWait(50);
    EXPECT_EQ(label.text(), QStringLiteral("取消"));
    // One signal each for ja and zh-Hans; the two refused codes add none.
    EXPECT_EQ(changed.count(), 2);
}

// The user's choice is kept in the store it is given, and only a supported one; switching alone
// keeps nothing.
TEST_F(L10nTest, AChosenLanguageIsKeptInTheGivenStore)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    pravelo::platform::UserDefaults store(dir.filePath(QStringLiteral("choice.ini")));
    // A store without a choice gives nullopt, which a caller can tell apart from a stored
    // language.
    EXPECT_EQ(Localization::storedLanguage(store), std::nullopt);

    ASSERT_TRUE(Localization::shared().setCurrentLanguage(QStringLiteral("ja")));
    // The switch above went through setCurrentLanguage(), which does not touch the store.
    EXPECT_EQ(Localization::storedLanguage(store), std::nullopt);

    ASSERT_TRUE(Localization::shared().chooseLanguage(QStringLiteral("zh-Hans"), store));
    EXPECT_EQ(Localization::shared().currentLanguage(), QStringLiteral("zh-Hans"));
    // A second store object on the same file shows that the choice was written out and is not just
    // held in memory by the first.
    EXPECT_EQ(Localization::storedLanguage(pravelo::platform::UserDefaults(dir.filePath(QStringLiteral("choice.ini")))),
              QStringLiteral("zh-Hans")); // on disk, for the next start

    // A refused choice reports false and leaves the earlier one in place.
    EXPECT_FALSE(Localization::shared().chooseLanguage(QStringLiteral("fr"), store));
    EXPECT_EQ(Localization::storedLanguage(store), QStringLiteral("zh-Hans"));

    // A stored code the studio does not offer (an older or edited file) is no choice.
    store.setValue(QString::fromLatin1(Localization::kLanguageKey), QStringLiteral("de"));
    // The value is checked on reading as well, so a code written past chooseLanguage() is not
    // handed on.
    EXPECT_EQ(Localization::storedLanguage(store), std::nullopt);
}

// Qt's own texts, here the picture chooser's, follow the studio's language, also in a dialog that
// is open while it switches.
TEST_F(L10nTest, QtOwnDialogsFollowTheLanguage)
{
    QFileDialog chooser;
    // Only Qt's own dialog is built from widgets that can be searched; a native one belongs to the
    // platform and has no such labels.
    chooser.setOption(QFileDialog::DontUseNativeDialog);
    chooser.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chooser));
    // These are object names inside Qt's dialog. findChild() gives null if a name does not match,
    // which the assertion below catches before anything is dereferenced.
    const auto *lookIn = chooser.findChild<QLabel *>(QStringLiteral("lookInLabel"));
    const auto *fileName = chooser.findChild<QLabel *>(QStringLiteral("fileNameLabel"));
    const auto *buttons = chooser.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    ASSERT_TRUE(lookIn && fileName && buttons);
    const struct {
        const char *language, *lookIn, *fileName, *cancel;
    } cases[] = {
        {"ja", "アドレス:", "ファイル名(&N):", "キャンセル"},
        {"zh-Hans", "查找范围：", "文件名称(&N)：", "取消"},
        {"en", "Look in:", "File &name:", "Cancel"},
    };
    // English comes last, so the test also covers the way back from a translated dialog.
    for (const auto &expected : cases) {
        ASSERT_TRUE(Localization::shared().setCurrentLanguage(QString::fromLatin1(expected.language)));
        // This waits until the event loop has delivered the change; the other two texts are then
        // read at once.
        QTRY_COMPARE(lookIn->text(), QString::fromUtf8(expected.lookIn));
        EXPECT_EQ(fileName->text(), QString::fromUtf8(expected.fileName)) << expected.language;
        EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text(), QString::fromUtf8(expected.cancel))
            << expected.language;
    }
}

TEST(PreferredLanguageTest, FirstPreferredLanguageChoosesByScript)
{
    // Simplified Chinese is matched by its script, Hans. Traditional Chinese is not offered and
    // gets English like other unlisted languages, even when a supported language follows it. An
    // empty list gives nullopt rather than English.
    const std::pair<QStringList, std::optional<QString>> cases[] = {
        {{"zh-Hans-CN", "en-US"}, "zh-Hans"},
        {{"zh-Hant-TW"}, "en"},
        {{"zh-Hant-HK", "zh-Hans-CN"}, "en"}, // only the first entry counts
        {{"ja-JP"}, "ja"},
        {{"ja-Jpan-JP"}, "ja"},
        {{"en-GB", "ja-JP"}, "en"},
        {{"de-DE"}, "en"},
        {{"fr-FR"}, "en"},
        {{}, std::nullopt},
    };
    for (const auto &[preferred, expected] : cases)
        EXPECT_EQ(Localization::languageForPreferredLanguages(preferred), expected) << preferred.join(',').toStdString();
}

} // namespace
