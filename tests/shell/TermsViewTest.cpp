// The first-run terms panel: its links in any order of the translation, accepting (stores the
// acceptance and starts the guide over the main view), declining (a separate studio process that
// exits with nothing stored) and the panel in each language.

#include <QDir>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include "UrlCatcher.h"
#include "platform/UserDefaults.h"
#include "shell/AppDelegate.h"
#include "shell/SiteLinks.h"
#include "shell/TermsView.h"
#include "support/MainWindowFixture.h"
#include "support/TestPaths.h"
#include "support/Wait.h"
#include "uikit/AlertView.h"
#include "uikit/CustomButton.h"
#include "uikit/L10n.h"
#include "uikit/Localization.h"
#include "uikit/NewUserGuideManger.h"
#include "uikit/RectButton.h"
#include "uikit/ViewUtility.h"

using namespace pravelo;
using namespace pravelo::shell;
using pravelo::test::settleEvents;

namespace {

// The fixture clears this key before and after each test, the accept test reads it back, and the
// decline test looks it up in the settings file of another process.
const QString kTermsSettingKey = QString::fromLatin1(AppDelegate::kTermsKey);

class TermsViewTest : public pravelo::test::MainWindowFixture {
protected:
    // Window size, language and the cleared key are set before the base SetUp runs, so whatever it
    // builds starts from them. The tests compare fixed English texts and pixel positions and rely
    // on no acceptance being stored.
    void SetUp() override
    {
        windowSize = QSize(1280, 720);
        uikit::Localization::shared().setCurrentLanguage(QStringLiteral("en"));
        platform::UserDefaults::standard().remove(kTermsSettingKey);
        MainWindowFixture::SetUp();
    }

    // A failed ASSERT leaves a test at once, before its own dismiss, so panels still open are
    // closed here. The language goes back to English because the link test ends in zh-Hans.
    void TearDown() override
    {
        for (auto *widget : QApplication::allWidgets())
            if (auto *dialog = qobject_cast<uikit::AlertView *>(widget))
                dialog->dismiss();
        platform::UserDefaults::standard().remove(kTermsSettingKey);
        uikit::Localization::shared().setCurrentLanguage(QStringLiteral("en"));
        MainWindowFixture::TearDown();
    }

    // Searches all widgets of the application, so the caller needs no pointer to the panel. Hidden
    // panels don't count, which lets a null result also mean that the panel has closed.
    static TermsView *shownTerms()
    {
        for (auto *widget : QApplication::allWidgets())
            if (auto *terms = qobject_cast<TermsView *>(widget); terms && terms->isVisible())
                return terms;
        return nullptr;
    }

    static void keepScreenshot(QWidget *view, const QString &name)
    {
        const QString dir = qEnvironmentVariable("PRAVELO_SCREENSHOT_DIR");
        if (!dir.isEmpty() && QDir().mkpath(dir))
            view->grab().save(QDir(dir).filePath(name));
    }

