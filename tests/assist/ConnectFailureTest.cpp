// A camera that cannot be connected, by cause, against tools/camera-sim over its real TLS: from the
// camera search (a found camera connected from its row) and from the camera list (a listed camera
// reconnecting). Each failure brings one dialog that names its cause with the way back from where
// the user is, and one log line that names it too, in English and in Japanese.

#include "assist/CameraListViewController.h"
#include "connection/ConnectFailureText.h"
#include "connection/DiscoverViewController.h"
#include "connection/PasswordView.h"
#include "devices/CertificatePins.h"
#include "devices/ClientIdentity.h"
#include "devices/QVTcpClient.h"
#include "devices/QVTcpDevice.h"
#include "support/AssistBench.h"
#include "support/LogFile.h"
#include "support/TestPaths.h"
#include "uikit/AlertView.h"
#include "uikit/CustomButton.h"
#include "uikit/L10n.h"
#include "uikit/PasswordTextField.h"
#include "uikit/RectButton.h"
#include "uikit/RectTextField.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>

#include <functional>

using namespace pravelo::test;
using namespace std::chrono_literals;
using pravelo::connection::FailurePlace;
using pravelo::devices::QVTcpError;
using pravelo::uikit::AlertView;
using pravelo::uikit::localized;

namespace {

constexpr auto kAnswerLimit = 1500ms; // the silent camera's wait, shortened

// The dialogs on screen now.
QList<AlertView *> shownDialogs()
{
    QList<AlertView *> found;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (auto *own = qobject_cast<AlertView *>(window); own && own->isVisible() && !found.contains(own))
            found.append(own);
        for (AlertView *dialog : window->findChildren<AlertView *>())
            if (dialog->isVisible() && !found.contains(dialog))
                found.append(dialog);
    }
    return found;
}

