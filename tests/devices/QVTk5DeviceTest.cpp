/*
 * Drives QVTk5Device against a simulated camera and checks both ends: the 32-byte reports that
 * reach the camera, and the callbacks, fields and log text that its replies produce. A request
 * goes out through the rig's device, the camera records it and answers from its Tk5Profile, and
 * the reply comes back while the Qt event loop runs, so a test must wait before it looks. Counter
 * keeps what the callbacks were given, and barrier flushes earlier replies so that a test can also
 * assert that something did not happen. Later tests bend the camera through Tk5Faults or push
 * hand-made reports with sendRaw.
 */
#include "support/Tk5TestRig.h"
#include "support/TestSupport.h"

#include "devices/Tk5Report.h"

#include <gtest/gtest.h>

#include <QTest>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

using namespace pravelo::devices;
using pravelo::camsim::Tk5Faults;
using pravelo::camsim::Tk5Network;
using pravelo::camsim::Tk5Profile;

namespace pravelo::test {
namespace {

// fromHex skips characters that are not hex digits and reports no error, so a typo in a literal
// shows up only as wrong bytes or a wrong length.
QByteArray hex(const char *text) { return QByteArray::fromHex(text); }

// A 32-byte report: the given head, zeros after it.
QByteArray report(const QByteArray &head) { return head + QByteArray(32 - head.size(), '\0'); }

// Records the argument of each call, so a test can check the number of calls and their values
// together: {32} means called once, with 32. The callback from fn() holds this, so a Counter must
// stay in place while the device may still call it.
struct Counter {
    std::vector<int> results;
    QVTk5Device::Response fn()
    {
        return [this](int r) { results.push_back(r); };
    }
};

// A round trip that the camera answers after everything sent before it: once its callback has
// come, every earlier reply has been handled.
void barrier(Tk5Rig &rig)
{
    bool done = false;
    // This registers a new callback for the mic query, and a later registration replaces an
    // earlier one. A test that wants its own getMicMute result has to wait for it before it calls
    // barrier.
    rig.device->getMicMute([&](int) { done = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, kWaitLimitMs));
}

// Compares each request byte for byte. The head is 07, type, command, chunk index, total length in
// two bytes with the high byte first, and chunk length; the values start at byte 7. setLight, for
// example, gives 0b 0c, index 00, total 0004, chunk 04, then 01 00 50 14: front on, rear off, 80
// and 20.
TEST(QVTk5DeviceTest, EveryRequestIsItsExactReport)
{
    const QVTk5Device::Response none;
    const struct {
        const char *what;
        std::function<int(QVTk5Device &)> send;
        QByteArray expected;
    } cases[] = {
        {"getInfo", [&](QVTk5Device &d) { return d.getInfo(none); }, report(hex("070b0100000000"))},
        {"getWifiList", [&](QVTk5Device &d) { return d.getWifiList(none); }, report(hex("070b0700000000"))},
        {"getNetwork", [&](QVTk5Device &d) { return d.getNetwork(none); }, report(hex("070b0800000000"))},
        {"disconnectWiFi", [&](QVTk5Device &d) { return d.disconnectWiFi(none); }, report(hex("070b1100000000"))},
        {"getFilterType", [&](QVTk5Device &d) { return d.getFilterType(none); }, report(hex("07062700000000"))},
        {"getMicMute", [&](QVTk5Device &d) { return d.getMicMute(none); }, report(hex("07022200000000"))},
        {"setLight", [&](QVTk5Device &d) { return d.setLightWithFrontStatus(true, false, 80, 20, none); },
         report(hex("070b0c0000040401005014"))},
        {"setAutoRotate", [&](QVTk5Device &d) { return d.setAutoRotate(true, none); }, report(hex("070b0e0000010101"))},
        {"setMetering", [&](QVTk5Device &d) { return d.setMetering(3, none); }, report(hex("070b100000010103"))},
        {"setFrequency", [&](QVTk5Device &d) { return d.setFrequency(1, none); }, report(hex("07061000000101" "01"))},
        {"setHdr", [&](QVTk5Device &d) { return d.setHdr(0, none); }, report(hex("07061e0000010100"))},
        {"setFilterType", [&](QVTk5Device &d) { return d.setFilterType(2, none); }, report(hex("070628000001" "0102"))},
        {"setHorizonFlip", [&](QVTk5Device &d) { return d.setHorizonFlip(1, none); }, report(hex("070634000001" "0101"))},
        {"setVerticalFlip", [&](QVTk5Device &d) { return d.setVerticalFlip(0, none); }, report(hex("07063600000101" "00"))},
        {"setMicMute", [&](QVTk5Device &d) { return d.setMicMute(1, none); }, report(hex("07022300000101" "01"))},
        {"value cut to a byte", [&](QVTk5Device &d) { return d.setMetering(0x1ff, none); },
         report(hex("070b1000000101ff"))},
    };
    Tk5Rig rig;
    qsizetype seen = 0;
    // One rig serves all the cases, so the camera's list of reports grows by one each time.
    // Waiting for the raised count makes last() the report of this case and not of the one before.
    for (const auto &c : cases) {
        // The last case passes 0x1ff and expects ff: the value keeps only its low byte, and the
        // send still returns 0.
        EXPECT_EQ(c.send(*rig.device), 0) << c.what;
        ASSERT_TRUE(rig.waitForRequests(++seen)) << c.what;
        EXPECT_EQ(rig.camera->outputReports().last().toHex(), c.expected.toHex()) << c.what;
    }
}

// A join record has 9 bytes before its texts: the Wi-Fi type, six bytes of BSSID and one length
// byte for each text. A report carries at most 25 bytes of it, 32 less the 7 of the head, so a
// 30-byte SSID with a 20-byte password makes 9 + 30 + 20 = 59 bytes, sent as 25, 25 and 9.
TEST(QVTk5DeviceTest, JoinRecordsAreCutIntoPacedReports)
{
    const QByteArray bssid = hex("a1b2c3d4e5f6");
    const struct {
        const char *what;
        QByteArray bssid;
        QString ssid;
        QString password;
        std::vector<int> chunks;
    } cases[] = {
        {"4+8 bytes", bssid, "home", "password", {21}},
        {"30+20 bytes", bssid, QString(30, 'S'), QString(20, 'p'), {25, 25, 9}},
        {"BSSID not 6 bytes", hex("a1b2c3"), "home", "pw", {15}},
        {"UTF-8 SSID", {}, QString::fromUtf8("Café-Ü"), "pw", {9 + 8 + 2}},
    };
    for (const auto &c : cases) {
        Tk5Rig rig;
        const auto start = std::chrono::steady_clock::now();
        // An accepted join returns 1, unlike the requests in the test above, which return 0.
        EXPECT_EQ(rig.device->setWifiType(98, c.bssid, c.ssid, c.password, {}), 1) << c.what;
        ASSERT_TRUE(rig.waitForRequests(qsizetype(c.chunks.size()))) << c.what;
        // The clock started before the call, so this span covers all the gaps between reports.
        // Three reports have two gaps, at least 20 ms; a single report has none and its bound is
        // zero.
        const auto elapsed = std::chrono::steady_clock::now() - start;
        // The reports are spaced by a timer: the last cannot leave sooner than 10 ms per gap.
        EXPECT_GE(elapsed, QVTk5Device::kJoinReportGap * (c.chunks.size() - 1)) << c.what;

        // Lengths count encoded bytes, not characters: the six characters of Café-Ü take 8 bytes,
        // so that record is 9 + 8 + 2 = 19 bytes long.
        const QByteArray ssid = c.ssid.toUtf8();
        const QByteArray password = c.password.toUtf8();
        const int total = 9 + int(ssid.size()) + int(password.size());
        QByteArray record;
        for (int i = 0; i < int(c.chunks.size()); ++i) {
            const QByteArray r = rig.camera->outputReports()[i];
            ASSERT_EQ(r.size(), 32);
            EXPECT_EQ(r.left(3), hex("070b06")) << c.what;
            EXPECT_EQ(int(r[3]), i) << c.what;
            // Each report repeats the total of the whole record, not the size of its own chunk.
            // The uchar casts keep bytes from 0x80 up from turning negative before the shift.
            EXPECT_EQ((uchar(r[4]) << 8) | uchar(r[5]), total) << c.what;
            EXPECT_EQ(int(r[6]), c.chunks[i]) << c.what;
            // What follows the chunk must be zeros: after a chunk of 9, the remaining 16 bytes up
            // to the end of the report.
            EXPECT_EQ(r.mid(7 + c.chunks[i]), QByteArray(25 - c.chunks[i], '\0')) << c.what;
            record += r.mid(7, c.chunks[i]);
        }
        // A BSSID of any other length is replaced by six zeros, not padded or cut, so the texts
        // still begin at offset 9. The empty BSSID of the UTF-8 case takes the same path.
        const QByteArray expectedBssid = c.bssid.size() == 6 ? c.bssid : QByteArray(6, '\0');
        EXPECT_EQ(record.toHex(), (QByteArray(1, char(98)) + expectedBssid + char(ssid.size()) + char(password.size()) +
                                   ssid + password)
                                      .toHex())
            << c.what;
    }
}

TEST(QVTk5DeviceTest, OverlongJoinIsRefusedBeforeAnyReport)
{
    Tk5Rig rig;
    const LogMark mark;
    EXPECT_EQ(rig.device->setWifiType(98, {}, QString(33, 'S'), "pw", {}), -1);
    EXPECT_EQ(rig.device->setWifiType(98, {}, "home", QString(65, 'p'), {}), -1);
    // Seventeen characters would pass a check on the character count; the refusal shows that the
    // encoded bytes are what is measured.
    EXPECT_EQ(rig.device->setWifiType(98, {}, QString(17, QChar(0x00e9)), "pw", {}), -1); // 34 UTF-8 bytes
    EXPECT_TRUE(mark.text().contains("join refused"));
    // The absence of a report cannot be waited for. The barrier's request is sent after the
    // refused joins, so a report that one of them had sent at once would already be in the
    // camera's list and raise the count above one.
    barrier(rig);
    EXPECT_EQ(rig.camera->outputReports().size(), 1); // only the barrier's request
}

TEST(QVTk5DeviceTest, InfoOverThreeReportsFillsEveryFieldOnce)
{
    Tk5Profile profile;
    // The explicit length keeps the NUL inside the name; built from the literal alone, the array
    // would end before it.
    profile.name = QByteArray("Desk Cam\0", 9);
    Tk5Rig rig(profile);
    // After a fixed part of 41 bytes come the name with 9, the SSID with 7 and the serial code
    // with 8, so the record is 65 bytes and arrives as 25, 25 and 15.
    ASSERT_EQ(rig.camera->infoRecord().size(), 41 + 9 + 7 + 8); // three reports
    Counter info;
    int changes = 0;
    QObject::connect(rig.device.get(), &QVTk5Device::changed, [&] { ++changes; });
    EXPECT_EQ(rig.device->getInfo(info.fn()), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !info.results.empty(); }, kWaitLimitMs));
    // The wait above ends at the first callback and would not notice another. After the barrier
    // the whole answer has been handled, so a callback per report would show as extra entries in
    // info.results.
    barrier(rig);
    EXPECT_EQ(info.results, std::vector<int>{32});
    // Only a lower bound: the test leaves open how often changed is emitted while the record is
    // applied.
    EXPECT_GE(changes, 1);

