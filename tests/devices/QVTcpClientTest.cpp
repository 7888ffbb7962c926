// The TLS control connection against tools/camera-sim: the handshake with the client identity,
// frames split across reads and merged in one read, bad frames, the frame-size bound, certificate
// pinning, and how every kind of end is reported.

#include "devices/CertificatePins.h"
#include "devices/ClientIdentity.h"
#include "devices/QVTcpClient.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTcpServer>

#include <thread>

using namespace pravelo::devices;

using namespace std::chrono_literals;
using pravelo::test::kWaitLimitMs;

namespace {

// Drives a QVTcpClient against a simulated camera and judges it by its signals, its log lines and
// what the camera received. SetUp() gives each test a fresh camera, client and settings;
// connectAndSecure() then brings the pair to the point where frames can flow either way. Results
// arrive through the event loop, so a test puts its spy in place first, triggers the action, and
// waits before it reads the spy. The settings hold both the client identity and the remembered
// certificates, which is how a test steers what the next connection offers or accepts.
QByteArray frameOf(const QByteArray &json, char reserved = 0) { return pravelo::camsim::frameOf(json, reserved); }

// The message is the first argument of the signal. The index must be below the spy's count, so
// callers wait for the signal first.
QJsonObject messageAt(const QSignalSpy &spy, int i) { return spy.at(i).at(0).value<QJsonObject>(); }

// An empty result means an end that was asked for; a filled one carries the cause. Tests check
// has_value() before they look at the kind.
std::optional<QVTcpError> errorAt(const QSignalSpy &spy, int i)
{
    return spy.at(i).at(0).value<std::optional<QVTcpError>>();
}

class QVTcpClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        camera = pravelo::test::startCamera();
        client = std::make_unique<QVTcpClient>(settings.store());
        // The certificate is remembered under this id, so it is set before the first connect.
        client->setCameraId(QStringLiteral("cam-client-test"));
    }

    // Connects and waits until both sides are ready; it also serves to reconnect the same client
    // after an end. A failed ASSERT leaves only this helper, not the test that called it.
    void connectAndSecure()
    {
        QSignalSpy secured(client.get(), &QVTcpClient::tcpClientDidSecure);
        ASSERT_TRUE(client->connectToHost(pravelo::test::cameraAddress(), camera->port()));
        ASSERT_TRUE(secured.wait(kWaitLimitMs));
        // The client can finish its handshake before the camera has registered it, and a frame
        // sent by the camera in that gap would have no receiver.
        ASSERT_TRUE(QTest::qWaitFor([&] { return camera->hasClient(); }, kWaitLimitMs));
    }

    // Declared first and so destroyed last: the client is built on this store and must not outlive
    // it.
    pravelo::test::TestSettings settings;
    std::unique_ptr<pravelo::camsim::ControlServer> camera;
    std::unique_ptr<QVTcpClient> client;
};

} // namespace

TEST_F(QVTcpClientTest, DeliversFramesSplitAcrossReadsAndMergedInOneRead)
{
    connectAndSecure();
    QSignalSpy messages(client.get(), &QVTcpClient::tcpClientDidReadData);

    // The frame is a four-byte length, one reserved byte, then 22 bytes of JSON, 27 in all. The
    // cuts fall at 2, 7 and 16: inside the length, two bytes into the JSON, and in the middle of
    // the text. The reserved byte is 0x7f here and 0xff below to show that its value does not
    // matter.
    const QByteArray first = frameOf(R"({"head":{"msg":"one"}})", '\x7f');
    // The length itself is cut after two bytes; each piece travels in its own TLS record.
    camera->sendInPieces({first.left(2), first.mid(2, 5), first.mid(7, 9), first.mid(16)}, 40ms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return messages.count() == 1; }, kWaitLimitMs));
    EXPECT_EQ(messageAt(messages, 0), QJsonDocument::fromJson(R"({"head":{"msg":"one"}})").object());

    // Three frames in one write: the client has to keep taking frames out of its buffer until none
    // is complete, or the last ones would wait for a read that never comes.
    camera->sendRaw(frameOf(R"({"head":{"msg":"two"}})") + frameOf(R"({"head":{"msg":"three"}})", '\xff') +
                    frameOf(R"({"head":{"msg":"four"},"body":{"n":4}})"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return messages.count() == 4; }, kWaitLimitMs));
    EXPECT_EQ(messageAt(messages, 1)["head"].toObject()["msg"], "two");
    EXPECT_EQ(messageAt(messages, 2)["head"].toObject()["msg"], "three");
    EXPECT_EQ(messageAt(messages, 3)["body"].toObject()["n"], 4);
    EXPECT_TRUE(client->isConnected());
}

