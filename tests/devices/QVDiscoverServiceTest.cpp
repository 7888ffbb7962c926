/*
 * Runs camera discovery over real UDP sockets against a simulated camera, with a simulated USB
 * side where a test needs one. The client sends search requests, the responder answers them, and
 * the service keeps one entry per device name whose type bits tell whether the camera is known
 * from the LAN, from USB or from both. A LAN answer lives in the entry's udpModel and runs out
 * unless a new one replaces it. Answers and expiries arrive through the event loop, so the tests
 * wait for a state instead of reading it straight after a call. The service gets plain pointers to
 * the client and the USB manager, which are therefore declared before it and outlive it.
 */
#include "LanBench.h"
#include "support/TestSupport.h"
#include "support/UsbBench.h"

#include "camera-sim/DiscoveryResponder.h"
#include "devices/QVDiscoverService.h"
#include "devices/QVUdpClient.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QNetworkInterface>
#include <QTest>
#include <QUdpSocket>

#include <memory>
#include <optional>

using namespace pravelo::devices;
using pravelo::camsim::DiscoveryProfile;
using pravelo::camsim::DiscoveryResponder;

namespace pravelo::test {
namespace {

using namespace std::chrono_literals;

// Looks the entry up anew on each pass, since the list changes while the event loop runs. The type
// must match exactly: an entry with both bits does not pass for LAN alone, so this also waits for
// a side to go away. A missing entry counts as not yet, and false comes back at the time limit.
bool waitForType(const QVDiscoverService &service, const QString &name, unsigned type)
{
    return QTest::qWaitFor([&] { const auto e = entry(service, name); return e && e->discoverType == type; }, kWaitLimitMs);
}

// Waits for the whole entry to go, not just for one of its sides.
bool waitForGone(const QVDiscoverService &service, const QString &name)
{
    return QTest::qWaitFor([&] { return !entry(service, name); }, kWaitLimitMs);
}

TEST(QVDiscoverServiceTest, SearchesAtTheRealIntervalsAndForgetsASilentCamera)
{
    LanBench bench;
    DiscoveryProfile profile;
    profile.controlPort = 7443;
    profile.battery = 64;
    auto camera = bench.camera(QStringLiteral("TOVAN Desk TOVAN Cam"), profile);
    // Takes the client's own default interval, and the service below gets no quick() options, so
    // this test runs at the real times while the others are sped up.
    auto client = bench.client(QVUdpClient::Options{}.searchInterval);
    QVDiscoverService service(client.get(), nullptr, nullptr);
    // The camera is second in the list, behind one with another name and number, so taking the
    // first entry would not do.
    service.setConnectedLookup([] { return QList<QVConnectedCamera>{{"Other", 2}, {"TOVAN Desk TOVAN Cam", 1}}; });
    int notices = 0;
    QObject::connect(&service, &QVDiscoverService::deviceFoundNotification, [&] { ++notices; });

    service.startSearch();
    // Two requests show that the search repeats by itself after a single startSearch.
    ASSERT_TRUE(QTest::qWaitFor([&] { return camera->requests().size() >= 2; }, kWaitLimitMs));
    for (const QByteArray &request : camera->requests()) {
        EXPECT_FALSE(request.contains(' '));
        // Compared as parsed objects, so the order of the keys doesn't matter; the missing spaces
        // are checked on the raw bytes above.
        EXPECT_EQ(QJsonDocument::fromJson(request).object(),
                  QJsonDocument::fromJson(R"({"head":{"msgValue":11001,"msg":"search_tovan_device","fromId":"STUDIO-ID"}})")
                      .object());
    }
    ASSERT_TRUE(waitForType(service, "TOVAN Desk TOVAN Cam", kDiscoverTypeLan));
    const QVDiscoverModel found = *entry(service, "TOVAN Desk TOVAN Cam");
    // The two short names are made differently. The service's entry drops each "TOVAN" and keeps
    // "Desk Cam", while the answer's own deviceShortName, checked below, is only the last word,
    // "Cam".
    EXPECT_EQ(found.shortDeviceName(), "Desk Cam");
    EXPECT_EQ(found.discoverState, 3u);
    ASSERT_TRUE(found.udpModel);
    EXPECT_EQ(found.udpModel->fromID, "TOVAN Desk TOVAN Cam-ID");
    EXPECT_EQ(found.udpModel->ip, "127.0.0.1");
    EXPECT_EQ(found.udpModel->port, 7443);
    EXPECT_EQ(found.udpModel->battery, 64);
    EXPECT_EQ(found.udpModel->code, 32);
    EXPECT_EQ(found.udpModel->deviceShortName, "Cam");

    camera->setSilent(true);
    ASSERT_TRUE(waitForGone(service, "TOVAN Desk TOVAN Cam"));
    // Counted once the entry is gone. The camera is silent by now, so a further notice can't stem
    // from an answer of its own.
    const int atExpiry = notices;
    EXPECT_GE(atExpiry, 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return notices > atExpiry; }, kWaitLimitMs)); // still searching
}