// Runs queued calls and deferred deletions a few rounds.
void settleFailures()
{
    for (int i = 0; i < 6; ++i) {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Kept for review when PRAVELO_SCREENSHOT_DIR names a folder.
void keepFailureScreenshot(QWidget *view, const QString &name)
{
    const QString dir = qEnvironmentVariable("PRAVELO_SCREENSHOT_DIR");
    if (!dir.isEmpty() && QDir().mkpath(dir))
        view->grab().save(QDir(dir).filePath(name));
}

void closeDialogs()
{
    for (AlertView *dialog : shownDialogs())
        dialog->dismiss();
    settleFailures();
}

// One way a camera fails: what is done to it before the studio connects, the cause the studio
// must name and the words the log line holds.
struct Cause {
    const char *name;
    std::function<void(SimCamera &camera, pravelo::platform::UserDefaults &settings)> arrange;
    QVTcpError::Kind kind;
    const char *logged;

    // What the log line holds in `language`: the whole words in English; elsewhere the cause's own
    // words, the system's detail after them coming in the language Qt speaks then.
    std::string loggedIn(const char *language) const
    {
        const std::string all(logged);
        return std::string(language) == "en" ? all : all.substr(0, all.find(':'));
    }
};

class ConnectFailureTest : public ::testing::Test {
protected:
    ConnectFailureTest()
        : bench([](pravelo::devices::QVConnectedService::Options &o) { o.entityEnvironment.tcpOptions.answerTimeout = kAnswerLimit; })
    {
    }
    ~ConnectFailureTest() override
    {
        closeDialogs();
        pravelo::uikit::Localization::shared().setCurrentLanguage(QStringLiteral("en"));
    }

    void makeScreens()
    {
        pravelo::connection::DiscoverOptions search;
        search.connectedService = bench.service.get();
        search.secrets = &bench.secrets_;
        searchScreen = std::make_unique<pravelo::connection::DiscoverViewController>(search);
        pravelo::assist::CameraListEnvironment e;
        e.service = bench.service.get();
        e.manager = &bench.manager->jobs();
        e.platforms = &bench.platforms;
        e.isVirtualCamera = [] { return false; };
        e.inputMonitoringProbe = [] { return true; };
        e.showSearchScreen = [this] { ++searches; };
        e.directorTick = 1h;
        e.searchDelay = 50ms;
        e.reconnectDelay = 1h; // reconnections here are the test's own
        list = std::make_unique<pravelo::assist::CameraListViewController>(e, &bench.window);
        list->show();
    }

    static const std::vector<Cause> &causes()
    {
        using pravelo::platform::UserDefaults;
        static const std::vector<Cause> all = {
            {"nothing listening", [](SimCamera &c, UserDefaults &) { c.control.reset(); }, QVTcpError::Kind::NothingListening,
             "nothing listening: Connection refused"},
            {"silent", [](SimCamera &c, UserDefaults &) { c.control->behaviour().silent = true; }, QVTcpError::Kind::Timeout,
             "time-out: no answer within 1.5 s"},
            {"TLS refused",
             [](SimCamera &, UserDefaults &s) {
                 s.setValue(pravelo::devices::ClientIdentity::kPathKey, pravelo::test::devCertPath("stranger.p12"));
             },
             QVTcpError::Kind::Tls, "TLS failure: "},
            {"changed certificate",
             [](SimCamera &c, UserDefaults &s) {
                 // Pinned before as another certificate than the one the camera shows.
                 s.setValue(pravelo::devices::CertificatePins::keyFor(c.name + QStringLiteral("-ID")), QStringLiteral("00ff"));
             },
             QVTcpError::Kind::CertificateMismatch, "certificate changed: "},
            {"wrong password", [](SimCamera &c, UserDefaults &) { c.control->profile().accessPassword = QStringLiteral("gate-7731"); },
             QVTcpError::Kind::PasswordRefused, "password refused: "},
            {"busy", [](SimCamera &c, UserDefaults &) { c.control->behaviour().refuseVerification = true; }, QVTcpError::Kind::Busy,
             "camera busy: the camera refused the session"},
        };
        return all;
    }

    StudioBench bench;
    std::unique_ptr<pravelo::connection::DiscoverViewController> searchScreen;
    std::unique_ptr<pravelo::assist::CameraListViewController> list;
    int searches = 0;
};

// The expected text of a cause, as the dialogs word it where the user is.
QString causeText(QVTcpError::Kind kind, FailurePlace place)
{
    return pravelo::connection::connectFailureText(QVTcpError{kind, QStringLiteral("@")}, place).section(QStringLiteral("@"), -1);
}

TEST_F(ConnectFailureTest, FromTheSearchOneDialogNamesTheCause)
{
    makeScreens();
    int index = 0;
    for (const char *language : {"en", "ja"}) {
        ASSERT_TRUE(pravelo::uikit::Localization::shared().setCurrentLanguage(QString::fromLatin1(language)));
        for (const Cause &cause : causes()) {
            if (cause.kind == QVTcpError::Kind::CertificateMismatch)
                continue; // a camera added from the search is trusted afresh (below)
            SCOPED_TRACE(std::string(language) + ": " + cause.name);
            pravelo::test::LogFile log;
            SimCamera &camera = bench.startCamera(pravelo::test::cameraAddress(0), QStringLiteral("S%1").arg(index++));
            const pravelo::devices::QVDiscoverModel entry = pravelo::test::lanEntryOf(camera);
            cause.arrange(camera, bench.settings_);
            bench.service->connectDevice(entry, QVDeviceEntity::Network);

            if (cause.kind == QVTcpError::Kind::PasswordRefused) {
                // Asked for the password there and then: a wrong one is refused in that panel.
                ASSERT_TRUE(waitFor([&] { return shownDialogs().size() == 1 && shownDialogs()[0]->contentView(); }));
                auto *panel = qobject_cast<pravelo::connection::PasswordView *>(shownDialogs()[0]->contentView());
                ASSERT_TRUE(panel);
                QTest::keyClicks(panel->secureTextField()->findChild<QLineEdit *>(), QStringLiteral("wrong-one"));
                QTest::mouseClick(panel->joinButton(), Qt::LeftButton);
                ASSERT_TRUE(waitFor([&] { return log.count("refused the access password typed") == 1; })) << log.text();
                ASSERT_TRUE(waitFor([&] { return !panel->isBusy() && panel->errorLabel()->isVisible(); }));
                EXPECT_EQ(panel->errorLabel()->text(), localized("basePswError"));
                EXPECT_EQ(shownDialogs().size(), 1);
            } else {
                ASSERT_TRUE(waitFor([&] { return !shownDialogs().isEmpty(); })) << log.text();
                QTest::qWait(300); // a second dialog would come meanwhile
                const QList<AlertView *> dialogs = shownDialogs();
                ASSERT_EQ(dialogs.size(), 1);
                EXPECT_EQ(dialogs[0]->titleLabel()->text(), localized("connectCameraFailed").replace("%1", camera.name));
                const QString message = dialogs[0]->messageLabel()->text();
                EXPECT_TRUE(message.endsWith(causeText(cause.kind, FailurePlace::SearchList))) << message.toStdString();
                EXPECT_FALSE(message.contains(localized("connectDevice"))) << "no row in the camera list to click";
                EXPECT_EQ(log.count("could not be connected: " + cause.loggedIn(language)), 1) << log.text();
                if (index == 1 || cause.kind == QVTcpError::Kind::Busy)
                    keepFailureScreenshot(dialogs[0], QStringLiteral("connect-failure-%1-%2.png").arg(language).arg(index));
            }
            EXPECT_EQ(log.count("Unknown error"), 0) << log.text();
            EXPECT_TRUE(bench.service->connectedDevices().empty());
            closeDialogs();
            bench.settings_.remove(pravelo::devices::ClientIdentity::kPathKey);
            bench.service->clearConnectingDevices();
            settleFailures();
        }
    }
    EXPECT_EQ(list->lastAlert(), nullptr) << "the camera list shows nothing for a camera it does not list";
}

// A camera whose certificate was pinned by a try that never listed it, and that shows another
// since (it was reset), is added from the search as any new camera is: no failure, and what it
// shows now is pinned, so that its reconnections are held to it.
TEST_F(ConnectFailureTest, AnUnlistedCameraWhoseCertificateChangedIsAddedFromTheSearch)
{
    makeScreens();
    pravelo::test::LogFile log;
    SimCamera &camera = bench.startCamera(pravelo::test::cameraAddress(0), QStringLiteral("Reset"));
    const QString pin = pravelo::devices::CertificatePins::keyFor(camera.name + QStringLiteral("-ID"));
    bench.settings_.setValue(pin, QStringLiteral("00ff"));
    bench.service->connectDevice(pravelo::test::lanEntryOf(camera), QVDeviceEntity::Network);
    ASSERT_TRUE(waitFor([&] { return bench.service->connectedDevices().size() == 1; })) << log.text();
    EXPECT_EQ(log.count("could not be connected"), 0) << log.text();
    const QString pinned = bench.settings_.value(pin).toString();
    EXPECT_EQ(pinned.size(), 64) << pinned.toStdString(); // the SHA-256 of the certificate shown now
}

TEST_F(ConnectFailureTest, FromTheCameraListThePartsDialogCarriesTheCauseAndOpensTheSearch)
{
    makeScreens();
    int index = 0;
    for (const char *language : {"en", "ja"}) {
        ASSERT_TRUE(pravelo::uikit::Localization::shared().setCurrentLanguage(QString::fromLatin1(language)));
        for (const Cause &cause : causes()) {
            SCOPED_TRACE(std::string(language) + ": " + cause.name);
            SimCamera &camera = bench.startCamera(pravelo::test::cameraAddress(1), QStringLiteral("L%1").arg(index++));
            const EntityPtr listed = bench.connect(camera);
            ASSERT_TRUE(listed);
            closeDialogs();
            pravelo::test::LogFile log;
            cause.arrange(camera, bench.settings_);
            if (cause.kind == QVTcpError::Kind::NothingListening) {
                // Its camera gone, the connection drops first: that failure has its own dialog,
                // which says that the camera ended the connection, not that it was never reached.
                ASSERT_TRUE(waitFor([&] { return !listed->sessionConnected() && list->lastAlert(); }));
                const QString dropped = list->lastAlert()->messageLabel()->text();
                EXPECT_TRUE(dropped.endsWith(causeText(QVTcpError::Kind::ClosedByCamera, FailurePlace::CameraList)))
                    << dropped.toStdString();
                EXPECT_EQ(log.count("could not be reconnected: closed by the camera"), 1) << log.text();
                closeDialogs();
            }
            listed->reconnect();
            ASSERT_TRUE(waitFor([&] { return list->lastAlert() && list->lastAlert()->isVisible(); })) << log.text();
            QTest::qWait(300);
            const QList<AlertView *> dialogs = shownDialogs();
            ASSERT_EQ(dialogs.size(), 1);
            AlertView *dialog = dialogs[0];
            EXPECT_EQ(dialog->titleLabel()->text(), localized("connectFailed"));
            const QStringList lines = dialog->messageLabel()->text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            ASSERT_EQ(lines.size(), 2) << dialog->messageLabel()->text().toStdString();
            EXPECT_EQ(lines[0], localized("cameraReconnectionFailedContent"));
            EXPECT_TRUE(lines[1].endsWith(causeText(cause.kind, FailurePlace::CameraList))) << lines[1].toStdString();
            EXPECT_EQ(dialog->confirmBtn()->title(), localized("connectSetupWifi"));
            EXPECT_EQ(log.count("could not be reconnected: " + cause.loggedIn(language)), 1) << log.text();
            EXPECT_EQ(log.count("Unknown error"), 0) << log.text();
            if (cause.kind == QVTcpError::Kind::NothingListening)
                keepFailureScreenshot(dialog, QStringLiteral("reconnect-failure-%1.png").arg(language));
            // Its button opens the camera search, once the dialog has gone.
            const int before = searches;
            QTest::mouseClick(dialog->confirmBtn(), Qt::LeftButton);
            EXPECT_TRUE(waitFor([&] { return searches == before + 1; }));
            bench.settings_.remove(pravelo::devices::ClientIdentity::kPathKey);
            bench.service->deleteDevice(listed);
            // Removed by the user, the camera is trusted afresh when connected again.
            EXPECT_TRUE(bench.settings_.stringValue(pravelo::devices::CertificatePins::keyFor(camera.name + QStringLiteral("-ID")))
                            .isEmpty());
            closeDialogs();
        }
    }
}

} // namespace