    const QVTk5Device &d = *rig.device;
    EXPECT_EQ(d.battery(), 87);
    EXPECT_EQ(d.netType(), 1);
    EXPECT_EQ(d.rssi(), 200);
    EXPECT_TRUE(d.passiveConnected());
    EXPECT_FALSE(d.rtspConnected());
    EXPECT_EQ(d.channel(), 1);
    EXPECT_EQ(d.ip(), "192.168.1.23");
    EXPECT_TRUE(d.frontLightSwitch());
    EXPECT_EQ(d.frontBrightness(), 60);
    EXPECT_FALSE(d.rearLightSwitch());
    EXPECT_EQ(d.rearBrightness(), 30);
    EXPECT_TRUE(d.hdrSwitch());
    EXPECT_EQ(d.powerLineFrequency(), 1);
    EXPECT_TRUE(d.rotateSwitch());
    EXPECT_EQ(d.meteringType(), 2);
    EXPECT_TRUE(d.horizontalFlipSwitch());
    EXPECT_FALSE(d.verticallyFlipSwitch());
    // The address is written as hex groups joined by dots without zero padding, hence the single
    // digits 0, c and e.
    EXPECT_EQ(d.mac(), "0.1a.2b.c.dd.e");
    EXPECT_EQ(d.t31a(), "1.2.3");
    EXPECT_EQ(d.bt(), "2.0.7");
    EXPECT_EQ(d.mcu(), "3.1.0");
    EXPECT_EQ(d.cp1(), "4.5.6");
    EXPECT_EQ(d.name(), "Desk Cam"); // its NUL removed
    EXPECT_EQ(d.ssid(), "HomeNet");
    EXPECT_EQ(d.serialCode(), "TK5A0001");
}