TEST_F(QVTcpClientTest, LogsUnparsableFramesAndSkipsNonObjectsWithoutClosing)
{
    connectAndSecure();
    QSignalSpy messages(client.get(), &QVTcpClient::tcpClientDidReadData);
    QSignalSpy ends(client.get(), &QVTcpClient::tcpClientDidDisconnect);
    const pravelo::test::LogMark mark;
    // The valid frame at the end shows that each bad one was removed by its own length, leaving
    // the reader at the start of the next.
    camera->sendRaw(frameOf("") + frameOf("[1,2]") + frameOf("42") + frameOf("{broken") +
                    frameOf(R"({"head":{"msg":"after"}})"));
    ASSERT_TRUE(messages.wait(kWaitLimitMs));
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messageAt(messages, 0)["head"].toObject()["msg"], "after");
    // Three lines for five frames: the empty text, the bare number and the broken object fail to
    // parse. The array parses but is no object, so it is dropped without this line.
    EXPECT_EQ(mark.text().count("tcp read data to json error: "), 3) << mark.text().toStdString();
    EXPECT_EQ(ends.count(), 0);
    EXPECT_TRUE(client->isConnected());
}

TEST_F(QVTcpClientTest, ClosesOnAFrameLongerThan64KiB)
{
    connectAndSecure();
    QSignalSpy messages(client.get(), &QVTcpClient::tcpClientDidReadData);
    QSignalSpy ends(client.get(), &QVTcpClient::tcpClientDidDisconnect);
    const pravelo::test::LogMark mark;
    // A frame of exactly the limit still passes.
    const QByteArray atLimit = R"({"head":{"msg":"big"},"pad":")" + QByteArray(65536 - 31, 'x') + R"("})";
    // The text around the padding takes 29 bytes before it and 2 after, hence the 31 subtracted
    // above. This check catches an edit of the text that forgets the number.
    ASSERT_EQ(atLimit.size(), 65536);
    camera->sendRaw(frameOf(atLimit));
    ASSERT_TRUE(messages.wait(kWaitLimitMs));

    // The length 01 00 01 00 is little-endian for 65537, one over the limit, and the fifth byte is
    // the reserved one. Only 1000 bytes follow, so the client must refuse on the announced length
    // alone; if it waited for the whole frame, no end would come.
    camera->sendRaw(QByteArray::fromHex("0100010000") + QByteArray(1000, 'x'));
    ASSERT_TRUE(ends.wait(kWaitLimitMs));
    const auto error = errorAt(ends, 0);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind, QVTcpError::Kind::FrameTooLong);
    EXPECT_TRUE(mark.text().contains("announced a frame of 65537 bytes")) << mark.text().toStdString();
    EXPECT_FALSE(client->isConnected());
}

TEST_F(QVTcpClientTest, AskedDisconnectHasNoErrorAndLaterSendsAreDropped)
{
    connectAndSecure();
    QSignalSpy ends(client.get(), &QVTcpClient::tcpClientDidDisconnect);
    QSignalSpy messages(client.get(), &QVTcpClient::tcpClientDidReadData);
    camera->sendRaw(QByteArray::fromHex("2000")); // an incomplete frame stays buffered...
    // Gives the two bytes time to arrive, so that there is something in the buffer when the
    // connection closes.
    QTest::qWait(50);
    client->disConnect();
    EXPECT_EQ(ends.count(), 0); // reported from the event loop, not inside the call
    ASSERT_TRUE(ends.wait(kWaitLimitMs));
    EXPECT_FALSE(errorAt(ends, 0).has_value());
    EXPECT_TRUE(pravelo::test::logText().contains("DidDisconnect: none"));

    client->send(pravelo::camsim::frameOf(QJsonObject{{"head", QJsonObject{{"msg", "lost"}}}}));
    // The wait is expected to run out: the camera must see nothing for the full 200 ms.
    EXPECT_FALSE(QTest::qWaitFor([&] { return !camera->received().isEmpty(); }, 200));

    // ...and is gone after the next connect.
    connectAndSecure();
    // Were the two old bytes still buffered, they would be read as the start of this frame's
    // length and the message would not come out.
    camera->sendRaw(frameOf(R"({"head":{"msg":"fresh"}})"));
    ASSERT_TRUE(messages.wait(kWaitLimitMs));
    EXPECT_EQ(messageAt(messages, 0)["head"].toObject()["msg"], "fresh");
    EXPECT_FALSE(client->connectToHost(pravelo::test::cameraAddress(), camera->port())); // already open
}

TEST_F(QVTcpClientTest, SendFromAnotherThreadReachesTheCamera)
{
    connectAndSecure();
    std::thread sender([this] { client->send(pravelo::camsim::frameOf(QJsonObject{{"head", QJsonObject{{"msg", "x"}}}})); });
    // The sending thread has ended before the event loop runs again, so delivery must not depend
    // on that thread still being alive.
    sender.join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return camera->received().size() == 1; }, kWaitLimitMs));
    EXPECT_TRUE(camera->violations().isEmpty());
}

