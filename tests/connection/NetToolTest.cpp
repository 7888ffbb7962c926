// The computer's interface addresses: the selection rules over a list made by hand, and the real
// list of a private network namespace (unshare --net --map-root-user) with a veth pair, compared
// with what `ip -o addr` says there. No packet leaves the namespace.

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include "connection/NetTool.h"
#include "support/Wait.h"

using pravelo::connection::NetTool;

namespace {

// Checks the address list of NetTool over an ifaddrs chain linked by hand and over the system's
// list in a private network namespace. For the second, this test program starts itself again under
// unshare with this variable set, and the parent judges the child by its exit code and output. The
// variable also splits the roles: without it the namespace test skips, so a normal run leaves the
// real interfaces alone, and with it the starting test skips, so the child starts no further
// child.
constexpr const char *kInNamespace = "PRAVELO_IN_NET_NAMESPACE";

// `text` has to be a dotted address; netmasks are written the same way. The result needs a named
// variable, since an ifaddrs entry only points at it.
sockaddr_in ipv4(const char *text)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    ::inet_pton(AF_INET, text, &address.sin_addr);
    return address;
}

sockaddr_in6 ipv6(const char *text)
{
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    ::inet_pton(AF_INET6, text, &address.sin6_addr);
    return address;
}

// Keeps the order, which the test with the chain made by hand compares.
QStringList ips(const QList<NetTool::NetInfo> &infos)
{
    QStringList list;
    for (const NetTool::NetInfo &info : infos)
        list.append(info.ip);
    return list;
}

TEST(NetToolTest, OnlyAddressesOfWorkingInterfacesOtherThanLoopbackAreListedInOrder)
{
    sockaddr_in a = ipv4("192.0.2.1"), aMask = ipv4("255.255.255.0");
    sockaddr_in loop = ipv4("127.0.0.1"), loopMask = ipv4("255.0.0.0");
    sockaddr_in down = ipv4("198.51.100.1");
    sockaddr_in6 b = ipv6("2001:db8::1"), bMask = ipv6("ffff:ffff:ffff:ffff::");
    sockaddr_in noMask = ipv4("203.0.113.9");
    sockaddr packet{};
    packet.sa_family = AF_PACKET;
    // Both flags are needed: e3 below is up but not running and has to be dropped.
    const unsigned working = IFF_UP | IFF_RUNNING;
    char name[] = "v0";
    // Built back to front so each entry points at the next.
    ifaddrs e7{nullptr, name, working, reinterpret_cast<sockaddr *>(&noMask), nullptr, {}, nullptr};
    // An interface may come without an address, so the pointer has to be checked before the family
    // is read.
    ifaddrs e6{&e7, name, working, nullptr, nullptr, {}, nullptr};                      // no address
    ifaddrs e5{&e6, name, working, &packet, nullptr, {}, nullptr};                      // link layer
    ifaddrs e4{&e5, name, working, reinterpret_cast<sockaddr *>(&b), reinterpret_cast<sockaddr *>(&bMask), {}, nullptr};
    ifaddrs e3{&e4, name, IFF_UP, reinterpret_cast<sockaddr *>(&down), nullptr, {}, nullptr}; // up, not running
    // Up and running like the others, so only its loopback flag can keep it out.
    ifaddrs e2{&e3, name, working | IFF_LOOPBACK, reinterpret_cast<sockaddr *>(&loop),
               reinterpret_cast<sockaddr *>(&loopMask), {}, nullptr};
    ifaddrs e1{&e2, name, working, reinterpret_cast<sockaddr *>(&a), reinterpret_cast<sockaddr *>(&aMask), {}, nullptr};

    const QList<NetTool::NetInfo> infos = NetTool::fromInterfaceList(&e1);
    // Of seven entries e1, e4 and e7 remain, in chain order and with both address families mixed.
    ASSERT_EQ(ips(infos), QStringList({"192.0.2.1", "2001:db8::1", "203.0.113.9"}));
    EXPECT_EQ(infos[0].netmask, "255.255.255.0");
    EXPECT_EQ(infos[1].netmask, "ffff:ffff:ffff:ffff::");
    EXPECT_EQ(infos[2].netmask, "") << "no netmask gives empty text";
    EXPECT_TRUE(NetTool::fromInterfaceList(nullptr).isEmpty());
}

