// The system-browser sign-in's window: the waiting panel under the sign-in window's close bar, its
// button that opens the browser again, and closing the window, which ends the attempt silently
// and stops the listener.

#include "live/LivePlatformsManager.h"
#include "live/SystemBrowserSignIn.h"
#include "live/SystemBrowserWaitingPanel.h"
#include "support/MainWindowFixture.h"
#include "support/WidgetPicture.h"
#include "uikit/AlertView.h"
#include "uikit/CustomButton.h"
#include "uikit/L10n.h"
#include "uikit/Localization.h"

#include <QDir>
#include <QPointer>
#include <QPushButton>
#include <QUrlQuery>

using namespace pravelo;
using namespace pravelo::live;

namespace {

class SystemBrowserSignInTest : public test::MainWindowFixture {};

TEST_F(SystemBrowserSignInTest, TheWaitingWindowOpensTheBrowserAgainAndClosingItEndsTheAttempt)
{
    uikit::Localization::shared().setCurrentLanguage(QStringLiteral("en")); // the texts, not their keys
    QList<QUrl> opened;
    // The opener records each URL in place of starting a browser, and its true reports the opening
    // as done. The list is declared before the form, so it outlives the lambda that refers to it.
    SystemBrowserSignIn form([&](const QUrl &url) {
        opened.append(url);
        return true;
    });
    SignInRequest request;
    request.type = QStringLiteral("YouTube");
    request.expectedState = randomOAuthState();
    // Port 0 leaves the choice to the system. The listener's callback then carries the real port,
    // and the checks below want that one, not 0, in the redirect_uri.
    request.expectedCallback = QUrl(QStringLiteral("http://127.0.0.1:0/"));
    // The callback is a URL inside a URL: percent-encoding keeps its colon and slashes within the
    // one query value, which the test decodes again.
    request.authorizeFor = [](const QUrl &callback) {
        return QUrl(QStringLiteral("https://consent.invalid/auth?redirect_uri=") +
                    QString::fromLatin1(QUrl::toPercentEncoding(callback.toString())));
    };
    std::optional<SignInResult> ended;
    form.start(request, [&](const SignInResult &result) { ended = result; });
    // The QPointer turns null when the window is destroyed, which is how the closing is seen at
    // the end.
    QPointer<uikit::AlertView> window = form.window();
    ASSERT_TRUE(window);
    test::settleEvents();
    EXPECT_EQ(window->titleLabel()->text(), LivePlatformsManager::loginWindowTitle(QStringLiteral("YouTube")));
    auto *panel = qobject_cast<SystemBrowserWaitingPanel *>(window->contentView());
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->size(), QSize(SystemBrowserWaitingPanel::kWidth, SystemBrowserWaitingPanel::kHeight));
    EXPECT_EQ(panel->openAgainButton()->text(), uikit::localized("liveBrowserOpenAgain"));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(QUrl(QUrlQuery(opened[0]).queryItemValue("redirect_uri", QUrl::FullyDecoded)), form.listener().callback());
    EXPECT_NE(form.listener().callback().port(), 0);
    if (const QString dir = qEnvironmentVariable("PRAVELO_SCREENSHOT_DIR"); !dir.isEmpty())
        test::drawnOver(*panel, Qt::black).save(QDir(dir).filePath("system-browser-waiting.png"));

    panel->openAgainButton()->click();
    // The second opening repeats the first URL exactly, so the redirect still leads to the same
    // listener and port.
    EXPECT_EQ(opened, (QList<QUrl>{opened[0], opened[0]}));

    window->closeBtn()->click();
    test::settleEvents();
    EXPECT_FALSE(window);
    EXPECT_FALSE(form.listener().isListening());
    // An optional tells "no result yet" from a cancelled one, and has to hold a value before it is
    // read.
    ASSERT_TRUE(ended);
    EXPECT_TRUE(ended->cancelled()); // closed by the user: nothing to tell
}

} // namespace