TEST(QVTk5DeviceTest, ScanCollectsEntriesUntilItsWindowEnds)
{
    Tk5Profile profile;
    profile.networks = {Tk5Network{180, 98, 1, true, hex("010203040506"), "Office"},
                        Tk5Network{120, 96, 2, false, hex("0a0b0c0d0e0f"), ""}};
    Tk5Rig rig(profile);
    // Short enough that the 600 ms waits below outlast the window.
    rig.device->setSearchWindow(std::chrono::milliseconds(400));
    Counter end;
    EXPECT_EQ(rig.device->getWifiList(end.fn()), 0);
    EXPECT_EQ(rig.device->getWifiList(end.fn()), 0); // restarts: the list and the window
    ASSERT_TRUE(QTest::qWaitFor([&] { return !end.results.empty(); }, kWaitLimitMs));
    EXPECT_EQ(end.results, std::vector<int>{32});
    QTest::qWait(600); // a restarted window must not end twice
    EXPECT_EQ(end.results.size(), 1u);

    // Both requests were answered (the second emptied the list before any answer came), so each
    // network is listed whole, once per request.
    const auto &list = rig.device->wifiList();
    ASSERT_EQ(list.size(), 4);
    // The lambda returns by value, so office and hidden are copies and do not follow later changes
    // to the list.
    const auto find = [&](const QString &ssid) {
        return *std::find_if(list.begin(), list.end(), [&](const QVTk5WiFiModel &m) { return m.ssid == ssid; });
    };
    EXPECT_EQ(std::count_if(list.begin(), list.end(), [](const QVTk5WiFiModel &m) { return m.ssid == "Office"; }), 2);
    const QVTk5WiFiModel office = find("Office");
    EXPECT_EQ(office.ssid, "Office");
    EXPECT_EQ(office.rssi, 180);
    EXPECT_EQ(office.type, 98);
    EXPECT_EQ(office.channel, "2.4GHz");
    EXPECT_TRUE(office.recorded);
    EXPECT_EQ(office.bssid, hex("010203040506"));
    EXPECT_EQ(office.connectState, 0u);
    const QVTk5WiFiModel hidden = find("");
    EXPECT_EQ(hidden.ssid, ""); // a 10-byte entry has no SSID
    EXPECT_EQ(hidden.channel, "5.0GHz");

    // end still holds its one result from the scan above, so the count has to stay at 1. The wait
    // is longer than the 400 ms window, which gives a window that was not stopped time to fire.
    rig.device->getWifiList(end.fn());
    rig.device->stopSearch();
    QTest::qWait(600);
    EXPECT_EQ(end.results.size(), 1u); // a stopped window calls nothing
}

