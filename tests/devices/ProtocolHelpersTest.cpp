// The small pieces under the control protocol: the frame codec, JSON text and number readers,
// the installation id, the port check, the command runner and the network monitor's mapping.

#include "devices/CertificatePins.h"
#include "devices/ClientIdentity.h"
#include "devices/ControlFrame.h"
#include "devices/InstallationId.h"
#include "devices/JsonText.h"
#include "devices/NetworkMonitor.h"
#include "devices/PortTool.h"
#include "devices/TaskCommand.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QUdpSocket>

#include <set>
#include <thread>
#include <vector>

using namespace pravelo::devices;

using pravelo::devices::FrameTake;

namespace {

// Exercises the protocol helpers one by one, mostly by comparing results with literal bytes, texts
// or enum values. For the frame codec, one helper builds frames with a chosen reserved byte and
// another plays a socket, appending pieces to a buffer and taking out whatever frames are
// complete. Tests that need stored state create their own settings object, and the order of calls
// inside them matters, since a first call stores an id or a pin that later calls must find. The
// port, command and network monitor tests also touch the running system.
QByteArray frameBytes(const QByteArray &json, char reserved = 0)
{
    QByteArray frame = pravelo::devices::encodeFrame(json);
    frame[4] = reserved;
    return frame;
}

// Feeds `stream` in the given piece sizes and collects every frame taken.
std::vector<QByteArray> feed(const QByteArray &stream, const std::vector<int> &pieces, QByteArray &buffer)
{
    std::vector<QByteArray> out;
    qsizetype at = 0;
    for (const int size : pieces) {
        // mid() stops at the end of the stream, so an oversized last piece does no harm.
        buffer.append(stream.mid(at, size));
        at += size;
        // One piece may complete several frames, so taking goes on until the status is no longer
        // Frame. This ends only because takeFrame removes what it returns from the buffer; an
        // incomplete tail stays there for the next piece.
        for (FrameTake take = pravelo::devices::takeFrame(buffer); take.status == FrameTake::Status::Frame;
             take = pravelo::devices::takeFrame(buffer))
            out.push_back(take.json);
    }
    return out;
}

} // namespace

TEST(ControlFrame, EncodesLengthLittleEndianAndAReservedByte)
{
    const QByteArray json = R"({"head":{}})";
    const QByteArray frame = pravelo::devices::encodeFrame(json);
    ASSERT_EQ(frame.size(), json.size() + 5);
    // The length counts the JSON alone, not the five header bytes: 11 bytes of text give 0b 00 00
    // 00, followed by the reserved 00.
    EXPECT_EQ(frame.left(5), QByteArray::fromHex("0b00000000"));
    EXPECT_EQ(frame.mid(5), json);
    // A length above 255 is needed to show the byte order: 300 is 0x012c, written as 2c 01 00 00.
    const QByteArray big(300, 'x');
    EXPECT_EQ(pravelo::devices::encodeFrame(big).left(4), QByteArray::fromHex("2c010000"));
}

TEST(ControlFrame, DeliversFramesWholeHoweverTheBytesArrive)
{
    const QByteArray a = R"({"a":1})", b = R"({"b":"two"})", c = R"({"c":[3]})";
    // The reserved bytes 7f and ff show that the decoder accepts values other than the zero that
    // the encoder writes.
    const QByteArray stream = frameBytes(a, '\x7f') + frameBytes(b) + frameBytes(c, '\xff');
    struct Case {
        const char *name;
        std::vector<int> pieces;
    };
    // The frames take 12, 16 and 14 bytes, 42 in all. The second row leaves the reserved byte
    // missing after a complete length; the last row cuts exactly between header and body, its
    // final piece being 42 - 28 = 14 bytes, the whole third frame.
    const std::vector<Case> cases = {
        {"all in one read", {int(stream.size())}},
        {"length split after two bytes", {2, 2, int(stream.size()) - 4}},
        {"one byte at a time", std::vector<int>(stream.size(), 1)},
        {"header then body", {5, 7, 5, 11, int(stream.size()) - 28}},
    };
    for (const Case &c : cases) {
        QByteArray buffer;
        const auto frames = feed(stream, c.pieces, buffer);
        // ASSERT, because the lines below index three frames and would read past the end of a
        // shorter vector.
        ASSERT_EQ(frames.size(), 3u) << c.name;
        EXPECT_EQ(frames[0], a) << c.name;
        EXPECT_EQ(frames[1], b) << c.name;
        EXPECT_EQ(frames[2], R"({"c":[3]})") << c.name;
        EXPECT_TRUE(buffer.isEmpty()) << c.name;
    }
}

