// The player's relay: a camera's recording read through it as a player reads it (whole, or a range
// when it seeks), the camera's redirects followed on the camera only.

#include "screen/CameraMediaRelay.h"

#include "SdCardPeer.h"
#include "support/LogFile.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <gtest/gtest.h>

using namespace pravelo::screen;
using namespace pravelo::test;

namespace {

struct RelayAnswer {
    int status = 0;
    QByteArray body;
};

RelayAnswer fetchThrough(const QUrl &url, const QByteArray &range = {})
{
    QNetworkAccessManager client;
    QNetworkRequest request(url);
    if (!range.isEmpty())
        request.setRawHeader("Range", range);
    std::unique_ptr<QNetworkReply> reply(client.get(request));
    EXPECT_TRUE(waitWithEvents([&] { return reply->isFinished(); })) << url.toString().toStdString();
    return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
}

TEST(CameraMediaRelay, RelaysRangesAndFollowsRedirectsOnlyOnTheCamera)
{
    SdCardPeer &peer = SdCardPeer::shared();
    ASSERT_TRUE(peer.ready());
    const QByteArray file = fileBytes(QString::fromStdString(peer.file("plain.mp4")));
    ASSERT_FALSE(file.isEmpty());
    CameraMediaRelay relay;
    QStringList refusals;
    QObject::connect(&relay, &CameraMediaRelay::refused, [&refusals](const QString &reason) { refusals << reason; });
    LogFile log;

    // The camera's own file, and one it sends on to its own address.
    for (const char *path : {"/plain.mp4", "/near.mp4"}) {
        const QUrl relayed = relay.relay(QUrl(peer.url(path)));
        EXPECT_EQ(relayed.host(), QStringLiteral("127.0.0.1"));
        const RelayAnswer part = fetchThrough(relayed, "bytes=1000-1999");
        EXPECT_EQ(part.status, 206) << path;
        EXPECT_EQ(part.body, file.mid(1000, 1000)) << path;
        const RelayAnswer whole = fetchThrough(relayed);
        EXPECT_EQ(whole.status, 200) << path;
        EXPECT_EQ(whole.body, file) << path;
    }
    // The relay's port answers nothing but its one path.
    QUrl guessed = relay.relay(QUrl(peer.url("/plain.mp4")));
    guessed.setPath(QStringLiteral("/recording/0"));
    EXPECT_EQ(fetchThrough(guessed).status, 404);
    EXPECT_TRUE(refusals.isEmpty());

    // Sent on to another machine: refused, told, and that machine never asked.
    const RelayAnswer away = fetchThrough(relay.relay(QUrl(peer.url("/away.mp4"))));
    EXPECT_EQ(away.status, 502);
    EXPECT_TRUE(away.body.isEmpty());
    const std::string words = std::string("sent the recording on to http://") + SdCardPeer::kElsewhereHost;
    ASSERT_TRUE(waitWithEvents([&] { return !refusals.isEmpty(); }));
    ASSERT_EQ(refusals.size(), 1);
    EXPECT_NE(refusals[0].toStdString().find(words), std::string::npos) << refusals[0].toStdString();
    EXPECT_EQ(log.count(words), 1) << log.text();
    EXPECT_EQ(peer.elsewhere().gets("/plain.mp4"), 0);
}

} // namespace
