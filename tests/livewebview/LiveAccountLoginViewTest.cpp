// The embedded sign-in page in a real browser engine (QtWebEngine on Xvfb, from the sign-in module
// found beside this program as beside the studio) against the platform peer: the dialog page over
// plain HTTP on 127.0.0.1, a callback host that does not resolve (the view must cancel the callback
// before contacting it), forged callbacks, another site quoting the callback, a page that fails to
// load or never answers.

#include "support/FacebookRig.h"
#include "live/LiveAccountLoginView.h"
#include "live/WebViewSignIn.h"
#include "support/MainWindowFixture.h"
#include "support/WebEngineSetUp.h"
#include "uikit/AlertView.h"
#include "uikit/L10n.h"
#include "uikit/Localization.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

using namespace pravelo;
using namespace pravelo::live;
using platformsim::FacebookSim;
using platformsim::PlatformSim;
using test::waitUntil;
using namespace std::chrono_literals;

namespace {

const bool kEngineSetUp = test::prepareWebEngine();

class LoginViewTest : public test::MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        ASSERT_TRUE(graph.start());
        ASSERT_TRUE(dialog.start());
        rig = std::make_unique<test::FacebookRig>(graph, dialog, &form);
    }
    void TearDown() override
    {
        if (form.window())
            form.window()->dismiss();
        test::settleEvents();
        rig.reset();
        MainWindowFixture::TearDown();
    }

    PlatformSim graph;
    PlatformSim dialog;
    SignInBrowserModule module = SignInBrowserModule::besideProgram();
    WebViewSignIn form{module};
    std::unique_ptr<test::FacebookRig> rig;
};

// The engine's view inside the sign-in window's browser.
QWebEngineView *webView(WebViewSignIn &form)
{
    return form.view() ? form.view()->browserWidget()->findChild<QWebEngineView *>() : nullptr;
}

// Waits until the page of the sign-in under way has finished loading `path`.
bool pageShows(WebViewSignIn &form, const QString &host, const QString &path)
{
    bool shown = false;
    QMetaObject::Connection connection;
    return waitUntil([&] {
        QCoreApplication::processEvents();
        QWebEngineView *view = webView(form);
        if (!view)
            return false;
        if (!connection)
            connection = QObject::connect(view->page(), &QWebEnginePage::loadFinished, [&](bool ok) { shown = ok; });
        const QUrl url = view->url();
        return shown && url.host() == host && url.path() == path;
    }, 60s);
}

} // namespace

TEST_F(LoginViewTest, SignsInInTheEmbeddedPageAndShowsTheLoginWindow)
{
    rig->sim.autoContinue = false;
    bool succeeded = false;
    rig->manager->platformLogin(QStringLiteral("Facebook"), [&] { succeeded = true; });
    ASSERT_TRUE(pageShows(form, "127.0.0.1", "/v18.0/dialog/oauth"));
    ASSERT_TRUE(form.window());
    EXPECT_EQ(form.view()->size(), QSize(LiveAccountLoginView::kWidth, LiveAccountLoginView::kHeight));
    EXPECT_EQ(form.window()->titleLabel()->text(), uikit::localized("baseLogin") + " Facebook");
    if (const char *shot = std::getenv("PRAVELO_SCREENSHOT_DIR")) {
        test::settleEvents();
        QTest::qWait(300); // the engine composites the page a frame after it loaded
        QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromLocal8Bit(shot) + "/facebook-login.png");
    }

    // The user continues; the callback on the unresolvable portal is cancelled, not contacted.
    webView(form)->page()->runJavaScript(QStringLiteral("document.getElementById('next').click()"));
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        return succeeded || !rig->dialogs.toasts.isEmpty();
    }));
    EXPECT_TRUE(succeeded) << rig->dialogs.toasts.join(", ").toStdString();
    EXPECT_TRUE(rig->dialogs.toasts.isEmpty());
    ASSERT_EQ(rig->manager->liveInfoFacebook->account.size(), 1u);
    EXPECT_EQ(rig->manager->liveInfoFacebook->account[0]->token, rig->sim.user.token);
    test::settleEvents();
    EXPECT_FALSE(form.window()); // the window closed itself
}