TEST(QVTk5DeviceTest, JoinResultsReachTheCallback)
{
    Tk5Profile profile;
    // joinTable maps an SSID and password to a result, and joinOther answers the pairs it lacks,
    // so Nowhere with x yields 2. The callback receives this result code itself, not the 32 seen
    // for info and scan.
    profile.joinTable = {{{"Home", "right-pass"}, 0}, {{"Home", "wrong"}, 1}, {{"Far", "x"}, 3}};
    profile.joinOther = 2;
    Tk5Rig rig(profile);
    const struct {
        QString ssid;
        QString password;
        int expected;
    } cases[] = {{"Home", "right-pass", 0}, {"Home", "wrong", 1}, {"Nowhere", "x", 2}, {"Far", "x", 3}};
    for (const auto &c : cases) {
        // A fresh Counter for each case keeps the expected vector at one entry; the next
        // setWifiType registers over this callback.
        Counter joined;
        rig.device->setWifiType(98, {}, c.ssid, c.password, joined.fn());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !joined.results.empty(); }, kWaitLimitMs)) << c.ssid.toStdString();
        EXPECT_EQ(joined.results, std::vector<int>{c.expected}) << c.password.toStdString();
    }
}

TEST(QVTk5DeviceTest, NetworkFilterAndMicRepliesAreRead)
{
    Tk5Rig rig;
    Counter network, filter, mic;
    rig.device->getNetwork(network.fn());
    rig.device->getFilterType(filter.fn());
    rig.device->getMicMute(mic.fn());
    // The mic query went out last, so its callback also means that the two earlier replies have
    // been handled, and their results need no wait of their own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !mic.results.empty(); }, kWaitLimitMs));
    EXPECT_EQ(network.results, std::vector<int>{32});
    EXPECT_EQ(filter.results, std::vector<int>{32});
    // The mic callback is given the value from the reply, while the filter callback gets 32 and
    // leaves its value to filterType().
    EXPECT_EQ(mic.results, std::vector<int>{1});
    EXPECT_EQ(rig.device->filterType(), 3);
    const QVTk5WiFiModel &current = rig.device->currentWifi();
    EXPECT_EQ(current.type, 98);
    EXPECT_EQ(current.rssi, 180);
    EXPECT_EQ(current.channel, "5.0GHz");
    EXPECT_TRUE(current.rtspConnected);
    EXPECT_EQ(current.ip, "192.168.1.23");
    EXPECT_EQ(current.ssid, "HomeNet");

    Counter disconnect, light;
    rig.device->disconnectWiFi(disconnect.fn());
    // Front and rear get different values, so swapped arguments would show in the camera's profile
    // below.
    rig.device->setLightWithFrontStatus(false, true, 5, 99, light.fn());
    barrier(rig);
    EXPECT_EQ(disconnect.results, std::vector<int>{32});
    EXPECT_EQ(light.results, std::vector<int>{32});
    EXPECT_TRUE(rig.camera->profile().rearLight);
    EXPECT_EQ(rig.camera->profile().rearBrightness, 99);
}