QString run(const QStringList &command)
{
    QProcess process;
    // The arguments go to the program directly, with no shell between them.
    process.start(command.first(), command.mid(1));
    // EXPECT and not ASSERT, which cannot be used in a function that returns a value.
    EXPECT_TRUE(process.waitForFinished(pravelo::test::kWaitLimitMs)) << command.join(' ').toStdString();
    EXPECT_EQ(process.exitCode(), 0) << command.join(' ').toStdString() << ": "
                                     << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The addresses `ip -o addr` lists on interfaces that are up with a carrier, loopback aside.
QSet<QString> addressesIpShows()
{
    QSet<QString> working;
    for (const QString &line : run({"ip", "-o", "link", "show"}).split('\n', Qt::SkipEmptyParts)) {
        // A line such as "3: v0@v1: <BROADCAST,UP,LOWER_UP> ..." gives the name in field 1 and the
        // flags in field 2. Cutting at '@' and dropping ':' leaves "v0".
        const QStringList fields = line.split(' ', Qt::SkipEmptyParts);
        // The comma in ",UP" matters: "UP" alone would also be found inside "LOWER_UP".
        if (fields.size() > 2 && fields[2].contains("LOWER_UP") && fields[2].contains(",UP") && !fields[2].contains("LOOPBACK"))
            working.insert(fields[1].section('@', 0, 0).remove(':'));
    }
    QSet<QString> addresses;
    for (const QString &line : run({"ip", "-o", "addr", "show"}).split('\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(' ', Qt::SkipEmptyParts);
        if (fields.size() > 3 && working.contains(fields[1]))
            addresses.insert(fields[3].section('/', 0, 0));
    }
    return addresses;
}

// Runs in the namespace only (the next test starts it there).
TEST(NetToolInNamespace, MatchesTheSystemsListAndDropsAnEndWithoutCarrier)
{
    if (!qEnvironmentVariableIsSet(kInNamespace))
        GTEST_SKIP() << "runs inside a private network namespace only";
    // Gives loopback its addresses, so that their absence from the list below is the filter's
    // work.
    run({"ip", "link", "set", "lo", "up"});
    run({"ip", "link", "add", "v0", "type", "veth", "peer", "name", "v1"});
    // Keeps the kernel from adding link-local addresses of its own when the ends come up.
    run({"ip", "link", "set", "v0", "addrgenmode", "none"});
    run({"ip", "link", "set", "v1", "addrgenmode", "none"});
    run({"ip", "addr", "add", "192.0.2.1/24", "dev", "v0"});
    // nodad skips duplicate address detection, so the address can be used at once.
    run({"ip", "addr", "add", "2001:db8::1/64", "dev", "v0", "nodad"});
    run({"ip", "link", "set", "v0", "up"});
    run({"ip", "link", "set", "v1", "up"});
    // A veth end has a carrier only while both ends are up, and the running flag may follow a
    // little later.
    ASSERT_TRUE(pravelo::test::waitUntil([] { return ips(NetTool::getIFAddresses()).contains("192.0.2.1"); }));

    const QList<NetTool::NetInfo> infos = NetTool::getIFAddresses();
    const QStringList listed = ips(infos);
    // Compared as sets, because the two sources need not list addresses in the same order.
    EXPECT_EQ(QSet<QString>(listed.begin(), listed.end()), addressesIpShows());
    EXPECT_FALSE(listed.contains("127.0.0.1"));
    EXPECT_FALSE(listed.contains("::1"));
    for (const NetTool::NetInfo &info : infos) {
        if (info.ip == "192.0.2.1") {
            EXPECT_EQ(info.netmask, "255.255.255.0");
        }
        if (info.ip == "2001:db8::1") {
            EXPECT_EQ(info.netmask, "ffff:ffff:ffff:ffff::");
        }
    }

    // v0 loses its carrier but keeps its address and stays up, so only the missing running flag
    // can empty the list.
    run({"ip", "link", "set", "v1", "down"});
    ASSERT_TRUE(pravelo::test::waitUntil([] { return NetTool::getIFAddresses().isEmpty(); }));
    EXPECT_TRUE(run({"ip", "-o", "link", "show", "v0"}).contains("NO-CARRIER")) << "v0 itself stays up";
    EXPECT_TRUE(run({"ip", "-o", "addr", "show", "v0"}).contains("192.0.2.1"));
}

TEST(NetToolTest, AddressesOfAPrivateNetworkNamespace)
{
    if (qEnvironmentVariableIsSet(kInNamespace))
        GTEST_SKIP();
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kInNamespace), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Mapping to root lets the child set up interfaces in its own namespace without real root
    // rights.
    child.start(QStringLiteral("unshare"), {"--net", "--map-root-user", QCoreApplication::applicationFilePath(),
                                             "--gtest_filter=NetToolInNamespace.*"});
    ASSERT_TRUE(child.waitForFinished(pravelo::test::kWaitLimitMs));
    const QString output = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // The exit code is 0 for a skipped test as well, so the output has to show that one really
    // passed.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

} // namespace