TEST_F(LoginViewTest, ForgedCallbacksEndTheSignInWithAMessageAndNoExchange)
{
    for (const auto dialogKind : {FacebookSim::Dialog::WrongState, FacebookSim::Dialog::TwoCodes, FacebookSim::Dialog::Error}) {
        SCOPED_TRACE(static_cast<int>(dialogKind));
        rig->sim.dialog = dialogKind;
        rig->dialogs.toasts.clear();
        EXPECT_FALSE(rig->signIn());
        EXPECT_EQ(rig->dialogs.toasts, QStringList{uikit::localized("liveLoginFailed")});
        EXPECT_EQ(rig->sim.exchanges(), 0);
        EXPECT_TRUE(rig->manager->liveInfoFacebook->account.empty());
        test::settleEvents();
        EXPECT_FALSE(form.window());
    }
}

TEST_F(LoginViewTest, AnotherSiteQuotingTheCallbackIsAnOrdinaryPage)
{
    rig->sim.dialog = FacebookSim::Dialog::OtherHost;
    bool succeeded = false;
    rig->manager->platformLogin(QStringLiteral("Facebook"), [&] { succeeded = true; });
    ASSERT_TRUE(pageShows(form, "localhost", "/elsewhere"));
    EXPECT_FALSE(succeeded);
    EXPECT_TRUE(rig->dialogs.toasts.isEmpty());
    EXPECT_EQ(rig->sim.exchanges(), 0);
    ASSERT_TRUE(form.window());
    // Closing the window ends the attempt without a word.
    form.window()->dismiss();
    test::settleEvents();
    EXPECT_FALSE(form.window());
    EXPECT_TRUE(rig->dialogs.toasts.isEmpty());
}

TEST_F(LoginViewTest, APageThatFailsOrNeverAnswersShowsWhyInTheWindow)
{
    // A closed connection fails long before its time-out, even on a busy machine.
    const struct {
        platformsim::Fault fault;
        std::chrono::milliseconds loadTimeout;
        const char *causeKey;
    } cases[] = {{platformsim::Fault::Close, 60s, "liveFailNetwork"},
                 {platformsim::Fault::Silence, 1500ms, "liveFailSignInPageTimeout"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.causeKey);
        dialog.setFault("GET", "/v18.0/dialog/oauth", c.fault);
        form.setLoadTimeout(c.loadTimeout);
        rig->dialogs.toasts.clear();
        bool succeeded = false;
        rig->manager->platformLogin(QStringLiteral("Facebook"), [&] { succeeded = true; });
        // The window stays and says what went wrong in place of a blank page.
        ASSERT_TRUE(waitUntil([&] {
            QCoreApplication::processEvents();
            return form.view() && form.view()->errorLabel()->isVisible();
        }, test::kPeerWait));
        EXPECT_FALSE(form.view()->browserWidget()->isVisible());
        EXPECT_TRUE(form.view()->errorLabel()->text().contains(uikit::localized(c.causeKey)))
            << form.view()->errorLabel()->text().toStdString();
        EXPECT_TRUE(rig->dialogs.toasts.isEmpty());
        // Closing it ends the attempt without a further word.
        form.window()->dismiss();
        test::settleEvents();
        EXPECT_FALSE(form.window());
        EXPECT_FALSE(succeeded);
        EXPECT_TRUE(rig->dialogs.toasts.isEmpty());
    }
}

// Pictures of the sign-in window that could not load its page, in each language, for a person to
// look at; only when PRAVELO_SCREENSHOT_DIR names a folder.
TEST_F(LoginViewTest, ScreenshotsOfTheLoadErrorInEachLanguage)
{
    const QString out = qEnvironmentVariable("PRAVELO_SCREENSHOT_DIR");
    if (out.isEmpty())
        GTEST_SKIP() << "set PRAVELO_SCREENSHOT_DIR to take pictures";
    dialog.setFault("GET", "/v18.0/dialog/oauth", platformsim::Fault::Close);
    for (const char *language : {"en", "ja", "zh-Hans"}) {
        uikit::Localization::shared().setCurrentLanguage(QString::fromLatin1(language));
        rig->manager->platformLogin(QStringLiteral("Facebook"), [] {});
        ASSERT_TRUE(waitUntil([&] {
            QCoreApplication::processEvents();
            return form.view() && form.view()->errorLabel()->isVisible();
        }, test::kPeerWait));
        QTest::qWait(200);
        QWidget *shown = form.window()->backWindow() ? form.window()->backWindow() : form.window();
        EXPECT_TRUE(shown->grab().save(out + QStringLiteral("/signin-load-error-%1.png").arg(language)));
        form.window()->dismiss();
        test::settleEvents();
    }
    uikit::Localization::shared().setCurrentLanguage(QStringLiteral("en"));
}
