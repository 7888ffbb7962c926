/*
 * Runs the application's start-up by constructing an AppDelegate on the shared test studio and
 * checking what that leaves behind: the main window, the camera service, the language and the
 * update check. Each test gets its options from startOptions(), which also configures the studio's
 * database on first use. The user defaults, the Localization object and the studio outlive a
 * single test, so stored keys and the current language have to be put back between tests. The
 * update test alone goes on to applicationDidFinishLaunching(), with a local HTTP server answering
 * as the feed.
 */
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QHostAddress>
#include <QLabel>
#include <QMessageBox>
#include <QNetworkInterface>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include "LoopbackStudio.h"
#include "devices/QVUdpClient.h"
#include "platform/AppPaths.h"
#include "support/TestStudio.h"
#include "shell/AppDelegate.h"
#include "storage/DatabaseManager.h"
#include "uikit/L10n.h"
#include "uikit/Localization.h"
#include "uikit/MacroColor.h"
#include "shell/MainWindowController.h"
#include "platform/UserDefaults.h"
#include "uikit/ViewUtility.h"

using namespace pravelo::shell;
using namespace pravelo::uikit;
using namespace pravelo::platform;

namespace {

class AppStartTest : public ::testing::Test {
protected:
    // A terms key left in the defaults would switch off the first-run choice of language, so it is
    // removed before the test as well as after it.
    void SetUp() override { defaults().remove(QString::fromLatin1(AppDelegate::kTermsKey)); }
    void TearDown() override
    {
        // The delegates are locals of the test bodies and are gone by now, so none of them sees
        // its settings vanish. A feed address left behind would point later tests at a server that
        // no longer listens.
        defaults().remove(QString::fromLatin1(AppDelegate::kTermsKey));
        defaults().remove(QString::fromLatin1(UpdateChecker::kFeedURLKey));
        defaults().remove(QString::fromLatin1(Localization::kLanguageKey));
        Localization::shared().setCurrentLanguage(QStringLiteral("en"));
    }
    static pravelo::platform::UserDefaults &defaults() { return pravelo::platform::UserDefaults::standard(); }

    // The start-up's camera service keeps off the cameras' real ports (2021, 2022): free ones, on
    // the database of this run.
    static AppStartOptions startOptions()
    {
        // A static initialised by a lambda: configure() runs on the first call only, however many
        // tests ask for options.
        static const bool configured = [] {
            pravelo::test::testStudio().database().configure(pravelo::platform::AppPaths::dataDir().toStdString(),
                                                         [] { return std::optional<std::string>("app-start-test"); });
            return true;
        }();
        (void)configured;
        // One client serves the delegates of all tests; nothing here deletes it.
        static auto *client = pravelo::test::newLoopbackSearchClient();
        return pravelo::test::loopbackStartOptions(client);
    }