TEST(QVDiscoverServiceTest, AFreshAnswerReplacesTheOldOneWhoseTimerStops)
{
    LanBench bench;
    DiscoveryProfile profile;
    // Port and device type arrive as text here and must still read as numbers below.
    profile.numbersAsText = true;
    profile.controlPort = 7001;
    auto camera = bench.camera(QStringLiteral("Cam"), profile);
    auto client = bench.client();
    QVDiscoverService service(client.get(), nullptr, nullptr, LanBench::quick());
    EXPECT_EQ(service.checkConnected("Cam"), 0u); // no connected-device service yet
    service.startSearch();
    ASSERT_TRUE(waitForType(service, "Cam", kDiscoverTypeLan));
    // Holding the first answer keeps it alive after the service lets go of it. Its timer can then
    // be looked at, and its address can't be used again for the new answer, which would spoil the
    // comparison below.
    const std::shared_ptr<CastResponseModel> first = entry(service, "Cam")->udpModel;
    EXPECT_EQ(first->port, 7001);
    EXPECT_EQ(first->deviceType, 1);
    // Compares the pointers, not the contents: the same camera keeps sending the same data, so
    // only a new object shows that a new answer was taken.
    ASSERT_TRUE(QTest::qWaitFor([&] { const auto e = entry(service, "Cam"); return e && e->udpModel != first; }, kWaitLimitMs));
    // A timer still running on the replaced answer would run out although the camera keeps
    // answering.
    EXPECT_FALSE(first->isTimerActive());
    EXPECT_EQ(service.discoverDevices().size(), 1);
}

TEST(QVDiscoverServiceTest, MergesTheLanAndUsbSidesOfOneCamera)
{
    UsbBench usb;
    usb.plugTk5(2, "1-2", "SN-1");
    QVUsbDeviceManager manager(usb.options());
    LanBench bench;
    auto camera = bench.camera(QStringLiteral("Tk5 Desk")); // the USB peer's name
    auto client = bench.client();
    QVDiscoverService service(client.get(), &manager, nullptr, LanBench::quick());
    service.startSearch();
    ASSERT_TRUE(waitForType(service, "Tk5 Desk", kDiscoverTypeLan | kDiscoverTypeUsb));
    // One entry with both bits, not one entry for each side.
    EXPECT_EQ(service.discoverDevices().size(), 1);
    EXPECT_TRUE(entry(service, "Tk5 Desk")->hidDevice);

    // Unplugged while it answers on the LAN: LAN only.
    usb.camera(2)->unplug();
    usb.unplug(2);
    ASSERT_TRUE(waitForType(service, "Tk5 Desk", kDiscoverTypeLan));
    EXPECT_FALSE(entry(service, "Tk5 Desk")->hidDevice);

    // Plugged again, then silent on the LAN: USB only, without an answer; then unplugged: gone.
    usb.plugTk5(3, "1-3", "SN-1");
    ASSERT_TRUE(waitForType(service, "Tk5 Desk", kDiscoverTypeLan | kDiscoverTypeUsb));
    camera->setSilent(true);
    ASSERT_TRUE(waitForType(service, "Tk5 Desk", kDiscoverTypeUsb));
    EXPECT_FALSE(entry(service, "Tk5 Desk")->udpModel);
    usb.camera(3)->unplug();
    usb.unplug(3);
    ASSERT_TRUE(waitForGone(service, "Tk5 Desk"));
}

