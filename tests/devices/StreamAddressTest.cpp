// The RIST receiving addresses: ports derived from the camera's address, the bounded search for a
// free one, and what a camera may report as this computer's address.

#include "devices/StreamAddress.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <vector>

using namespace pravelo::devices;

namespace {
// A port check that accepts everything, so the result is always the first candidate and the
// expected port can be worked out by hand.
pravelo::devices::PortCheck allFree()
{
    return [](quint16) { return true; };
}
} // namespace

TEST(StreamAddress, DerivesPortsFromTheCamerasLastNumber)
{
    struct Case {
        const char *camera;
        const char *computer;
        const char *pull;
        const char *push;
    };
    // Pull ports are 10000 plus the last number and push ports 37768 plus it: 23 gives 10023 and
    // 37791. Digits count up to the first other character, so "7x" is 7, and an ending without
    // digits counts as 0. An IPv6 host needs brackets to set it apart from the port, and the "@"
    // marks the address as one to listen on.
    const std::vector<Case> cases = {
        {"192.168.1.23", "192.168.1.5", "rist://@192.168.1.5:10023", "rist://@192.168.1.5:37791"},
        {"10.0.0.255", "10.0.0.7", "rist://@10.0.0.7:10255", "rist://@10.0.0.7:38023"},
        {"camera", "10.0.0.7", "rist://@10.0.0.7:10000", "rist://@10.0.0.7:37768"},
        {"10.0.0.", "10.0.0.7", "rist://@10.0.0.7:10000", "rist://@10.0.0.7:37768"},
        {"10.0.0.7x", "10.0.0.7", "rist://@10.0.0.7:10007", "rist://@10.0.0.7:37775"},
        {"fd00::1", "fd00::2", "rist://@[fd00::2]:10000", "rist://@[fd00::2]:37768"},
    };
    for (const Case &c : cases) {
        const auto urls = pravelo::devices::makeStreamUrls(c.camera, c.computer, allFree());
        EXPECT_EQ(urls.pullRistUrl.toStdString(), c.pull) << c.camera;
        EXPECT_EQ(urls.pushRistUrl.toStdString(), c.push) << c.camera;
    }
}

TEST(StreamAddress, TriesEachCandidateOnceFirstOneFirst)
{
    std::vector<quint16> asked;
    // The 78th candidate, 10255 + 19712 = 29967, so the search has to pass 77 busy ports first.
    const quint16 lastFree = 10255 + 77 * 256;
    const auto port = pravelo::devices::findStreamPort(pravelo::devices::kPullPortBase, 255, [&](quint16 p) {
        asked.push_back(p);
        return p == lastFree;
    });
    ASSERT_EQ(port, lastFree);
    EXPECT_EQ(asked.front(), 10255);
    EXPECT_EQ(std::set<quint16>(asked.begin(), asked.end()).size(), asked.size());
    // Steps of 256 keep the camera's last number in every candidate, so cameras with different
    // numbers never compete for a port. The bound of 27648 is 108 steps.
    for (const quint16 p : asked) {
        EXPECT_EQ((p - 10255) % 256, 0) << p;
        EXPECT_LT(p, 10255 + 27648) << p;
    }
}

TEST(StreamAddress, GivesUpWithALogLineWhenEveryCandidateIsBusy)
{
    const pravelo::test::LogMark mark;
    std::set<quint16> asked;
    int calls = 0;
    const auto port = pravelo::devices::findStreamPort(pravelo::devices::kPushPortBase, 255, [&](quint16 p) {
        ++calls;
        asked.insert(p);
        return false;
    });
    EXPECT_FALSE(port.has_value());
    EXPECT_EQ(calls, 108);
    EXPECT_EQ(asked.size(), 108u);
    // The last candidate is 38023 + 107 * 256 = 65415, still inside the 16-bit range. One more
    // step would pass 65535 and wrap round.
    EXPECT_EQ(*asked.rbegin(), 65415);
    EXPECT_TRUE(mark.text().contains("are busy")) << mark.text().toStdString();

    // With no port to be had the addresses stay empty, so a caller has to check for that before
    // using them.
    const auto urls = pravelo::devices::makeStreamUrls("10.0.0.1", "10.0.0.2", [](quint16) { return false; });
    EXPECT_TRUE(urls.pullRistUrl.isEmpty());
    EXPECT_TRUE(urls.pushRistUrl.isEmpty());
}

TEST(StreamAddress, AcceptsOnlyAddressLiteralsFromTheCamera)
{
    // The text comes back unchanged; even the IPv4-mapped form isn't rewritten.
    for (const char *good : {"192.168.1.5", "127.0.0.1", "::1", "fd00::2", "::ffff:10.0.0.1"})
        EXPECT_EQ(pravelo::devices::addressLiteral(QJsonValue(good)), QString(good)) << good;
    // Host names, ports, paths, zone ids, brackets, blanks and shortened forms are all refused, as
    // are values that aren't strings. Leading zeros are refused because some parsers read them as
    // octal, and the full-width digits check that only ASCII digits count.
    const std::vector<QJsonValue> bad = {
        QJsonValue("evil.example"), QJsonValue("10.0.0.1:9000"), QJsonValue("10.0.0.1/x?y"),
        QJsonValue("10.0.0.1 "),    QJsonValue("1.2.3"),         QJsonValue("fe80::1%eth0"),
        QJsonValue("[::1]"),        QJsonValue(""),              QJsonValue("010.000.000.001"),
        QJsonValue(QString::fromUtf8("１.２.３.４")), QJsonValue(1234),    QJsonValue(),
    };
    for (const QJsonValue &value : bad)
        EXPECT_FALSE(pravelo::devices::addressLiteral(value).has_value()) << value.toString().toStdString();
}

TEST(StreamAddress, NeverHandsOnePortToTwoLiveSessions)
{
    // Cameras whose addresses end in the same number start on the same candidate; the system's
    // check passes for both until a stream binds, so the ledger keeps them apart.
    pravelo::devices::StreamPortLedger ledger;
    // Only the addresses of these variables matter: each one stands for a session as the ledger's
    // key.
    const int first = 1, second = 2, third = 3;
    const auto a = ledger.claimUrls(&first, "192.168.1.23", "10.0.0.2", allFree());
    const auto b = ledger.claimUrls(&second, "192.168.7.23", "10.0.0.2", allFree());
    ASSERT_EQ(a.pullPort, std::optional<quint16>(10023));
    ASSERT_EQ(a.pushPort, std::optional<quint16>(37791));
    ASSERT_TRUE(b.pullPort && b.pushPort);
    EXPECT_NE(*b.pullPort, 10023);
    // The second camera moves along its own row of candidates, for example to 10279, instead of
    // taking just any free port.
    EXPECT_EQ((*b.pullPort - 10023) % 256, 0);
    EXPECT_NE(*b.pushPort, 37791);
    EXPECT_TRUE(ledger.isHeld(10023) && ledger.isHeld(*b.pullPort));

    // A session asking again keeps its own first choice; one that went frees its ports.
    EXPECT_EQ(ledger.claimUrls(&first, "192.168.1.23", "10.0.0.2", allFree()).pullPort, a.pullPort);
    ledger.release(&first);
    EXPECT_FALSE(ledger.isHeld(10023));
    // The freed port goes to a third camera ending in 23, although the second session still holds
    // its own ports.
    EXPECT_EQ(ledger.claimUrls(&third, "10.1.1.23", "10.0.0.2", allFree()).pullPort, std::optional<quint16>(10023));
}