    // Saves a picture of the window for review when PRAVELO_SCREENSHOT_DIR names a folder.
    static void keepScreenshot(QWidget *window, const QString &name)
    {
        // Does nothing when the variable is unset or empty. The result of save() is ignored, so a
        // picture that cannot be written fails no test.
        const QString dir = qEnvironmentVariable("PRAVELO_SCREENSHOT_DIR");
        if (!dir.isEmpty() && QDir().mkpath(dir))
            window->grab().save(QDir(dir).filePath(name));
    }
};

TEST_F(AppStartTest, MainWindowStartsDarkAtItsMinimumSizeAndFollowsALanguageSwitch)
{
    AppDelegate delegate(pravelo::test::testStudio(), startOptions());
    MainWindowController *window = delegate.mainWindowController();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(delegate.mainWindowController(), window); // one main window
    EXPECT_EQ(ViewUtility::mainWindow(), window);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

    EXPECT_EQ(window->windowTitle(), QStringLiteral("Pravelo"));
    EXPECT_EQ(window->minimumSize(), QSize(1280, 692));
    EXPECT_EQ(window->size(), QSize(1280, 720));
    // Smaller than the minimum on both axes: Qt holds the window at 1280 x 692 or more instead of
    // taking 800 x 500.
    window->resize(800, 500);
    EXPECT_GE(window->width(), 1280);
    EXPECT_GE(window->height(), 692);
    // Back to the starting size, on which the pixel position sampled below relies.
    window->resize(1280, 720);

    // Dark appearance, and the home layout with its four areas.
    EXPECT_LT(QApplication::palette().color(QPalette::Window).lightness(), 40);
    EXPECT_EQ(QApplication::palette().color(QPalette::WindowText), QColor(Qt::white));
    const QImage picture = window->grab().toImage();
    // With one device pixel per point, x = 640 is the middle of the 1280-wide window and y = 10
    // lies in the title bar.
    EXPECT_EQ(pravelo::uikit::hexString(picture.pixelColor(640, 10)), QStringLiteral("#071B24")); // title bar
    keepScreenshot(window, QStringLiteral("main_window.png"));

    const std::pair<const char *, const char *> quitTexts[] = {{"ja", "終了"}, {"zh-Hans", "退出"}, {"en", "Quit"}};
    for (const auto &[language, quit] : quitTexts) {
        ASSERT_TRUE(Localization::shared().setCurrentLanguage(QString::fromLatin1(language)));
        // Polls while events run, so the text may change some time after the switch itself.
        // English comes last in the table and is the language the window is left in.
        QTRY_COMPARE(window->quitAction()->text(), QString::fromUtf8(quit));
    }

    // The notices every later screen uses, in each language, for review.
    for (const char *language : {"zh-Hans", "ja", "en"}) {
        Localization::shared().setCurrentLanguage(QString::fromLatin1(language));
        ViewUtility::showLoadingWithTime(30);
        ViewUtility::showToastSuccess(L10n::baseActionSuccessed.text());
        ViewUtility::showLoadingWithTime(30);
        // Runs the event loop so that the notices can be painted before the picture is taken.
        QTest::qWait(300);
        keepScreenshot(window, QStringLiteral("main_window_notices_%1.png").arg(QString::fromLatin1(language)));
        // Taken down before the next language, so that its picture does not begin with this one's
        // loading notice.
        ViewUtility::hideLoading();
        QTest::qWait(200);
    }
}

TEST_F(AppStartTest, StartUpMakesTheCameraServiceOnTheGivenPorts)
{
    AppDelegate delegate(pravelo::test::testStudio(), startOptions());
    pravelo::devices::QVConnectedService *service = pravelo::test::testStudio().devices().existingCameras();
    ASSERT_NE(service, nullptr);
    // A port other than 0 shows that the socket is bound; one other than kPort shows that the
    // given options were used rather than the default.
    EXPECT_NE(service->ntpServer().localPort(), 0);
    EXPECT_NE(service->ntpServer().localPort(), pravelo::devices::QVNtpServer::kPort);
    QTest::qWait(50); // the rebuild of the remembered cameras runs: none yet
    EXPECT_EQ(service->selectedIndex(), -1);
    EXPECT_TRUE(service->connectedDevices().empty());
}

TEST_F(AppStartTest, FirstRunLanguageComesFromTheSystemUntilTheTermsAreAccepted)
{
    AppDelegate delegate(pravelo::test::testStudio(), startOptions());
    // The first row shows the first preference winning over the second. Traditional Chinese does
    // not fall to zh-Hans but to English, as does French, which has no translation here.
    const std::pair<QStringList, const char *> cases[] = {
        {{"zh-Hans-CN", "en-US"}, "zh-Hans"},
        {{"ja-JP"}, "ja"},
        {{"zh-Hant-HK"}, "en"},
        {{"fr-FR"}, "en"},
    };
    for (const auto &[preferred, expected] : cases) {
        // Each pass starts from Japanese, so a result of en or zh-Hans must come from the call. In
        // the ja-JP row start and result are the same, so it shows only that Japanese is kept.
        Localization::shared().setCurrentLanguage(QStringLiteral("ja"));
        delegate.setDefaultLanguage(preferred);
        EXPECT_EQ(Localization::shared().currentLanguage(), QString::fromLatin1(expected)) << preferred.join(',').toStdString();
        EXPECT_EQ(Localization::storedLanguage(defaults()), QString::fromLatin1(expected)); // for the next start
    }
    delegate.setDefaultLanguage(QStringList()); // no preferred languages: unchanged
    // English is what the fr-FR row, the last pass of the loop, left behind.
    EXPECT_EQ(Localization::shared().currentLanguage(), QStringLiteral("en"));

    // Once the terms are accepted, the language picked in the application stays.
    defaults().setValue(QString::fromLatin1(AppDelegate::kTermsKey), 1);
    // The same zh-Hans-CN preference gave zh-Hans in the first row above; with the terms key set
    // to 1 it must leave Japanese alone.
    Localization::shared().setCurrentLanguage(QStringLiteral("ja"));
    delegate.setDefaultLanguage({QStringLiteral("zh-Hans-CN")});
    EXPECT_EQ(Localization::shared().currentLanguage(), QStringLiteral("ja"));
}

TEST_F(AppStartTest, TheStoredLanguageIsTheOneTheStudioStartsIn)
{
    // With the terms accepted the system's preferred languages no longer decide, which leaves the
    // stored language to be tested.
    defaults().setValue(QString::fromLatin1(AppDelegate::kTermsKey), 1);
    for (const char *language : {"ja", "zh-Hans", "en"}) {
        SCOPED_TRACE(language);
        defaults().setValue(QString::fromLatin1(Localization::kLanguageKey), QString::fromLatin1(language));
        // The current language is first made a different one (en for ja, otherwise ja), so the
        // check passes only if constructing the delegate changes it.
        Localization::shared().setCurrentLanguage(QString::fromLatin1(language) == QLatin1String("ja")
                                                      ? QStringLiteral("en")
                                                      : QStringLiteral("ja"));
        AppDelegate delegate(pravelo::test::testStudio(), startOptions());
        EXPECT_EQ(Localization::shared().currentLanguage(), QString::fromLatin1(language));
    }
}

TEST_F(AppStartTest, LaunchChecksTheConfiguredFeedDailyAndTellsTheUserOfANewVersion)
{
    QTcpServer server;
    // Port 0 lets the system pick a free one; serverPort() gives its number for the feed address
    // below.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    int requests = 0;
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&server, &requests] {
        QTcpSocket *socket = server.nextPendingConnection();
        // Counts arrivals of data, which for a short request on the loopback means one per
        // request. The request is read but not looked at: every path gets the same feed.
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, &requests] {
            socket->readAll();
            ++requests;
            const QByteArray feed = "<rss><channel><item><title>Pravelo 99.0</title><version>99.0</version>"
                                    "</item></channel></rss>";
            // Content-Length is taken from the feed's bytes, so the client knows where the body
            // ends. disconnectFromHost() still sends what is waiting to be written before it
            // closes.
            socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: " + QByteArray::number(feed.size())
                          + "\r\n\r\n" + feed);
            socket->disconnectFromHost();
        });
    });
    // Stored before the delegate exists, so that the address is in place whenever start-up reads
    // it.
    defaults().setValue(QString::fromLatin1(UpdateChecker::kFeedURLKey),
                        QStringLiteral("http://127.0.0.1:%1/Pravelo/macOS_Pravelo_Update.xml").arg(server.serverPort()));

    AppDelegate delegate(pravelo::test::testStudio(), startOptions());
    MainWindowController *window = delegate.mainWindowController();
    window->show();
    // Called by hand, since the test makes its own delegate instead of running the application.
    delegate.applicationDidFinishLaunching();
    EXPECT_TRUE(pravelo::test::testStudio().updates().automaticallyChecksForUpdates());
    // 24 x 60 x 60 seconds, one day.
    EXPECT_EQ(pravelo::test::testStudio().updates().updateCheckInterval(), std::chrono::seconds(86400));

    QMessageBox *notice = nullptr;
    // The answer arrives through the event loop, so the search is repeated for up to 10 seconds.
    // The assignment inside the condition keeps the box that was found for the checks below.
    QTRY_VERIFY_WITH_TIMEOUT((notice = window->findChild<QMessageBox *>(QStringLiteral("updateNotice"))) != nullptr, 10000);
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(notice->windowTitle(), L10n::upgradeNew.text());
    EXPECT_TRUE(notice->text().contains(QStringLiteral("Pravelo 99.0")));
    keepScreenshot(notice, QStringLiteral("update_notice.png"));
    notice->close();
}

} // namespace