TEST(QVDiscoverServiceTest, ANetworkChangeKeepsOnlyTheUsbSides)
{
    UsbBench usb;
    usb.plugTk5(4, "2-1", "SN-2");
    QVUsbDeviceManager manager(usb.options());
    LanBench bench;
    auto lanOnly = bench.camera(QStringLiteral("TOVAN Cam A"));
    auto both = bench.camera(QStringLiteral("Tk5 Desk"));
    auto client = bench.client();
    QVDiscoverService service(client.get(), &manager, nullptr, LanBench::quick());
    service.startSearch();
    ASSERT_TRUE(waitForType(service, "TOVAN Cam A", kDiscoverTypeLan));
    ASSERT_TRUE(waitForType(service, "Tk5 Desk", kDiscoverTypeLan | kDiscoverTypeUsb));
    EXPECT_EQ(service.discoverDevices().size(), 2); // two cameras at once

    // Stopped first, so that no answer to a new search puts a LAN side back before the list is
    // read.
    service.stopSearch();
    service.connectivityStatusChanged();
    // Read without waiting: the LAN sides must be gone when connectivityStatusChanged returns.
    const QList<QVDiscoverModel> left = service.discoverDevices();
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left[0].deviceName(), "Tk5 Desk");
    EXPECT_EQ(left[0].discoverType, unsigned(kDiscoverTypeUsb));
    EXPECT_FALSE(left[0].udpModel);
}

TEST(QVDiscoverServiceTest, IgnoresWhatIsNotACameraAnswer)
{
    LanBench bench;
    DiscoveryProfile profile;
    auto camera = bench.camera(QStringLiteral("Marker"), profile);
    // A silent camera still records the requests and can send raw datagrams, so nothing but the
    // datagrams below can make an entry.
    camera->setSilent(true);
    auto client = bench.client();
    QVDiscoverService service(client.get(), nullptr, nullptr, LanBench::quick());
    // Set before the search starts, so the error count at the end also covers the client hearing
    // its own requests. Those must be passed over without a log line.
    const LogMark mark;
    service.startSearch();
    // The own search has looped back by the time the camera heard it twice.
    ASSERT_TRUE(QTest::qWaitFor([&] { return camera->requests().size() >= 2; }, kWaitLimitMs));

    const QByteArray bad[] = {
        R"({"head":{"msg":"search_tovan_device_resp","fromID":"X"}})",                   // no name
        R"({"head":{"msg":"set_something","deviceName":"Other message"}})",              // another message
        R"({"head":{"msg":"search_tovan_device_resp","deviceName":""}})",                // empty name
        R"({"head":"search_tovan_device_resp"})",                                        // head not an object
        R"([{"head":{"msg":"search_tovan_device_resp","deviceName":"In an array"}}])",  // not an object
        "not json at all",
        QByteArray(60000, '{'),
    };
    // Sent straight to the client's port, without a request. The last one, at 60000 bytes, still
    // fits into a single UDP datagram, whose limit over IPv4 is 65507 bytes.
    for (const QByteArray &datagram : bad)
        camera->sendRaw(datagram, QHostAddress::LocalHost, bench.port());
    // Text where numbers belong reads as numbers.
    camera->sendRaw(R"({"head":{"msg":"search_tovan_device_resp","deviceName":"Marker","port":"abc","battery":"42"}})",
                    QHostAddress::LocalHost, bench.port());
    ASSERT_TRUE(waitForType(service, "Marker", kDiscoverTypeLan));
    // The good answer was sent last, so its arrival marks the point where the bad ones have been
    // dealt with. One entry then means that none of them was taken.
    EXPECT_EQ(service.discoverDevices().size(), 1);
    // Text that is no number reads as 0 and does not make the answer invalid; "42" reads as 42.
    EXPECT_EQ(entry(service, "Marker")->udpModel->port, 0);
    EXPECT_EQ(entry(service, "Marker")->udpModel->battery, 42);
    // The array, the plain text and the run of braces are the three that give no JSON object. The
    // other four are proper objects with the wrong content and are dropped without a log line.
    EXPECT_EQ(mark.text().count("Data to json error"), 3);
}