TEST(ControlFrame, KeepsLeftoversAndRefusesOversizedLengths)
{
    // A complete frame is followed by two bytes of the next length. The first take must remove
    // only its own 7 bytes, and the second must leave the two bytes in place, or the stream would
    // lose its framing.
    QByteArray buffer = frameBytes("{}") + QByteArray::fromHex("0500");
    FrameTake take = pravelo::devices::takeFrame(buffer);
    ASSERT_EQ(take.status, FrameTake::Status::Frame);
    EXPECT_EQ(pravelo::devices::takeFrame(buffer).status, FrameTake::Status::NeedMore);
    EXPECT_EQ(buffer, QByteArray::fromHex("0500"));

    // A length of zero is a complete frame with an empty body, not a reason to wait for more
    // bytes.
    QByteArray empty = frameBytes("");
    take = pravelo::devices::takeFrame(empty);
    EXPECT_EQ(take.status, FrameTake::Status::Frame);
    EXPECT_TRUE(take.json.isEmpty());

    // The limit is judged from the header alone: nothing of the body needs to be buffered.
    QByteArray atLimit = QByteArray::fromHex("00000100") + QByteArray(1, 0);
    EXPECT_EQ(pravelo::devices::takeFrame(atLimit).status, FrameTake::Status::NeedMore);
    // Read as little endian, 01 00 01 00 is 65537, one above the largest accepted length of 65536
    // in the case before.
    QByteArray overLimit = QByteArray::fromHex("01000100") + QByteArray(1, 0);
    take = pravelo::devices::takeFrame(overLimit);
    EXPECT_EQ(take.status, FrameTake::Status::TooLong);
    EXPECT_EQ(take.announcedLength, 65537u);
    // The length has to be handled as unsigned: as a signed 32-bit number these bytes are -1 and
    // would slip under the limit, and adding the 5 header bytes in 32 bits would wrap to 4.
    QByteArray huge = QByteArray::fromHex("ffffffff00");
    EXPECT_EQ(pravelo::devices::takeFrame(huge).status, FrameTake::Status::TooLong);
}

TEST(JsonText, WritesCompactText)
{
    EXPECT_EQ(pravelo::devices::toJsonString({}), "{}");
    EXPECT_EQ(pravelo::devices::toJsonString({{"a", 1}, {"b", QJsonObject{{"c", "d e"}}}}), R"({"a":1,"b":{"c":"d e"}})");
}

TEST(JsonText, ReadsIntegersLikeTheCamerasWriteThem)
{
    // Fractions are cut toward zero, strings are read up to the first character that is not part
    // of the number, and values with no number in them give 0. 1e300 is clamped, since converting
    // a double that far out of range to an integer is undefined in C++.
    const std::vector<std::pair<QJsonValue, std::int64_t>> cases = {
        {QJsonValue(32), 32},          {QJsonValue(32.9), 32},         {QJsonValue(-7.5), -7},
        {QJsonValue("32"), 32},        {QJsonValue(" 12abc"), 12},     {QJsonValue("abc"), 0},
        {QJsonValue("-40"), -40},      {QJsonValue(true), 1},          {QJsonValue(), 0},
        {QJsonValue(1e300), INT64_MAX}, {QJsonValue(QJsonObject{}), 0},
    };
    for (const auto &[value, expected] : cases)
        EXPECT_EQ(pravelo::devices::int64Value(value), expected) << QJsonDocument(QJsonArray{value}).toJson().toStdString();
    // Out-of-range values stop at the nearest limit. Keeping just the low 32 bits of 5e9 would
    // yield 705032704, a plausible but wrong number.
    EXPECT_EQ(pravelo::devices::int32Value(QJsonValue(5e9)), INT32_MAX);
    EXPECT_EQ(pravelo::devices::int32Value(QJsonValue("-99999999999")), INT32_MIN);
    EXPECT_TRUE(pravelo::devices::isSuccessAnswer({{"code", 32}}));
    // The code goes through the same lenient reading, so 32 as text counts as success too.
    EXPECT_TRUE(pravelo::devices::isSuccessAnswer({{"code", "32"}}));
    EXPECT_FALSE(pravelo::devices::isSuccessAnswer({{"code", 33}}));
    EXPECT_FALSE(pravelo::devices::isSuccessAnswer({{"state", 32}}));
}

