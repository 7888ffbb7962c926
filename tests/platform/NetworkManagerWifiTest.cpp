// The computer's Wi-Fi name as NetworkManager tells it, asked of python3-dbusmock's NetworkManager
// on a private bus: an activated wireless connection gives its access point's name; anything else
// (no connection, one still activating, a name that is not UTF-8, no NetworkManager, no bus, a
// NetworkManager that stopped answering) gives none.

#include <gtest/gtest.h>

#include "platform/NetworkManagerWifi.h"
#include "support/NetworkManagerMock.h"

using pravelo::platform::NetworkManagerWifi;
using pravelo::test::NetworkManagerMock;

namespace {

TEST(NetworkManagerWifiTest, TheActivatedWirelessConnectionNamesTheNetwork)
{
    // An empty state means the device has no active connection; an empty expected value means no
    // name may be given.
    struct Case {
        const char *what;
        QString ssid;
        std::optional<unsigned> state;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"activated", QStringLiteral("studio-net"), NetworkManagerMock::kActivated, QStringLiteral("studio-net")},
        {"a name beyond ASCII", QStringLiteral("Café-网络"), NetworkManagerMock::kActivated, QStringLiteral("Café-网络")},
        {"still activating", QStringLiteral("studio-net"), NetworkManagerMock::kActivating, std::nullopt},
        {"a Wi-Fi device without an active connection", QStringLiteral("studio-net"), std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new mock for each case keeps the access point of one case from answering for the next.
        NetworkManagerMock mock;
        ASSERT_TRUE(mock.start());
        mock.addWifi(c.ssid, c.state);
        EXPECT_EQ(NetworkManagerWifi(mock.address()).activeSsid(std::chrono::seconds(5)), c.expected);
    }
}

TEST(NetworkManagerWifiTest, ANameThatIsNotUtf8IsNoName)
{
    NetworkManagerMock mock;
    ASSERT_TRUE(mock.start());
    const QString accessPoint = mock.addWifi(QStringLiteral("studio-net"));
    // The bytes 0xFF and 0xFE never occur in UTF-8. They are set raw because a QString holds text,
    // not arbitrary bytes; the length is 2 + 4 = 6.
    mock.setSsidBytes(accessPoint, QByteArray("\xff\xfe-net", 6));
    EXPECT_EQ(NetworkManagerWifi(mock.address()).activeSsid(std::chrono::seconds(5)), std::nullopt);
}

TEST(NetworkManagerWifiTest, NoNetworkManagerNoBusOrASilentOneGiveNoName)
{
    {
        SCOPED_TRACE("a bus without NetworkManager");
        // start() is left out on purpose: the bus has an address, but no NetworkManager answers on
        // it.
        NetworkManagerMock bus;
        EXPECT_EQ(NetworkManagerWifi(bus.address()).activeSsid(std::chrono::seconds(5)), std::nullopt);
    }
    {
        SCOPED_TRACE("no bus at the address");
        EXPECT_EQ(NetworkManagerWifi(QStringLiteral("unix:path=/nonexistent/pravelo-bus")).activeSsid(), std::nullopt);
    }
    {
        SCOPED_TRACE("NetworkManager stopped: the bounded wait ends with no name");
        NetworkManagerMock mock;
        ASSERT_TRUE(mock.start());
        mock.addWifi(QStringLiteral("studio-net"));
        // Getting the name once first proves the setup works, so the missing name after freeze()
        // can only come from the silence.
        ASSERT_EQ(NetworkManagerWifi(mock.address()).activeSsid(std::chrono::seconds(5)), QStringLiteral("studio-net"));
        mock.freeze();
        // Called without a limit, so this relies on the default one; if the wait had no bound, the
        // test would hang here.
        EXPECT_EQ(NetworkManagerWifi(mock.address()).activeSsid(), std::nullopt);
    }
}

TEST(NetworkManagerWifiTest, TheSystemBusAddressIsReadAtEachQuestion)
{
    NetworkManagerMock mock;
    ASSERT_TRUE(mock.start());
    mock.addWifi(QStringLiteral("studio-net"));
    // Both objects below are built without an address after this call, so they must find the
    // mock's bus and not one remembered from earlier in the process.
    mock.setAsSystemBus();
    EXPECT_EQ(NetworkManagerWifi().busAddress(), mock.address());
    EXPECT_EQ(NetworkManagerWifi().activeSsid(std::chrono::seconds(5)), QStringLiteral("studio-net"));
}

} // namespace
