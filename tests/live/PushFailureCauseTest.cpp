// Pushes that do not open, told by what happened, through a live start with the real job and the
// live-platform manager: a server that never finishes the TLS handshake, one that does not speak
// TLS at all, one that refuses the stream's key, and nothing listening. Only the refusal tells the
// user to check the stream key. How the causes map to fixes is checked on its own.

#include "support/JobTestSupport.h"
#include "output/jobs/QVGlobalManger.h"
#include "output/jobs/OutputStudio.h"
#include "support/TestSupport.h"
#include "live/FetchOutcome.h"
#include "live/LiveDialogs.h"
#include "live/LivePlatformsManager.h"
#include "support/NginxRtmpServer.h"
#include "support/PeerProcess.h"
#include "uikit/L10n.h"

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>

extern "C" {
#include <libavutil/error.h>
}

#include <cerrno>
#include <map>

using namespace pravelo;
using namespace std::chrono_literals;
using live::FetchOutcome;
using pravelo::test::NginxRtmpServer;

namespace {

struct SilentDialogs : live::LiveDialogs {
    void showAlert(const live::AlertRequest &) override {}
    void showToastFail(const QString &) override {}
    void showToastSuccess(const QString &) override {}
};

} // namespace

TEST(PushFailureCause, EachPushThatDidNotOpenIsToldByWhatHappened)
{
    if (!NginxRtmpServer::available())
        GTEST_SKIP() << "nginx with the RTMP module is not installed";
    NginxRtmpServer server;
    ASSERT_TRUE(server.start());
    QTcpServer silent; // takes the connection and never says a word: the TLS handshake hangs
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    QTcpServer plain; // answers the handshake in plain text, as a web server does, and hangs up
    ASSERT_TRUE(plain.listen(QHostAddress::LocalHost));
    QObject::connect(&plain, &QTcpServer::newConnection, [&] {
        while (QTcpSocket *socket = plain.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                socket->readAll();
                socket->write("HTTP/1.1 400 Bad Request\r\nConnection: close\r\n\r\n");
                socket->disconnectFromHost();
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });

    SilentDialogs dialogs;
    live::LivePlatformsManager manager(nullptr, &dialogs);
    manager.setUp();
    const std::map<QString, std::string> targets{
        {"on air", server.url("fine")},
        {"hanging TLS", "rtmps://127.0.0.1:" + std::to_string(silent.serverPort()) + "/live/key"},
        {"no TLS", "rtmps://127.0.0.1:" + std::to_string(plain.serverPort()) + "/live/key"},
        {"refused key", server.refusingUrl("key")},
        {"nobody", "rtmp://127.0.0.1:" + std::to_string(pravelo::test::freeTcpPort()) + "/live/key"},
    };
    for (const auto &[name, url] : targets) {
        auto target = live::LivePlatformChoseInfo::makeCustomTarget();
        target->name = name;
        target->url = QString::fromStdString(url);
        target->isSelected = true;
        manager.liveInfoCustom->account.push_back(target);
    }
    pravelo::test::TestSettings settings;
    pravelo::test::TestCameras cameras;
    cameras.current = true;
    output::QVGlobalManger::JobOptions options;
    options.live.loadingTimeout = 120s; // the hanging handshake waits for the open's watchdog
    pravelo::output::OutputStudio jobs({settings.store(), pravelo::devices::StudioSettings::deliveredPresets(), options});
    jobs.settings().setLiveQuality(3);
    jobs.jobs().setJobCameras(&cameras);
    jobs.jobs().setJobNotices(std::make_shared<pravelo::test::RecordingNotices>());
    jobs.jobs().setLivePlatforms(&manager);
    std::optional<bool> started;
    jobs.jobs().startLiving([&](bool ok) { started = ok; });
    ASSERT_TRUE(test::waitUntil([&] {
        QCoreApplication::processEvents();
        return started.has_value();
    }));
    ASSERT_EQ(started, std::optional<bool>(true));

    std::map<QString, QString> told;
    for (const live::TargetFailure &failure : manager.offAirTargets())
        told[failure.account] = failure.text();
    jobs.jobs().stopLiving();

    using uikit::localized;
    const std::map<QString, const char *> expected{{"hanging TLS", "liveFailTlsTimedOut"},
                                                   {"no TLS", "liveFailTlsFailed"},
                                                   {"refused key", "liveFailServerRefused"},
                                                   {"nobody", "liveFailServerUnreachable"}};
    ASSERT_EQ(told.size(), expected.size());
    for (const auto &[name, key] : expected) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(told[name].contains(localized(key))) << told[name].toStdString();
        // Only a refusal points at the key.
        EXPECT_EQ(told[name].contains(localized("liveFailServerRefused")), name == "refused key");
    }
}

TEST(PushFailureCause, CausesAndTheirFixes)
{
    using Cause = FetchOutcome::Cause;
    using Action = FetchOutcome::Action;
    struct Case {
        const char *what;
        int code;
        const char *text;
        bool secure;
        Cause cause;
    } const cases[] = {
        {"nothing listens", AVERROR(ECONNREFUSED), "avio_open: Connection refused", false, Cause::ServerUnreachable},
        {"connect timed out", AVERROR(ETIMEDOUT), "avio_open: Connection timed out", true, Cause::ServerUnreachable},
        {"TLS refused", AVERROR(EIO), "tls: Input/output error", true, Cause::TlsFailed},
        {"TLS cut off", AVERROR_EXIT, "avio_open: Immediate exit requested", true, Cause::TlsTimedOut},
        {"RTMP cut off", AVERROR_EXIT, "avio_open: Immediate exit requested", false, Cause::ServerTimedOut},
        {"key refused", AVERROR(EIO), "avio_open: Input/output error", false, Cause::ServerRefused},
        {"server error", AVERROR_UNKNOWN, "avio_open: Unknown error", true, Cause::ServerRefused},
        {"closed at the start", AVERROR_EOF, "avformat_write_header: End of file", false, Cause::ServerClosed},
        {"dropped while up", AVERROR(EPIPE), "av_interleaved_write_frame: Broken pipe", false, Cause::ConnectionDropped},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FetchOutcome::fromPushFailure({c.code, c.text}, c.secure).cause, c.cause);
    }
    // Only a custom target has a key to edit; a platform's target is tried again.
    const live::TargetFailure custom{"RTMP", "Studio", FetchOutcome(Cause::ServerRefused), nullptr};
    const live::TargetFailure platform{"Twitch", "Ada", FetchOutcome(Cause::ServerRefused), nullptr};
    EXPECT_EQ(custom.action(), Action::EditTarget);
    EXPECT_EQ(platform.action(), Action::Retry);
    EXPECT_TRUE(platform.text().endsWith(uikit::localized("liveActionRetry")));
}