TEST(QVTk5DeviceTest, ReplylessSettingsCallNothingAndLaterRegistrationsWin)
{
    Tk5Rig rig;
    Counter settings, firstInfo, secondInfo;
    // One Counter serves all six settings, so a stray call from any of them fails the emptiness
    // check.
    rig.device->setHdr(1, settings.fn());
    rig.device->setFrequency(2, settings.fn());
    rig.device->setFilterType(4, settings.fn());
    rig.device->setHorizonFlip(0, settings.fn());
    rig.device->setVerticalFlip(1, settings.fn());
    rig.device->setMicMute(0, settings.fn());
    rig.device->getInfo(firstInfo.fn());
    // Both info requests are answered, but this registration has replaced the first under the same
    // key. That is why secondInfo gets two calls and firstInfo none.
    rig.device->getInfo(secondInfo.fn());
    rig.camera->pressMuteButton(); // the camera's own button: not a reply to anything
    ASSERT_TRUE(QTest::qWaitFor([&] { return secondInfo.results.size() == 2; }, kWaitLimitMs));
    barrier(rig);
    EXPECT_TRUE(settings.results.empty()); // the camera acknowledged each; nobody listens
    EXPECT_TRUE(firstInfo.results.empty());
    EXPECT_EQ(secondInfo.results, (std::vector<int>{32, 32}));
    // With no callback to go by, the camera's own profile is the proof that the settings arrived.
    EXPECT_EQ(rig.camera->profile().hdr, 1);
    EXPECT_EQ(rig.camera->profile().filterType, 4);
    EXPECT_TRUE(rig.camera->profile().verticalFlip);
}