TEST(InstallationId, IsMadeOnceAndKept)
{
    pravelo::test::TestSettings settings;
    const QString first = pravelo::devices::getUuid(settings.store());
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")
                    .match(first)
                    .hasMatch())
        << first.toStdString();
    EXPECT_EQ(settings->stringValue(pravelo::devices::kSavedUuidKey), first);
    EXPECT_EQ(pravelo::devices::getUuid(settings.store()), first);

    pravelo::test::TestSettings fresh;
    // The vector gets its full size up front, so the references held by the threads stay valid and
    // each thread writes to its own element.
    std::vector<QString> ids(6);
    std::vector<std::thread> threads;
    for (auto &id : ids)
        threads.emplace_back([&id, &fresh] { id = pravelo::devices::getUuid(fresh.store()); });
    for (auto &t : threads)
        t.join();
    // Looking up and saving the id must be one step across threads; otherwise two callers could
    // both find nothing stored and return different ids. The set collapses equal ids, so size 1
    // means that all six agree.
    EXPECT_EQ(std::set<QString>(ids.begin(), ids.end()).size(), 1u);
}

TEST(PortTool, TellsBusyPortsFromFreeOnes)
{
    QUdpSocket holder;
    // Port 0 lets the system pick a free port, which avoids a clash with whatever else runs on the
    // machine.
    ASSERT_TRUE(holder.bind(QHostAddress::Any, 0));
    const quint16 busy = holder.localPort();
    EXPECT_FALSE(PortTool::isPortAvailable(busy));
    holder.close();
    EXPECT_TRUE(PortTool::isPortAvailable(busy));
    // Binding to port 0 would succeed, because the system substitutes a free port, so 0 has to be
    // refused explicitly.
    EXPECT_FALSE(PortTool::isPortAvailable(0));
}

TEST(TaskCommand, ReturnsMergedOutput)
{
    // echo without arguments prints a bare newline, which shows that the output is not trimmed.
    EXPECT_EQ(TaskCommand::execCmdWithCmd("/bin/echo", {}), "\n");
    // The error line must appear between the two output lines, in the order written; reading the
    // two streams separately and joining them afterwards would lose that order.
    EXPECT_EQ(TaskCommand::execCmdWithCmd("/bin/sh", {"-c", "echo out; echo err >&2; echo out2"}), "out\nerr\nout2\n");
    // Far more than a pipe holds: the runner drains it while it waits.
    const QString big = TaskCommand::execCmdWithCmd("/bin/sh", {"-c", "head -c 1000000 /dev/zero | tr '\\0' a"});
    EXPECT_EQ(big.size(), 1000000);
    // The bytes ff fe are not valid UTF-8, and the result is then an empty string rather than text
    // with replacement characters.
    EXPECT_EQ(TaskCommand::execCmdWithCmd("/usr/bin/printf", {"\\377\\376"}), "");
    const pravelo::test::LogMark mark;
    EXPECT_EQ(TaskCommand::execCmdWithCmd("/no/such/tool", {}), "");
    EXPECT_TRUE(mark.text().contains("cannot start /no/such/tool"));
}

TEST(NetworkMonitor, MapsPlatformReports)
{
    using R = QNetworkInformation::Reachability;
    using M = QNetworkInformation::TransportMedium;
    using T = NetworkMonitor::ConnectionType;
    struct Case {
        R reachability;
        M medium;
        bool metered;
        bool connected;
        std::optional<T> type;
    };
    // Only Disconnected counts as not connected; Local, Site and even Unknown count as connected.
    // The type is empty when disconnected, and a medium without a value of its own, such as
    // Bluetooth, becomes Other.
    const std::vector<Case> cases = {
        {R::Disconnected, M::Unknown, false, false, std::nullopt},
        {R::Online, M::Ethernet, false, true, T::WiredEthernet},
        {R::Local, M::WiFi, false, true, T::Wifi},
        {R::Site, M::Cellular, true, true, T::Cellular},
        {R::Unknown, M::Bluetooth, false, true, T::Other},
    };
    for (const Case &c : cases) {
        const auto state = NetworkMonitor::stateFrom(c.reachability, c.medium, c.metered);
        EXPECT_EQ(state.isConnected, c.connected);
        EXPECT_EQ(state.isExpensive, c.metered);
        EXPECT_EQ(state.currentConnectionType, c.type);
    }

}

