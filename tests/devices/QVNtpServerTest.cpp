// The time service as a camera uses it (a UDP client on loopback), and the standalone functions.

#include "platform/AppPaths.h"
#include "devices/NtpStandalone.h"
#include "devices/QVNtpServer.h"
#include "support/TestSupport.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QUdpSocket>
#include <QtEndian>

#include <cmath>
#include <cstring>

#include <sys/stat.h>

using namespace pravelo::platform;
using namespace pravelo::devices;

namespace {

// Builds a request of four 8-byte doubles with the client's send time in the last one, at offset
// 24. The other three carry a filler pattern, so a server that read the wrong place would echo
// something else.
QByteArray request(double t1)
{
    QByteArray bytes(32, '\x55'); // the first three doubles are not read
    quint64 bits = 0;
    // The bits go through an integer because the byte order is set on integers: the wire format is
    // little-endian whatever the machine uses. doubleAt takes the same steps backwards.
    std::memcpy(&bits, &t1, sizeof bits);
    qToLittleEndian<quint64>(bits, bytes.data() + 24);
    return bytes;
}

double doubleAt(const QByteArray &bytes, int offset)
{
    const quint64 bits = qFromLittleEndian<quint64>(bytes.constData() + offset);
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// A client socket that collects the replies of the service.
struct Client {
    QUdpSocket socket;
    // Port 0 lets the system choose, so each client has a port of its own. EXPECT is used because
    // gtest's ASSERT macros can't be used in a constructor.
    Client() { EXPECT_TRUE(socket.bind(QHostAddress::LocalHost, 0)); }
    void send(const QByteArray &bytes, quint16 port) { socket.writeDatagram(bytes, QHostAddress::LocalHost, port); }
    QByteArray next()
    {
        // Looks for a waiting datagram first and runs the event loop only if there is none. After
        // the time limit an empty array comes back, which the callers' check for 32 bytes turns
        // into a failure.
        if (!socket.hasPendingDatagrams() && !QTest::qWaitFor([&] { return socket.hasPendingDatagrams(); }, pravelo::test::kWaitLimitMs))
            return {};
        return socket.receiveDatagram().data();
    }
};

// Needed because ntpServerStart is told its port and returns only a status, so it can't report one
// the system chose. The probe closes on return, which leaves the port free to bind.
quint16 freeUdpPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

} // namespace

TEST(QVNtpServer, AnswersARequestWithItsTransmitTimeAndTheServersTime)
{
    QVNtpServer server;
    ASSERT_TRUE(server.bindService(0));
    Client a, b;
    // Read before the requests and again after the replies, so the server's time has to lie
    // between the two.
    const double before = QVNtpServer::now();
    a.send(request(1234.5), server.localPort());
    b.send(request(42.25), server.localPort());
    const QByteArray replyA = a.next();
    const QByteArray replyB = b.next();
    const double after = QVNtpServer::now();

    ASSERT_EQ(replyA.size(), 32);
    // The reply has four doubles as well: the request's time comes back at offset 8, and the other
    // three all hold one and the same server time.
    EXPECT_EQ(doubleAt(replyA, 8), 1234.5);
    EXPECT_EQ(doubleAt(replyA, 0), doubleAt(replyA, 16));
    EXPECT_EQ(doubleAt(replyA, 16), doubleAt(replyA, 24));
    EXPECT_GE(doubleAt(replyA, 0), before);
    EXPECT_LE(doubleAt(replyA, 0), after);
    ASSERT_EQ(replyB.size(), 32); // each reply goes to its own sender
    EXPECT_EQ(doubleAt(replyB, 8), 42.25);
}

TEST(QVNtpServer, AnswersOnlyDatagramsOfExactly32Bytes)
{
    QVNtpServer server;
    ASSERT_TRUE(server.bindService(0));
    Client client;
    // 31 and 33 are the direct neighbours of the right size, and 64 is two requests' worth, which
    // must not be answered as two.
    for (const int size : {0, 8, 31, 33, 64})
        client.send(QByteArray(size, '\x01'), server.localPort());
    client.send(request(7.0), server.localPort());
    const QByteArray reply = client.next();
    ASSERT_EQ(reply.size(), 32);
    EXPECT_EQ(doubleAt(reply, 8), 7.0); // the first answer is the one to the whole request
    // 200 ms more without a datagram, in case an answer to one of the odd sizes came after the
    // good one.
    EXPECT_FALSE(QTest::qWaitFor([&] { return client.socket.hasPendingDatagrams(); }, 200));
}

TEST(QVNtpServer, ReportsABusyPort)
{
    QUdpSocket holder;
    ASSERT_TRUE(holder.bind(QHostAddress::Any, 0));
    const pravelo::test::LogMark mark;
    QVNtpServer server;
    EXPECT_FALSE(server.bindService(holder.localPort()));
    EXPECT_TRUE(mark.text().contains("bind to port error: "));
}

TEST(NtpStandalone, ServesAndQueriesTimeAndLogsIntoTheLogFolder)
{
    const quint16 port = freeUdpPort();
    ASSERT_EQ(pravelo::devices::ntpServerStart(port), 0);
    // A second start is refused while the first server runs, even on the same port.
    EXPECT_EQ(pravelo::devices::ntpServerStart(port), EBUSY);

    // The server binds on its own thread, and a round trip counts only within 20 ms: a query may
    // need another try on a busy machine.
    double offset = 99;
    const auto queried = [&] { return pravelo::devices::ntpGetTime("127.0.0.1", port, &offset) == 0; };
    ASSERT_TRUE(QTest::qWaitFor(queried, pravelo::test::kWaitLimitMs));
    // Both ends read the clock of one machine, so the true offset is zero and what remains comes
    // from the trip, which has to stay within 20 ms to count.
    EXPECT_LT(std::fabs(offset), 0.02);

    // Odd-sized datagrams do not end the server: it still answers afterwards.
    QUdpSocket stray;
    stray.writeDatagram(QByteArray(), QHostAddress::LocalHost, port);
    stray.writeDatagram(QByteArray(31, 'x'), QHostAddress::LocalHost, port);
    EXPECT_TRUE(QTest::qWaitFor(queried, pravelo::test::kWaitLimitMs));

    pravelo::devices::ntpServerStop();
    pravelo::devices::ntpServerStop(); // harmless twice

    const QString path = pravelo::platform::AppPaths::logDir() + "/ntpLog.txt";
    QFile log(path);
    // Read only after the stop, so that the closing line is in the file too.
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << path.toStdString();
    const QByteArray text = log.readAll();
    // The name has 8 characters and a zero byte after it. The length 9 is given because a
    // QByteArray made from the plain literal would end before the zero. The numbered lines start
    // right behind it, at offset 9.
    EXPECT_TRUE(text.startsWith(QByteArray("ntp_v0.3\0", 9)));
    EXPECT_TRUE(text.mid(9).startsWith("0\n1\n2\n3\n"));
    EXPECT_TRUE(text.endsWith("4\n"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The mask leaves only the permission bits: the owner may write, all others may just read.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(NtpStandalone, QueryGivesUpAfterOneSecondWithoutAnAnswer)
{
    // Bound but never answering, so the request reaches an open port and the query can end only by
    // its time limit.
    QUdpSocket mute;
    ASSERT_TRUE(mute.bind(QHostAddress::LocalHost, 0));
    double offset = 5;
    EXPECT_EQ(pravelo::devices::ntpGetTime("127.0.0.1", mute.localPort(), &offset), -1);
    // 5 is a mark: a failed query must leave the caller's offset as it was.
    EXPECT_EQ(offset, 5);
    EXPECT_EQ(pravelo::devices::ntpGetTime("not an address", 2021, &offset), -1);
}
