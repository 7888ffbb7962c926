// Where a browser sign-in's listener listens: 127.0.0.1 for a numeric callback, 127.0.0.1 and ::1
// for "localhost" (a browser may resolve it to either), the same port on both, never every
// interface; and a request on ::1 reaches the handler as one on 127.0.0.1 does.

#include "live/LoopbackListener.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>

using namespace pravelo;
using pravelo::live::LoopbackListener;

namespace {

bool machineHasIpv6Loopback()
{
    QTcpServer probe;
    return probe.listen(QHostAddress(QHostAddress::LocalHostIPv6), 0);
}

// The status line's code of a GET of `path` sent to address:port; 0 without an answer.
int get(const QHostAddress &address, quint16 port, const QByteArray &path)
{
    QTcpSocket socket;
    socket.connectToHost(address, port);
    QByteArray answer;
    bool sent = false;
    test::waitUntil([&] {
        QCoreApplication::processEvents();
        if (!sent && socket.state() == QAbstractSocket::ConnectedState) {
            socket.write("GET " + path + " HTTP/1.1\r\nHost: localhost\r\n\r\n");
            sent = true;
        }
        answer += socket.readAll();
        return answer.contains("\r\n") || socket.state() == QAbstractSocket::UnconnectedState;
    });
    const QList<QByteArray> status = answer.left(answer.indexOf("\r\n")).split(' ');
    return status.size() >= 2 ? status[1].toInt() : 0;
}

} // namespace

TEST(LoopbackListener, ListensOnLoopbackOnlyAndOnBothForLocalhost)
{
    QList<QUrl> asked;
    LoopbackListener listener;
    listener.setHandler([&](const QUrl &requested) {
        asked.append(requested);
        return live::ListenerAnswer{200, "<html>done</html>"};
    });

    ASSERT_TRUE(listener.listen(QUrl(QStringLiteral("http://127.0.0.1:0/"))));
    EXPECT_EQ(listener.addresses(), QList<QHostAddress>{QHostAddress(QHostAddress::LocalHost)});

    ASSERT_TRUE(listener.listen(QUrl(QStringLiteral("http://localhost:0"))));
    const quint16 port = static_cast<quint16>(listener.callback().port());
    ASSERT_NE(port, 0);
    QList<QHostAddress> expected{QHostAddress(QHostAddress::LocalHost)};
    const bool ipv6 = machineHasIpv6Loopback();
    if (ipv6)
        expected.append(QHostAddress(QHostAddress::LocalHostIPv6));
    EXPECT_EQ(listener.addresses(), expected);
    for (const QHostAddress &address : listener.addresses())
        EXPECT_TRUE(address.isLoopback()) << address.toString().toStdString();

    EXPECT_EQ(get(QHostAddress(QHostAddress::LocalHost), port, "/?code=a"), 200);
    if (ipv6) {
        EXPECT_EQ(get(QHostAddress(QHostAddress::LocalHostIPv6), port, "/?code=b"), 200);
    }
    ASSERT_EQ(asked.size(), ipv6 ? 2 : 1);
    for (const QUrl &url : asked)
        EXPECT_EQ(url.toString(QUrl::RemoveQuery), QStringLiteral("http://localhost:%1/").arg(port));

    // Closed: neither address answers any more.
    listener.close();
    EXPECT_FALSE(listener.isListening());
    EXPECT_EQ(get(QHostAddress(QHostAddress::LocalHost), port, "/"), 0);
    if (ipv6) {
        EXPECT_EQ(get(QHostAddress(QHostAddress::LocalHostIPv6), port, "/"), 0);
    }

    // Hosts that are not loopback, or every interface, are refused.
    for (const char *callback : {"http://0.0.0.0:0", "http://[::]:0", "http://[::1]:0", "http://example.com:0",
                                 "http://192.168.1.2:0"}) {
        EXPECT_FALSE(listener.listen(QUrl(QString::fromLatin1(callback)))) << callback;
        EXPECT_FALSE(listener.isListening()) << callback;
    }
}