TEST(QVTk5DeviceTest, NoticesSetTheirFields)
{
    Tk5Rig rig;
    Counter light, rotate, metering;
    // addType registers a callback for a type and command without going through a getter or
    // setter. The notice commands 0B, 0D and 0F are each one below the command that sets the same
    // thing: 0C, 0E and 10.
    rig.device->addType(0x0B, 0x0B, light.fn());
    rig.device->addType(0x0B, 0x0D, rotate.fn());
    rig.device->addType(0x0B, 0x0F, metering.fn());
    rig.camera->sendRaw(report(hex("070b0b0000040400013c50"))); // front off, rear on, 60, 80
    rig.camera->sendRaw(report(hex("070b0d0000010101")));
    rig.camera->sendRaw(report(hex("070b0f0000010104")));
    barrier(rig);
    EXPECT_EQ(light.results, std::vector<int>{32});
    // The rotate callback is given the new value; light and metering are given 32, so their values
    // are checked through the fields.
    EXPECT_EQ(rotate.results, std::vector<int>{1});
    EXPECT_EQ(metering.results, std::vector<int>{32});
    EXPECT_FALSE(rig.device->frontLightSwitch());
    EXPECT_TRUE(rig.device->rearLightSwitch());
    EXPECT_EQ(rig.device->frontBrightness(), 60);
    EXPECT_EQ(rig.device->rearBrightness(), 80);
    EXPECT_TRUE(rig.device->rotateSwitch());
    EXPECT_EQ(rig.device->meteringType(), 4);
}

// The camera's faults: only a chunk length beyond the report is mended (by clamping); every other
// fault drops the reply and leaves the fields alone.
TEST(QVTk5DeviceTest, FaultyCamerasLeaveTheFieldsAlone)
{
    // The Tk5Faults flags are filled by position, one per case and in the same order as the cases,
    // so reordering that struct would silently change what is tested.
    const struct {
        const char *what;
        Tk5Faults faults;
        // Whether the info record is expected to get through. It spans several reports, so it can
        // fall to a fault that the single-report network answer escapes.
        bool parsed;
        bool networkParsed; // one report: only a fault that reaches it drops it
    } cases[] = {
        {"chunk length 200", {true, false, false, false, false}, true, true},
        {"truncated records", {false, true, false, false, false}, false, true},
        {"short totals", {false, false, true, false, false}, false, false},
        {"short reports", {false, false, false, true, false}, false, false},
        {"stray index", {false, false, false, false, true}, false, true},
    };
    for (const auto &c : cases) {
        Tk5Rig rig;
        rig.camera->setFaults(c.faults);
        Counter info, network;
        rig.device->getInfo(info.fn());
        rig.device->getNetwork(network.fn());
        barrier(rig); // the camera's single-report answers carry no fault
        EXPECT_EQ(info.results.size(), c.parsed ? 1u : 0u) << c.what;
        EXPECT_EQ(rig.device->name(), c.parsed ? "Tk5 Desk" : "") << c.what;
        // Zero and empty text are what a device shows before it has read anything, so these checks
        // also catch a faulty record that was applied in part.
        EXPECT_EQ(rig.device->battery(), c.parsed ? 87 : 0) << c.what;
        EXPECT_EQ(rig.device->ip(), c.parsed ? "192.168.1.23" : "") << c.what;
        EXPECT_EQ(rig.device->currentWifi().ssid, c.networkParsed ? "HomeNet" : "") << c.what;
        EXPECT_EQ(network.results.size(), c.networkParsed ? 1u : 0u) << c.what;
    }
}