TEST(QVDiscoverServiceTest, OnlineNoticesArriveWhetherSearchingOrNot)
{
    LanBench bench;
    auto camera = bench.camera(QStringLiteral("Cam"));
    auto client = bench.client();
    QVDiscoverService service(client.get(), nullptr, nullptr, LanBench::quick());
    QList<QJsonObject> online;
    client->chargeDeviceOnlineStateNotice([&](const QJsonObject &object) { online.append(object); });

    // Sent before startSearch: the client listens as soon as its port is bound, searching or not.
    camera->sendOnlineNotice({{"deviceName", "Cam"}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return online.size() == 1; }, kWaitLimitMs));
    EXPECT_EQ(online[0]["head"].toObject()["msg"].toString(), "online_notice");
    EXPECT_EQ(online[0]["head"].toObject()["deviceName"].toString(), "Cam");

    service.startSearch();
    // Starting twice must not need two stops; the single stopSearch below ends both the service
    // and the casting.
    service.startSearch();
    EXPECT_TRUE(service.isRunning());
    camera->sendOnlineNotice({{"deviceName", "Cam"}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return online.size() == 2; }, kWaitLimitMs));
    service.stopSearch();
    EXPECT_FALSE(service.isRunning());
    EXPECT_FALSE(client->isCasting());
}

TEST(QVDiscoverServiceTest, ABusyPortIsLoggedAndTriedAgainOnANetworkChange)
{
    LanBench bench;
    auto holder = std::make_unique<QUdpSocket>();
    // DontShareAddress keeps the port for this socket alone, so the client's bind has to fail.
    ASSERT_TRUE(holder->bind(QHostAddress::AnyIPv4, bench.port(), QAbstractSocket::DontShareAddress));
    const LogMark mark;
    auto client = bench.client();
    EXPECT_FALSE(client->isReady());
    EXPECT_EQ(mark.text().count("bind to port error:"), 1);
    QVDiscoverService service(client.get(), nullptr, nullptr, LanBench::quick());
    service.startSearch(); // sends nothing, breaks nothing

    // The port must be free before the network change is reported, since that call is what makes
    // the client bind again.
    holder.reset();
    service.connectivityStatusChanged();
    EXPECT_TRUE(client->isReady());
    auto camera = bench.camera(QStringLiteral("Late Cam"));
    // Found without a second startSearch: the search begun while the port was busy goes on once
    // the client is bound.
    EXPECT_TRUE(waitForType(service, "Late Cam", kDiscoverTypeLan));
}

TEST(QVDiscoverServiceTest, ModelNames)
{
    EXPECT_EQ(QVDiscoverModel("TOVAN Link TOVAN 2").shortDeviceName(), "Link 2");
    EXPECT_EQ(QVDiscoverModel("Tk5 Desk"), QVDiscoverModel("Tk5 Desk"));
    // Without a short name in the head, the last word of the device name is taken: "TOVAN Link 2"
    // gives "2". A short name that is sent wins, so "A B" gives "Short" and not "B".
    EXPECT_EQ(CastResponseModel::fromHead({{"deviceName", "TOVAN Link 2"}})->deviceShortName, "2");
    EXPECT_EQ(CastResponseModel::fromHead({{"deviceName", "A B"}, {"deviceShortName", "Short"}})->deviceShortName, "Short");
    // Compared byte for byte. Qt writes the keys of an object in sorted order, hence fromId, msg,
    // msgValue.
    EXPECT_EQ(QVUdpClient::searchRequest("ID-1"), R"({"head":{"fromId":"ID-1","msg":"search_tovan_device","msgValue":11001}})");
}

} // namespace
} // namespace pravelo::test