    // gtest makes a new fixture object for each test, so controls registered by one test and the
    // step it reached don't carry over to the next.
    uikit::NewUserGuideManger guide;
};

TEST(TermsDescription, EachTitleLinksToItsOwnPageWhateverTheOrder)
{
    struct Case {
        const char *format;
        const char *linkedFirst; // the title whose link comes first, or nullptr when incomplete
    };
    const Case cases[] = {
        {"Read the %1 and the %2.", "Agreement"},
        {"Lisez la %2 et les %1.", "Privacy"},          // reversed in the translation
        {"%1, %1 and %2", "Agreement"},                  // only the first occurrence becomes a link
        {"Read the %1 only.", nullptr},                  // a title is missing: that link is left out
    };
    const QUrl agreementUrl(QStringLiteral("https://site.example/pages/pravelo-terms-en"));
    const QUrl privacyUrl(QStringLiteral("https://site.example/pages/pravelo-privacy-en"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.format);
        const auto d = TermsView::composeDescription(QString::fromLatin1(c.format), QStringLiteral("Agreement"),
                                                     QStringLiteral("Privacy"));
        // A format without %2 has no place for the privacy title: the description counts as
        // incomplete, yet its HTML still carries the one link it can. The position checks below
        // need both titles, hence the continue.
        if (!c.linkedFirst) {
            EXPECT_FALSE(d.complete());
            EXPECT_EQ(d.html(agreementUrl, privacyUrl).count(QStringLiteral("<a ")), 1);
            continue;
        }
        ASSERT_TRUE(d.complete());
        // The positions are offsets into the composed plain text, whatever the order of the
        // placeholders. For "Lisez la %2 et les %1." Privacy starts at 9 and Agreement at 24.
        EXPECT_EQ(d.text.mid(d.agreementAt, d.agreementLength), QStringLiteral("Agreement"));
        EXPECT_EQ(d.text.mid(d.privacyAt, d.privacyLength), QStringLiteral("Privacy"));
        // Reading the HTML back as plain text must give the same string, so the link markup
        // neither adds nor loses a character.
        QTextDocument document;
        document.setHtml(d.html(agreementUrl, privacyUrl));
        EXPECT_EQ(document.toPlainText(), d.text);
        const QString html = d.html(agreementUrl, privacyUrl);
        EXPECT_EQ(html.count(QStringLiteral("<a ")), 2);
        // Address and title are matched as one piece: two links with swapped targets would pass
        // the count above but fail here.
        EXPECT_TRUE(html.contains(QStringLiteral("pravelo-terms-en\" style=\"color:#3BABF5\">Agreement</a>")));
        EXPECT_TRUE(html.contains(QStringLiteral("pravelo-privacy-en\" style=\"color:#3BABF5\">Privacy</a>")));
    }
}

TEST_F(TermsViewTest, AcceptStoresTheAcceptanceAndShowsTheFirstGuideStep)
{
    auto *control = new QPushButton(QStringLiteral("add"), main->centralWidget());
    control->setGeometry(1000, 80, 100, 32);
    control->show();
    guide.registerControl(0, control);

    showTermsAlert(&guide);
    settleEvents();
    TermsView *terms = shownTerms();
    ASSERT_NE(terms, nullptr);
    EXPECT_EQ(terms->size(), QSize(342, 293));
    QTest::mouseClick(terms->confirmButton(), Qt::LeftButton);
    settleEvents();

    EXPECT_EQ(platform::UserDefaults::standard().value(kTermsSettingKey).toInt(), 1);
    EXPECT_EQ(shownTerms(), nullptr); // the dialog closed
    ASSERT_TRUE(guide.isShowing());
    EXPECT_EQ(guide.backView()->parentWidget(), uikit::ViewUtility::mainView());
    EXPECT_EQ(guide.guideIndex, 1);
    // The highlight is the control's rectangle grown by 5 on each side: (1000, 80) at 100 x 32
    // becomes (995, 75) at 110 x 42.
    EXPECT_EQ(guide.highlight(), control->geometry().adjusted(-5, -5, 5, 5));
}

TEST_F(TermsViewTest, GuideStartsAlsoWithoutAnOwnerBlock)
{
    auto *control = new QPushButton(QStringLiteral("add"), main->centralWidget());
    control->setGeometry(100, 500, 100, 32);
    control->show();
    guide.registerControl(0, control);
    TermsView terms(&guide);
    terms.accept();
    settleEvents();
    EXPECT_TRUE(guide.isShowing());
    // Here the panel is built directly instead of through showTermsAlert. accept() alone starts
    // the guide but stores nothing, so the stored value in the test above depends on what
    // showTermsAlert sets up.
    EXPECT_FALSE(platform::UserDefaults::standard().contains(kTermsSettingKey));
}

TEST_F(TermsViewTest, ALinkOpensItsEnglishPageAndLeavesThePanelOpen)
{
    pravelo::test::UrlCatcher catcher;
    for (const char *language : {"en", "ja", "zh-Hans"}) {
        SCOPED_TRACE(language);
        ASSERT_TRUE(uikit::Localization::shared().setCurrentLanguage(QString::fromLatin1(language)));
        uikit::AlertView *alert = showTermsAlert(&guide);
        settleEvents();
        TermsView *terms = shownTerms();
        ASSERT_NE(terms, nullptr);
        ASSERT_NE(terms->descriptionView(), nullptr);
        keepScreenshot(main.get(), QStringLiteral("terms_%1.png").arg(QString::fromLatin1(language)));

        // Emptied on each pass, so the count of one below covers this language's click only.
        catcher.opened.clear();
        // Emitting the signal stands in for a click, so the test needn't find where the link lies
        // in each translation. The address is the same in every pass and ends in "-en" whatever
        // the interface language.
        emit terms->descriptionView()->anchorClicked(SiteLinks::page(SiteLinks::kPrivacyPath));
        settleEvents();
        ASSERT_EQ(catcher.opened.size(), 1);
        EXPECT_TRUE(catcher.opened.front().path().endsWith(QStringLiteral("/pages/pravelo-privacy-en")));
        EXPECT_EQ(shownTerms(), terms);
        // Must go before the next pass, or shownTerms() could return this language's panel instead
        // of the new one.
        alert->dismiss();
        settleEvents();
    }
}

TEST_F(TermsViewTest, DeclineEndsTheStudioWithNothingStored)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcess studio;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Points the child at a temporary home, so its settings stay apart from those of this process.
    // The path it prints is checked against this folder below.
    env.insert(QStringLiteral("PRAVELO_HOME"), home.path());
    studio.setProcessEnvironment(env);
    studio.start(QString::fromStdString(test::termsHelperProgram()), {});
    ASSERT_TRUE(studio.waitForFinished(test::kWaitLimitMs)) << studio.readAllStandardError().toStdString();
    EXPECT_EQ(studio.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(studio.exitCode(), 0) << studio.readAllStandardError().toStdString();
    const QString out = QString::fromUtf8(studio.readAllStandardOutput()).trimmed();
    ASSERT_TRUE(out.startsWith(QStringLiteral("declined "))) << out.toStdString();
    // Skips the nine characters of "declined ", checked just above; the rest of the line is the
    // path of the child's settings file.
    const QString settingsFile = out.mid(9);
    EXPECT_TRUE(settingsFile.startsWith(home.path())) << settingsFile.toStdString();
    // QSettings reads a file that doesn't exist as empty, so this holds both when the child wrote
    // no settings and when it wrote some without the key.
    EXPECT_FALSE(QSettings(settingsFile, QSettings::IniFormat).contains(kTermsSettingKey));
}

} // namespace
