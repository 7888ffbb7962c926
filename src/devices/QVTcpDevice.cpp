/*
 * Drives a camera's control session as a chain of callbacks rather than a state variable: each
 * start-up step sends a command and leaves the next step in cbFuncs under the name of the expected
 * reply. Outgoing commands pass through sendMessage(), which builds the envelope on the session's
 * thread; incoming objects pass through onMessage(), which picks the payload and looks up the
 * callback. Every ending, asked for or not, arrives in onDisconnected(). Two counters guard the
 * session: noHeartTimes_ measures the camera's silence, connection_ exposes password reads begun
 * on an earlier connection.
 */
#include "devices/QVTcpDevice.h"

#include "devices/CertificatePins.h"
#include "devices/ControlFrame.h"
#include "devices/InstallationId.h"
#include "devices/JsonText.h"
#include "platform/Log.h"
#include "platform/StdText.h"
#include "devices/PortTool.h"
#include "platform/SecretStore.h"
#include "devices/StreamAddress.h"
#include "platform/UserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QThread>

namespace pravelo::devices {

using namespace pravelo::platform;

namespace {

using platform::text;

// The key a command's callback waits under. onMessage() looks up the head's "msg" as received, so
// this must match the camera's reply name exactly, case included.
QString replyName(const QString &commandName) { return commandName + QLatin1String(QVSocketMessage::kReplySuffix); }

// Runs in the constructor's initializer list, so the settings store must already be in the options
// by then. The assertion checks this in debug builds only.
pravelo::platform::UserDefaults &defaultsOf(const QVTcpDevice::Options &options)
{
    Q_ASSERT_X(options.defaults, "QVTcpDevice", "a session needs the studio's settings store");
    return *options.defaults;
}

} // namespace

QVTcpDevice::QVTcpDevice(const QString &host, quint16 port, const QString &ssid, const QString &deviceId,
                         QObject *parent)
    : QVTcpDevice(host, port, ssid, deviceId, Options{}, parent)
{
}

// options_ is declared before fromId_ and tcpClient in the class, so it is filled before their
// initializers read it; moving it further down the class would break both. The client is a child
// object and is deleted with the session.
QVTcpDevice::QVTcpDevice(const QString &host, quint16 port, const QString &ssid, const QString &deviceId,
                         Options options, QObject *parent)
    : QObject(parent), options_(std::move(options)), fromId_(getUuid(defaultsOf(options_))),
      tcpClient(new QVTcpClient(defaultsOf(options_), this)), port_(port), host_(host), serial_(deviceId),
      ssid_(ssid)
{
    // From here on options_.ports is never null, which generateUrl() and the destructor rely on. A
    // ledger made here knows of no other session's ports.
    if (!options_.ports)
        options_.ports = std::make_shared<StreamPortLedger>();
    // The other methods use only secrets_. A store handed in is borrowed and has to outlive the
    // session's use of it; ownSecrets_ merely keeps a private one alive.
    if (options_.secrets) {
        secrets_ = options_.secrets;
    } else {
        ownSecrets_ = std::make_unique<pravelo::platform::SecretStore>();
        secrets_ = ownSecrets_.get();
    }
    // Id, time-outs and signal connections are all set before connectToHost() below, so that the
    // first connection already runs with them and none of its reports is missed.
    tcpClient->setCameraId(serial_);
    tcpClient->setTimeouts(options_.connectTimeout, options_.answerTimeout);
    timer_.setInterval(options_.heartbeatInterval);
    connect(&timer_, &QTimer::timeout, this, &QVTcpDevice::heartbeat);
    connect(tcpClient, &QVTcpClient::tcpClientDidSecure, this, &QVTcpDevice::onSecured);
    connect(tcpClient, &QVTcpClient::tcpClientDidReadData, this, &QVTcpDevice::onMessage);
    connect(tcpClient, &QVTcpClient::tcpClientDidDisconnect, this, &QVTcpDevice::onDisconnected);
    connectToHost(host_, port_);
}

QVTcpDevice::~QVTcpDevice()
{
    // Claims are recorded under this object's address, and a shared ledger can outlive the
    // session, so they must be given back here or the ports would stay taken.
    options_.ports->release(this);
    PV_LOG_DEBUG("TCP Device {} dealloc", "QVTcpDevice");
}

// The name is known only once onIdentity() has stored it, so a key built earlier from deviceName()
// would have nothing before the hyphen.
QString QVTcpDevice::accessPasswordKey(const QString &deviceName)
{
    return QStringLiteral("%1-access_pwd").arg(deviceName);
}

QString QVTcpDevice::timezoneText(const QDateTime &moment)
{
    const int offset = moment.offsetFromUtc();
    if (offset == 0)
        return QStringLiteral("GMT");
    // The sign is split off first so that the division and remainder work on a positive number. An
    // offset of -12600 seconds gives magnitude 12600, 3 hours and 1800 / 60 = 30 minutes, hence
    // "GMT-03:30".
    const int magnitude = offset < 0 ? -offset : offset;
    return QStringLiteral("GMT%1%2:%3")
        .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(magnitude / 3600, 2, 10, QLatin1Char('0'))
        .arg((magnitude % 3600) / 60, 2, 10, QLatin1Char('0'));
}

// Posted work is dropped by Qt if the session is destroyed first. Work from the session's own
// thread runs at once and can therefore overtake work another thread has already posted.
void QVTcpDevice::onOwnerThread(std::function<void()> work)
{
    if (QThread::currentThread() == thread())
        work();
    else
        QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

// --- connection --------------------------------------------------------------------------------

void QVTcpDevice::connectToHost(const QString &host, quint16 port)
{
    // Every connection judges the camera's silence afresh.
    noHeartTimes_ = 0;
    // settlePassword() remembers this number and ignores a stored password that arrives after it
    // has moved on.
    ++connection_;
    // A refusal because a connection is already active is not reported here. The report for an
    // empty host is queued, so whoever is constructing the session can still connect to its
    // signals first.
    if (!tcpClient->connectToHost(host, port) && host.isEmpty()) {
        // No camera address at all: the connection cannot be made, and the owner hears so the
        // way it hears of any failed connect.
        QMetaObject::invokeMethod(
            this, [this] { onDisconnected(QVTcpError{QVTcpError::Kind::Socket, QStringLiteral("no camera address")}); },
            Qt::QueuedConnection);
    }
}

void QVTcpDevice::reconnect()
{
    // The client refuses to connect while a connection is active, so the old one must be closed
    // first. The new one goes to the host and port given at construction, even if connectToHost()
    // was last called with others; with an empty host or port 0 this only disconnects.
    disconnect();
    if (!host_.isEmpty() && port_ != 0)
        connectToHost(host_, port_);
}

void QVTcpDevice::disconnect() { tcpClient->disConnect(); }

void QVTcpDevice::onDisconnected(const std::optional<QVTcpError> &error)
{
    // The timer stops before the signals go out, so a slot that starts a new connection does not
    // inherit the old ticks. Slots of the failure signal must not delete the session directly,
    // because a second signal is emitted after it.
    stopTimer();
    if (error)
        emit tcpDeviceBackConnectedFailure(this, *error);
    emit tcpDeviceDisconnected(this);
}

// --- sending -----------------------------------------------------------------------------------

void QVTcpDevice::sendMessage(unsigned type, QVMsgCode code, const QJsonObject &value)
{
    // The arguments are captured by value because the work may run after the caller has returned.
    onOwnerThread([this, type, code, value] {
        QJsonObject head = value;
        const std::optional<QString> name = QVSocketMessage::getMessageWithCode(code);
        // The envelope's keys go into the same object as the caller's values and replace any of
        // the same name. Type 0 means no "type" key is added, as for the identity and password
        // commands.
        if (type != 0)
            head.insert(QStringLiteral("type"), static_cast<qint64>(type));
        head.insert(QStringLiteral("msgValue"), static_cast<qint64>(code));
        if (name)
            head.insert(QStringLiteral("msg"), *name);
        head.insert(QStringLiteral("fromId"), fromId_);
        // Converted before measuring, because the limit counts UTF-8 bytes and a non-ASCII
        // character takes more than one.
        const QByteArray json = toJsonString(QJsonObject{{QStringLiteral("head"), head}}).toUtf8();
        if (json.size() > kMaxOutgoingJsonBytes) {
            // The cameras read a frame into 1024 bytes; a longer one would be cut there.
            PV_LOG_ERROR("sendMessage: command {} is {} bytes of JSON, more than a frame holds ({}); not sent", code,
                         json.size(), kMaxOutgoingJsonBytes);
            return;
        }
        tcpClient->send(encodeFrame(json));
    });
}

void QVTcpDevice::sendMessage(unsigned type, QVMsgCode code, const QJsonObject &value, CallBack callBack)
{
    // Registering and sending share one piece of work, so the callback is in place before the
    // reply can come. There is one slot per command name: repeating a command before its reply
    // arrives replaces the first callback. If the frame proves too long, the callback stays
    // registered without a reply to run it.
    onOwnerThread([this, type, code, value, callBack = std::move(callBack)]() mutable {
        // Without a name there is no reply name to wait under; the lookup has logged it.
        if (const auto name = QVSocketMessage::getMessageWithCode(code))
            cbFuncs[replyName(*name)] = std::move(callBack);
        sendMessage(type, code, value);
    });
}

void QVTcpDevice::sendCameraMessage(QVMsgCode code, const QJsonObject &value, CallBack callBack)
{
    sendMessage(kCameraMessageType, code, value, std::move(callBack));
}

void QVTcpDevice::setCallBack(CallBack callBack, const QString &key)
{
    // An empty callback switches a name off, since onMessage() skips empty entries.
    onOwnerThread([this, key, callBack = std::move(callBack)]() mutable { cbFuncs[key] = std::move(callBack); });
}

// --- receiving ---------------------------------------------------------------------------------

void QVTcpDevice::onMessage(const QJsonObject &message)
{
    const QJsonObject head = message.value(QLatin1String("head")).toObject();
    // A file list may come beside the head, as a list or as the JSON text of one.
    const QJsonValue files = message.value(QLatin1String("files"));
    // An empty array does not count as a list, so the body is used instead. With neither a list
    // nor a non-empty body, the callback receives the head, which is how a reply carrying its
    // values there still reaches its reader.
    const bool listed = (files.isArray() && !files.toArray().isEmpty()) || files.isString();
    QJsonObject payload = listed ? QJsonObject{{QStringLiteral("files"), files}}
                                 : message.value(QLatin1String("body")).toObject();
    if (payload.isEmpty())
        payload = head;

    const QJsonValue msg = head.value(QLatin1String("msg"));
    if (!msg.isString())
        return;
    const QString name = msg.toString();
    // Of the incoming messages only this one resets the count; other replies do not prove the
    // heartbeat is answered.
    if (name == QLatin1String("heartbeat_resp"))
        noHeartTimes_ = 0;
    // Entries are not erased after use, so a notice callback serves every later notice of that
    // name.
    const auto it = cbFuncs.find(name);
    if (it == cbFuncs.end() || !it->second)
        return;
    // A copy: the callback may register a new one under the same name while it runs.
    const CallBack callBack = it->second;
    callBack(payload);
}

// --- start-up ----------------------------------------------------------------------------------

void QVTcpDevice::onSecured()
{
    verifyDevice([this](const QJsonObject &answer) { onVerified(answer); });
}

void QVTcpDevice::verifyDevice(CallBack callBack)
{
    const QJsonObject value{
        {QStringLiteral("tag"), QString::fromLatin1(kVerifyTag)},
        {QStringLiteral("os"), QString::fromLatin1(kVerifyOs)},
        {QStringLiteral("timezone"), timezoneText(QDateTime::currentDateTime())},
    };
    sendMessage(kSessionMessageType, 11002, value, std::move(callBack));
}

void QVTcpDevice::onVerified(const QJsonObject &answer)
{
    // Returning here keeps the heartbeat from starting on a refused session. The abort comes back
    // through onDisconnected() as a failure followed by the disconnect.
    if (!isSuccessAnswer(answer)) {
        // A camera refuses the session while another computer uses it; waiting changes nothing.
        const QJsonValue code = answer.value(QLatin1String("code"));
        tcpClient->abortWith(QVTcpError::Kind::Busy,
                             QStringLiteral("the camera refused the session (check_device answered code %1)")
                                 .arg(code.isUndefined() ? QStringLiteral("none") : QString::number(code.toInteger())));
        return;
    }
    // QTimer first fires after a full interval, so the first tick is made by hand. It counts as
    // well: with the default 5000 ms and no answer at all, the count goes from 1 now to 6 after 25
    // seconds, and the connection is closed.
    heartbeat();
    startTimer();
    const QJsonValue reported = answer.value(QLatin1String("client_ip_address"));
    // A bad address does not stop the start-up. The stream addresses simply keep their former
    // values, which are empty on a first connection.
    if (const auto address = addressLiteral(reported)) {
        generateUrl(*address);
    } else {
        PV_LOG_ERROR("QVTcpDevice: the camera reported {} as this computer's address, which is not an IP address; "
                     "no stream address",
                     // JSON-escaped and cut short: the text comes from the camera.
                     QJsonDocument(QJsonArray{reported}).toJson(QJsonDocument::Compact).left(80).toStdString());
    }
    getDeviceInfo([this](const QJsonObject &identity) { onIdentity(identity); });
}

void QVTcpDevice::getDeviceInfo(CallBack callBack) { sendMessage(0, 11003, {}, std::move(callBack)); }

void QVTcpDevice::onIdentity(const QJsonObject &answer)
{
    // Must be stored before settlePassword(), which builds the secret's key from it.
    deviceName_ = answer.value(QLatin1String("deviceName")).toString();
    if (int32Value(answer.value(QLatin1String("needPassword"))) != 0)
        settlePassword();
    else
        sendConnectedNotice();
}

void QVTcpDevice::settlePassword()
{
    const QString key = accessPasswordKey(deviceName_);
    QPointer<QVTcpDevice> self(this);
    const std::uint64_t connection = connection_;
    // The answer may come after the session is gone or has reconnected, hence the guarded pointer
    // and the number. If the read began on connection 3 and connection 4 is now open,
    // isConnected() alone would let the old answer through.
    secrets_->read(key, [self, connection](const pravelo::platform::SecretResult &stored) {
        if (!self || self->connection_ != connection || !self->isConnected())
            return; // the connection this answer was for is gone
        if (stored.status != pravelo::platform::SecretStatus::Ok) {
            // Having no stored password is an ordinary case and is not logged; any other failure
            // is. Both lead to asking the user.
            if (stored.status != pravelo::platform::SecretStatus::NotFound)
                PV_LOG_WARN("QVTcpDevice: the access password of {} cannot be read; the user is asked for it",
                            text(self->deviceName_));
            emit self->tcpDeviceConnectBeforeCheck(self);
            return;
        }
        self->checkPassword(stored.value, [self](const QJsonObject &answer) {
            if (!self)
                return;
            if (isSuccessAnswer(answer))
                self->sendConnectedNotice();
            else
                emit self->tcpDeviceConnectBeforeCheck(self);
        });
    });
}

void QVTcpDevice::refusePassword()
{
    onOwnerThread([this] {
        tcpClient->abortWith(QVTcpError::Kind::PasswordRefused,
                             QStringLiteral("the camera asks for an access password and none this computer has is right"));
    });
}

// The choice of id must stay the same as the client's own fallback to the host, or the old pin
// would be left in place.
void QVTcpDevice::forgetCertificate()
{
    // The id the connection pins under: the camera's id, or its address when it has none.
    CertificatePins(defaultsOf(options_)).forget(serial_.isEmpty() ? host_ : serial_);
}

// Emits nothing by itself: the callback decides what an accepted password leads to. Whoever checks
// a typed password has to call sendConnectedNotice() on success, as settlePassword() does.
void QVTcpDevice::checkPassword(const QString &password, CallBack callback)
{
    sendMessage(0, 11019, QJsonObject{{QStringLiteral("password"), password}}, std::move(callback));
}

void QVTcpDevice::sendConnectedNotice() { emit tcpDeviceConnected(this); }

// --- heartbeat ---------------------------------------------------------------------------------

void QVTcpDevice::heartbeat()
{
    // Counts first and compares afterwards, so five unanswered ticks are tolerated and the sixth
    // closes. This close is an asked-for one, so the owner gets tcpDeviceDisconnected without a
    // failure signal.
    if (++noHeartTimes_ >= kMissedHeartbeatsBeforeClose) {
        disconnect();
        noHeartTimes_ = 0;
    }
    sendMessage(kSessionMessageType, 11010);
}

void QVTcpDevice::startTimer() { timer_.start(); }

void QVTcpDevice::stopTimer() { timer_.stop(); }

// --- stream commands and addresses -------------------------------------------------------------

void QVTcpDevice::generateUrl(const QString &appLocalhost)
{
    appLocalhost_ = appLocalhost;
    const PortCheck isFree = options_.portIsFree ? PortCheck(options_.portIsFree)
                                                     : PortCheck(&PortTool::isPortAvailable);
    // Ports handed to another live session are skipped: its stream may not have bound its port yet.
    const StreamUrls urls = options_.ports->claimUrls(this, host_, appLocalhost, isFree);
    pullRistUrl_ = urls.pullRistUrl;
    pushRistUrl_ = urls.pushRistUrl;
}

void QVTcpDevice::latency(int level, CallBack callBack)
{
    sendMessage(kSessionMessageType, 12011, QJsonObject{{QStringLiteral("level"), level}}, std::move(callBack));
}

void QVTcpDevice::resolution(unsigned height, unsigned protocalType, const QString &url, CallBack callBack)
{
    // Protocol 0 needs no address. On either early return below, nothing is sent and the callback
    // is neither registered nor run.
    QJsonObject value{{QStringLiteral("protocol"), static_cast<qint64>(protocalType)}};
    if (protocalType != 0) {
        if (url.isEmpty()) {
            PV_LOG_ERROR("resolution: no receiving address for the camera's stream; nothing sent");
            return;
        }
        // Without the "@" the camera reads the address as the endpoint it sends to.
        value.insert(QStringLiteral("ristUrl"), QString(url).remove(QLatin1Char('@')));
    }
    // A height of 720 looks up "720p". The lookup runs on the caller's thread, before
    // sendMessage() moves to the session's.
    const QString key = QStringLiteral("%1p").arg(height);
    const std::optional<QJsonObject> preset =
        options_.streamPreset ? options_.streamPreset(key) : std::optional<QJsonObject>();
    if (!preset) {
        PV_LOG_ERROR("Not Support resolution {}", text(key));
        return;
    }
    // Inserted last, so a preset key named "protocol" or "ristUrl" would replace the value set
    // above.
    for (auto it = preset->begin(); it != preset->end(); ++it)
        value.insert(it.key(), it.value());
    sendMessage(kSessionMessageType, 12002, value, std::move(callBack));
}

void QVTcpDevice::getMuteState(CallBack callBack) { sendMessage(kSessionMessageType, 2034, {}, std::move(callBack)); }

void QVTcpDevice::setMuteState(bool mute, CallBack callback)
{
    // The state travels as the number 1 or 0, not as a JSON boolean.
    sendMessage(kSessionMessageType, 2035, QJsonObject{{QStringLiteral("state"), mute ? 1 : 0}}, std::move(callback));
}

// Registered under the bare notice name, without the reply suffix, because the camera sends it
// unasked. No command goes out.
void QVTcpDevice::shutdownNotice(CallBack callBack)
{
    setCallBack(std::move(callBack), QString::fromLatin1(kShutdownNotice));
}

void QVTcpDevice::statusChangedNotice(CallBack callBack)
{
    setCallBack(std::move(callBack), QString::fromLatin1(kStatusChangedNotice));
}

} // namespace pravelo::devices