TEST(NetworkMonitor, PostsTheFirstUpdateAfterStart)
{
#if defined(__SANITIZE_THREAD__)
    // The NetworkManager backend runs Qt's D-Bus thread, which ThreadSanitizer cannot see into.
    GTEST_SKIP() << "Qt's D-Bus thread is not instrumented";
#endif
    NetworkMonitor monitor;
    // The spy has to be attached before the start, or an update sent during startMonitoring()
    // would go unnoticed by the count below.
    QSignalSpy notices(&monitor, &NetworkMonitor::networkconnectivityStatusChanged);
    monitor.startMonitoring();
    EXPECT_EQ(notices.count(), 0); // the first update follows the start, never inside it
    // wait() runs the event loop, which lets the deferred update arrive, and returns false if none
    // comes within the limit.
    ASSERT_TRUE(notices.wait(pravelo::test::kWaitLimitMs));
    monitor.stopMonitoring();
}

TEST(ClientIdentity, IsFoundByEnvironmentThenSettingThenTheBuiltInArchive)
{
    pravelo::test::TestSettings settings;
    EXPECT_TRUE(pravelo::devices::ClientIdentity::path(settings.store()).endsWith("/clientkey.p12"));
    EXPECT_TRUE(pravelo::devices::ClientIdentity::load(settings.store()).has_value());
    settings->setValue(pravelo::devices::ClientIdentity::kPathKey, "/from/settings.p12");
    EXPECT_EQ(pravelo::devices::ClientIdentity::path(settings.store()), "/from/settings.p12");
    // The setting is still in place here, so this shows that the environment variable wins over
    // it.
    qputenv(pravelo::devices::ClientIdentity::kPathEnv, "/from/env.p12");
    EXPECT_EQ(pravelo::devices::ClientIdentity::path(settings.store()), "/from/env.p12");
    // The environment belongs to the whole process, so a leftover value would reach later tests as
    // well as the load below, which is meant to use the setting again.
    qunsetenv(pravelo::devices::ClientIdentity::kPathEnv);
    const pravelo::test::LogMark mark;
    // A configured path that can't be opened gives no identity at all; there is no fallback to the
    // built-in archive that loaded earlier.
    EXPECT_FALSE(pravelo::devices::ClientIdentity::load(settings.store()).has_value());
    EXPECT_TRUE(mark.text().contains("cannot open the client identity /from/settings.p12"));
}

TEST(CertificatePins, KeepsOnePinPerCameraId)
{
    pravelo::test::TestSettings settings;
    pravelo::devices::CertificatePins pins(settings.store());
    const auto camera = QSslCertificate::fromPath(pravelo::test::devCertPath("camera.pem"));
    const auto other = QSslCertificate::fromPath(pravelo::test::devCertPath("camera-other.pem"));
    // fromPath() returns an empty list when nothing can be read, so the sizes are asserted before
    // element 0 is used.
    ASSERT_EQ(camera.size(), 1);
    ASSERT_EQ(other.size(), 1);
    using V = pravelo::devices::CertificatePins::Verdict;
    // The first check of an unknown id also stores the pin, which is why the identical call that
    // follows reports Match.
    EXPECT_EQ(pins.check("cam/1", camera[0]).verdict, V::FirstUse);
    EXPECT_EQ(pins.check("cam/1", camera[0]).verdict, V::Match);
    const auto mismatch = pins.check("cam/1", other[0]);
    EXPECT_EQ(mismatch.verdict, V::Mismatch);
    EXPECT_EQ(mismatch.pinned, pravelo::devices::CertificatePins::fingerprint(camera[0]));
    // A null certificate is judged against the stored pin like any other and does not pass.
    EXPECT_EQ(pins.check("cam/1", QSslCertificate()).verdict, V::Mismatch);
    // An id with a separator stays one entry of its own.
    EXPECT_EQ(pravelo::devices::CertificatePins::keyFor("cam/1"), "CameraCertificatePins/cam%2F1");
    // QSettings treats a slash in a key as a group separator, hence the %2F. The id cam has no pin
    // yet, even though cam/1 does, so it reports FirstUse.
    EXPECT_EQ(pins.check("cam", other[0]).verdict, V::FirstUse);
    pins.forget("cam/1");
    // Once the pin is forgotten, the certificate that was a mismatch before is accepted as a first
    // use.
    EXPECT_EQ(pins.check("cam/1", other[0]).verdict, V::FirstUse);
}