TEST(QVTk5DeviceTest, MalformedReportsAreDropped)
{
    // A well-formed record from a camera with the default profile, so the cases cut from it are
    // right up to the spot their name points to.
    const QByteArray info = [] {
        Tk5Rig rig;
        return rig.camera->infoRecord();
    }();
    const int total = int(info.size());
    // Puts in the true total, split into high and low byte, and leaves index and chunk length to
    // the caller, so a case can get just one of them wrong.
    const auto head = [&](int index, int length) {
        return hex("070b01") + char(index) + char(total >> 8) + char(total & 0xff) + char(length);
    };
    // The case of texts longer than the record announces 0x29 = 41 bytes, sent as 25 and 16:
    // exactly the fixed part, with nothing left for the texts it describes. The case of a missing
    // byte value announces one byte and ends after the head, then announces four and carries one.
    const struct {
        const char *what;
        QList<QByteArray> reports;
    } cases[] = {
        {"under 7 bytes", {hex("070b01000000"), hex("07")}},
        {"index 1 with no message begun", {report(head(1, 25) + info.mid(25, 25))}},
        {"index skipped", {report(head(0, 25) + info.left(25)), report(head(2, 25) + info.mid(50, 25))}},
        {"chunk length beyond a short report", {head(0, 25) + info.left(3)}},
        {"info shorter than its fixed part", {report(hex("070b0100000a0a") + QByteArray(10, 1))}},
        {"info texts longer than the record",
         {report(hex("070b0100002919") + info.left(25)), report(hex("070b0101002910") + info.mid(25, 16))}},
        {"Wi-Fi entry of 9 bytes", {report(hex("070b0700000909") + QByteArray(9, 1))}},
        {"network record of 8 bytes", {report(hex("070b0800000808") + QByteArray(8, 1))}},
        {"empty join result", {report(hex("070b0600000000"))}},
        {"byte value missing", {hex("07062700000101"), hex("070b0b0000040401")}},
        {"announced total zero", {report(hex("070b0100000000"))}},
    };
    for (const auto &c : cases) {
        Tk5Rig rig;
        // Shared by the five keys below, none of which may be called. Wi-Fi entries have no key
        // among them and are checked through wifiList() instead.
        Counter calls;
        for (const auto &[type, cmd] : {std::pair{0x0B, 0x01}, {0x0B, 0x06}, {0x0B, 0x08}, {0x06, 0x27}, {0x0B, 0x0B}})
            rig.device->addType(quint8(type), quint8(cmd), calls.fn());
        int changes = 0;
        QObject::connect(rig.device.get(), &QVTk5Device::changed, [&] { ++changes; });
        for (const QByteArray &r : c.reports)
            rig.camera->sendRaw(r);
        barrier(rig);
        EXPECT_TRUE(calls.results.empty()) << c.what;
        // The barrier's own mic reply has come in by now, so a zero here also requires that
        // reading the mic state does not emit changed.
        EXPECT_EQ(changes, 0) << c.what;
        EXPECT_TRUE(rig.device->wifiList().isEmpty()) << c.what;
        EXPECT_EQ(rig.device->battery(), 0) << c.what;
    }
}

TEST(QVTk5DeviceTest, JoinLogsNoPassword)
{
    Tk5Profile profile;
    profile.joinTable = {{{"Home", "s3cret-pass"}, 0}};
    Tk5Rig rig(profile);
    const LogMark mark;
    Counter joined;
    // The record is 9 + 4 + 11 = 24 bytes and fits one report, so the password is not split and a
    // logged payload would contain it whole.
    rig.device->setWifiType(98, {}, "Home", "s3cret-pass", joined.fn());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !joined.results.empty(); }, kWaitLimitMs));
    const QString log = mark.text();
    EXPECT_TRUE(log.contains("send data success")); // the send lines are there, without payload
    EXPECT_FALSE(log.contains("s3cret-pass"));
    // A payload could be logged as hex with or without spaces and in either letter case, so both
    // forms are searched and case is ignored.
    const QByteArray secretHex = QByteArray("s3cret-pass").toHex();
    EXPECT_FALSE(log.contains(QString::fromLatin1(secretHex), Qt::CaseInsensitive));
    EXPECT_FALSE(log.contains(QString::fromLatin1(QByteArray("s3cret-pass").toHex(' ')), Qt::CaseInsensitive));
}

TEST(QVTk5DeviceTest, LabelsAndKeys)
{
    // Each byte becomes two lower-case hex digits, padded with a zero: 0x06 and 0x10 give 06-10.
    EXPECT_EQ(tk5::key(0x0b, 0x01), "0b-01");
    EXPECT_EQ(tk5::key(0x06, 0x10), "06-10");
    EXPECT_EQ(QVTk5Device::printWiFiChannel(1), "2.4GHz");
    EXPECT_EQ(QVTk5Device::printWiFiChannel(2), "5.0GHz");
    EXPECT_EQ(QVTk5Device::printWifiSafeType(98), "WPA/WPA2/FT PSK");
    EXPECT_EQ(QVTk5Device::printWifiSafeType(101), "WAPI CERT");
}

} // namespace
} // namespace pravelo::test