TEST_F(QVTcpClientTest, PinsTheCamerasCertificateOnFirstUseAndRefusesAnother)
{
    connectAndSecure();
    // Read after the first secured connection, which is when the certificate is stored. The
    // refusal below must leave this value untouched.
    const QString pinned = settings->stringValue(pravelo::devices::CertificatePins::keyFor("cam-client-test"));
    EXPECT_EQ(pinned.size(), 64);
    QSignalSpy ends(client.get(), &QVTcpClient::tcpClientDidDisconnect);
    client->disConnect();
    ASSERT_TRUE(ends.wait(kWaitLimitMs));

    // The same camera shows its known certificate: accepted.
    connectAndSecure();
    client->disConnect();
    ASSERT_TRUE(ends.wait(kWaitLimitMs));

    // Now another certificate under the same camera id.
    ASSERT_TRUE(camera->setServerCertificate(pravelo::test::devCertPath("camera-other.pem"),
                                             pravelo::test::devCertPath("camera-other.key")));
    QSignalSpy secured(client.get(), &QVTcpClient::tcpClientDidSecure);
    const pravelo::test::LogMark mark;
    ASSERT_TRUE(client->connectToHost(pravelo::test::cameraAddress(), camera->port()));
    ASSERT_TRUE(ends.wait(kWaitLimitMs));
    // The spy has run since the first connection: ends 0 and 1 are the two asked disconnects, 2 is
    // the refusal.
    const auto error = errorAt(ends, 2);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind, QVTcpError::Kind::CertificateMismatch);
    EXPECT_TRUE(error->description.contains(pinned));
    EXPECT_EQ(secured.count(), 0);
    EXPECT_TRUE(mark.text().contains("refusing the connection: camera cam-client-test shows certificate"))
        << mark.text().toStdString();
    EXPECT_EQ(settings->stringValue(pravelo::devices::CertificatePins::keyFor("cam-client-test")), pinned);
    EXPECT_TRUE(camera->received().isEmpty());

    // Another camera id with that certificate is a first use of its own.
    client->setCameraId("cam-client-test-2");
    connectAndSecure();
}

TEST_F(QVTcpClientTest, ReportsFailedConnectsAsErrors)
{
    // Listening on port 0 lets the system pick a free port; closing the server then leaves a
    // number where a connect is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    QSignalSpy ends(client.get(), &QVTcpClient::tcpClientDidDisconnect);
    // True only says that the attempt began. The refusal comes later through the signal, unlike
    // the empty host below, which fails in the call and sends no signal.
    ASSERT_TRUE(client->connectToHost("127.0.0.1", port));
    ASSERT_TRUE(ends.wait(kWaitLimitMs));
    ASSERT_TRUE(errorAt(ends, 0).has_value());
    // Nothing listens there: the cause is named, and the log says so too.
    EXPECT_EQ(errorAt(ends, 0)->kind, QVTcpError::Kind::NothingListening);
    EXPECT_EQ(errorAt(ends, 0)->description, QStringLiteral("Connection refused"));
    EXPECT_TRUE(pravelo::test::logText().contains("DidDisconnect: nothing listening: Connection refused"));

    const pravelo::test::LogMark mark;
    EXPECT_FALSE(client->connectToHost("", 1234));
    EXPECT_TRUE(mark.text().contains("Connect error "));
    EXPECT_FALSE(ends.wait(200));
}

TEST_F(QVTcpClientTest, OffersOnlyAWorkingIdentityAndNeverLogsItsPassphrase)
{
    // A wrong passphrase: no identity, the connection ends with that reason.
    settings->setValue(pravelo::devices::ClientIdentity::kPassphraseKey, "not-the-passphrase-7731");
    QSignalSpy ends(client.get(), &QVTcpClient::tcpClientDidDisconnect);
    const pravelo::test::LogMark mark;
    ASSERT_TRUE(client->connectToHost(pravelo::test::cameraAddress(), camera->port()));
    ASSERT_TRUE(ends.wait(kWaitLimitMs));
    ASSERT_TRUE(errorAt(ends, 0).has_value());
    EXPECT_EQ(errorAt(ends, 0)->kind, QVTcpError::Kind::NoClientIdentity);
    EXPECT_TRUE(mark.text().contains("does not import"));
    EXPECT_FALSE(mark.text().contains("not-the-passphrase-7731"));
    EXPECT_FALSE(pravelo::test::logText().contains("harbor"));

    // An identity the camera's authority did not issue: the camera refuses the handshake.
    settings->remove(pravelo::devices::ClientIdentity::kPassphraseKey);
    settings->setValue(pravelo::devices::ClientIdentity::kPathKey, pravelo::test::devCertPath("stranger.p12"));
    QSignalSpy refused(camera.get(), &pravelo::camsim::ControlServer::handshakeFailed);
    ASSERT_TRUE(client->connectToHost(pravelo::test::cameraAddress(), camera->port()));
    ASSERT_TRUE(ends.wait(kWaitLimitMs));
    ASSERT_TRUE(errorAt(ends, 1).has_value());
    EXPECT_EQ(errorAt(ends, 1)->kind, QVTcpError::Kind::Tls);
    // The camera may have refused while the test waited for the client's end, and wait() notices
    // only new signals, so the count is looked at first.
    EXPECT_TRUE(refused.count() > 0 || refused.wait(kWaitLimitMs));
    EXPECT_EQ(camera->connections(), 0);
}
