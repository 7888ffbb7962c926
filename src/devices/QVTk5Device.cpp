/*
 * Turns method calls into HID reports for the camera, and incoming reports into fields, `changed`
 * signals and callbacks. Requests go out through sendRequest, or through a timed queue for the
 * join record, with the callback registered before the first byte is written. Replies enter at
 * handleData, which either acts on a single report at once or collects chunks until handleMessage
 * can hand a whole record to a parser. Parsers store their fields before the matching callback
 * runs, so a callback can read the new state. A Wi-Fi scan is the exception: its entries only fill
 * the list, and a timer ends it.
 */
#include "devices/QVTk5Device.h"

#include "devices/Tk5Report.h"
#include "platform/Log.h"

#include <QStringDecoder>
#include <QTimer>

#include <algorithm>

namespace pravelo::devices {

namespace {

// First half of the callback key. It keeps equal command bytes apart: 0x10 sets metering under
// kTypeCamera but the frequency under kTypeImage.
enum : std::uint8_t {
    kTypeMic = 0x02,
    kTypeImage = 0x06,
    kTypeCamera = 0x0B,
};

// Commands of kTypeCamera. Info, join, Wi-Fi entry and network replies are reassembled from
// chunks; the others are handled from one report.
enum : std::uint8_t {
    kCmdInfo = 0x01,
    kCmdJoin = 0x06,
    kCmdWifiEntry = 0x07,
    kCmdNetwork = 0x08,
    kCmdLightNotice = 0x0B,
    kCmdSetLight = 0x0C,
    kCmdRotateNotice = 0x0D,
    kCmdSetRotate = 0x0E,
    kCmdMeteringNotice = 0x0F,
    kCmdSetMetering = 0x10,
    kCmdDisconnect = 0x11,
};

enum : std::uint8_t {
    kCmdSetFrequency = 0x10,
    kCmdSetHdr = 0x1E,
    kCmdGetFilter = 0x27,
    kCmdSetFilter = 0x28,
    kCmdSetHorizonFlip = 0x34,
    kCmdSetVerticalFlip = 0x36,
};

enum : std::uint8_t {
    kCmdGetMicMute = 0x22,
    kCmdSetMicMute = 0x23,
};

// Result passed to callbacks when the reply itself carries no result to forward. Other callbacks
// get the first payload byte instead, so what a result means depends on the command.
constexpr int kSuccess = 32;
// 38 bytes of values, then the three text lengths at offsets 38, 39 and 40; the texts start at 41.
constexpr int kInfoFixedPart = 41;
// Four single bytes and the six BSSID bytes; the SSID takes whatever follows.
constexpr int kWifiEntryFixedPart = 10;
constexpr int kNetworkFixedPart = 9;
// Type (1), BSSID (6) and two length bytes: 1 + 6 + 2 = 9.
constexpr int kJoinFixedPart = 9;
constexpr int kBssidBytes = 6;

// Goes through unsigned char because plain char may be signed: 0xC8 must read as 200, not -56. The
// index is not checked, so callers test the size first.
unsigned byteAt(const QByteArray &bytes, int i) { return static_cast<unsigned char>(bytes[i]); }

// UTF-8 text without its NUL characters; a null string when the bytes are not UTF-8.
QString decodeText(const QByteArray &bytes)
{
    // Stateless makes a sequence cut off at the end count as an error instead of being held back
    // for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder(bytes);
    // Must come after the conversion to QString above, since that is when the bytes are really
    // decoded.
    if (decoder.hasError())
        return {};
    text.remove(QChar(0));
    return text;
}

QString ipText(const QByteArray &r, int at)
{
    return QString::asprintf("%d.%d.%d.%d", byteAt(r, at), byteAt(r, at + 1), byteAt(r, at + 2), byteAt(r, at + 3));
}

QString versionText(const QByteArray &r, int at)
{
    return QString::asprintf("%d.%d.%d", byteAt(r, at), byteAt(r, at + 1), byteAt(r, at + 2));
}

// Keeps the low eight bits only: 300 is sent as 44 and -1 as 255.
QByteArray oneByte(int value) { return QByteArray(1, static_cast<char>(value & 0xFF)); }

} // namespace

// Both timers are children of the device, so they are destroyed with it and cannot fire into a
// dead object.
QVTk5Device::QVTk5Device(QVHidDeviceRef deviceRef, QObject *parent)
    : QVHidDevice(std::move(deviceRef), parent), wifiSearchTimer_(new QTimer(this)), joinTimer_(new QTimer(this))
{
    wifiSearchTimer_->setSingleShot(true);
    connect(wifiSearchTimer_, &QTimer::timeout, this, &QVTk5Device::searchCallBack);
    joinTimer_->setSingleShot(true);
    joinTimer_->setTimerType(Qt::PreciseTimer); // a coarse timer may fire early; the camera needs the gap
    connect(joinTimer_, &QTimer::timeout, this, &QVTk5Device::sendNextJoinReport);
}

// The callback is registered before the write, so an answer that comes at once already finds it.
int QVTk5Device::sendRequest(std::uint8_t type, std::uint8_t cmd, Response response, const QByteArray &payload)
{
    addType(type, cmd, std::move(response));
    return sendOutputData(tk5::singleReport(type, cmd, payload));
}

int QVTk5Device::getInfo(Response response) { return sendRequest(kTypeCamera, kCmdInfo, std::move(response)); }

// The callback here marks the end of the scan, not a reply: each network found is appended to the
// list and signalled by `changed`, and the callback runs when the search timer expires. The list
// is emptied first so that results of an earlier scan don't mix with the new ones.
int QVTk5Device::getWifiList(Response response)
{
    addType(kTypeCamera, kCmdWifiEntry, std::move(response));
    wifiList_.clear();
    emit changed();
    startSearch();
    return sendOutputData(tk5::singleReport(kTypeCamera, kCmdWifiEntry));
}

int QVTk5Device::getNetwork(Response response) { return sendRequest(kTypeCamera, kCmdNetwork, std::move(response)); }

int QVTk5Device::disconnectWiFi(Response response)
{
    return sendRequest(kTypeCamera, kCmdDisconnect, std::move(response));
}

// The filter value lands in filterType_; the callback itself only receives kSuccess.
int QVTk5Device::getFilterType(Response response)
{
    return sendRequest(kTypeImage, kCmdGetFilter, std::move(response));
}

// No field holds the mute state, so the callback's result, the raw reply byte, is the only place
// to read it.
int QVTk5Device::getMicMute(Response response) { return sendRequest(kTypeMic, kCmdGetMicMute, std::move(response)); }

// Builds one record of type, BSSID, two lengths, SSID and password, then sends it in chunks. An
// SSID of 4 bytes and a password of 8 give 9 + 4 + 8 = 21 bytes.
int QVTk5Device::setWifiType(int type, const QByteArray &bssid, const QString &ssid, const QString &password,
                             Response response)
{
    // The limits count encoded bytes, not characters: an SSID of 20 letters "é" takes 40 bytes and
    // is refused.
    const QByteArray ssidBytes = ssid.toUtf8();
    const QByteArray passwordBytes = password.toUtf8();
    // Both lengths travel as one byte each; longer values would wrap and the camera would read
    // a different network or password than the one given.
    if (ssidBytes.size() > kMaxSsidBytes || passwordBytes.size() > kMaxPasswordBytes) {
        PV_LOG_ERROR("join refused: the SSID has {} bytes (at most {}), the password {} (at most {})",
                     ssidBytes.size(), kMaxSsidBytes, passwordBytes.size(), kMaxPasswordBytes);
        return -1;
    }
    QByteArray record;
    record.reserve(kJoinFixedPart + ssidBytes.size() + passwordBytes.size());
    record.append(oneByte(type));
    // A BSSID of another size is replaced by six zeros, because the fields behind it sit at fixed
    // offsets.
    record.append(bssid.size() == kBssidBytes ? bssid : QByteArray(kBssidBytes, '\0'));
    record.append(oneByte(static_cast<int>(ssidBytes.size())));
    record.append(oneByte(static_cast<int>(passwordBytes.size())));
    record.append(ssidBytes);
    record.append(passwordBytes);

    // Registered first, so a camera that answers before the last report is heard.
    addType(kTypeCamera, kCmdJoin, std::move(response));
    // A previous join may still be waiting out its gap; without the stop, its timeout would send
    // the second report of the new record too early.
    joinTimer_->stop();
    joinReports_ = tk5::chunkedReports(kTypeCamera, kCmdJoin, record);
    sendNextJoinReport();
    return 1;
}

// Sends one report and arms the timer for the next, so the chunks leave in order without blocking
// the thread. An empty queue ends the chain.
void QVTk5Device::sendNextJoinReport()
{
    if (joinReports_.isEmpty())
        return;
    // After a failed write the rest of the queue is discarded, so no later chunk follows a missing
    // one.
    if (sendOutputData(joinReports_.takeFirst()) != 0) {
        joinReports_.clear();
        return;
    }
    if (!joinReports_.isEmpty())
        joinTimer_->start(kJoinReportGap);
}

int QVTk5Device::setLightWithFrontStatus(bool frontOn, bool rearOn, int frontBrightness, int rearBrightness,
                                         Response response)
{
    QByteArray payload;
    payload.append(oneByte(frontOn ? 1 : 0));
    payload.append(oneByte(rearOn ? 1 : 0));
    payload.append(oneByte(frontBrightness));
    payload.append(oneByte(rearBrightness));
    return sendRequest(kTypeCamera, kCmdSetLight, std::move(response), payload);
}

int QVTk5Device::setAutoRotate(bool on, Response response)
{
    return sendRequest(kTypeCamera, kCmdSetRotate, std::move(response), oneByte(on ? 1 : 0));
}

int QVTk5Device::setMetering(int type, Response response)
{
    return sendRequest(kTypeCamera, kCmdSetMetering, std::move(response), oneByte(type));
}

int QVTk5Device::setFrequency(int frequency, Response response)
{
    return sendRequest(kTypeImage, kCmdSetFrequency, std::move(response), oneByte(frequency));
}

int QVTk5Device::setHdr(int value, Response response)
{
    return sendRequest(kTypeImage, kCmdSetHdr, std::move(response), oneByte(value));
}

int QVTk5Device::setFilterType(int type, Response response)
{
    return sendRequest(kTypeImage, kCmdSetFilter, std::move(response), oneByte(type));
}

int QVTk5Device::setHorizonFlip(int value, Response response)
{
    return sendRequest(kTypeImage, kCmdSetHorizonFlip, std::move(response), oneByte(value));
}

int QVTk5Device::setVerticalFlip(int value, Response response)
{
    return sendRequest(kTypeImage, kCmdSetVerticalFlip, std::move(response), oneByte(value));
}

int QVTk5Device::setMicMute(int mute, Response response)
{
    return sendRequest(kTypeMic, kCmdSetMicMute, std::move(response), oneByte(mute));
}

// Inserting under an existing key drops the earlier callback without calling it, so two
// overlapping requests for the same command leave only the later one to be answered.
void QVTk5Device::addType(std::uint8_t type, std::uint8_t cmd, Response response)
{
    callbackFun_.insert(tk5::key(type, cmd), std::move(response));
}

void QVTk5Device::callBackType(std::uint8_t type, std::uint8_t cmd, int result)
{
    const auto it = callbackFun_.constFind(tk5::key(type, cmd));
    // The second test catches a null Response: calling an empty std::function would throw.
    if (it == callbackFun_.constEnd() || !*it)
        return;
    // A copy: the callback may register a new one under its own key.
    const Response response = *it;
    response(result);
}

// The window length is read here, so setSearchWindow affects the next scan and not one already
// running.
void QVTk5Device::startSearch()
{
    wifiSearchTimer_->stop();
    wifiSearchTimer_->start(searchWindow_);
}

// Cancels the end of the scan as well: with the timer stopped, the callback of getWifiList does
// not run.
void QVTk5Device::stopSearch() { wifiSearchTimer_->stop(); }

// Reports kSuccess even when the list is empty; the result says the scan window is over, not that
// networks were found.
void QVTk5Device::searchCallBack() { callBackType(kTypeCamera, kCmdWifiEntry, kSuccess); }

void QVTk5Device::connectCallBack() { callBackType(kTypeCamera, kCmdJoin, 64); }

// Header bytes: 1 type, 2 command, 3 chunk index, 4 and 5 message length, 6 chunk length; the
// payload is read from byte 7 on.
void QVTk5Device::handleData(const QByteArray &data)
{
    if (data.size() < tk5::kHeaderSize) {
        PV_LOG_DEBUG("Tk5 report of {} bytes dropped", data.size());
        return;
    }
    const std::uint8_t type = static_cast<std::uint8_t>(byteAt(data, 1));
    const std::uint8_t cmd = static_cast<std::uint8_t>(byteAt(data, 2));
    const int index = static_cast<int>(byteAt(data, 3));
    // High byte first: 0x01 and 0x2C give 300.
    const std::uint16_t total = static_cast<std::uint16_t>((byteAt(data, 4) << 8) | byteAt(data, 5));
    // The stated length is capped by the chunk limit and by the bytes that really arrived, so the
    // append below cannot read past the report. The size check above keeps the last term from
    // going negative.
    const int chunkLength = std::min({static_cast<int>(byteAt(data, 6)), tk5::kMaxChunk,
                                      static_cast<int>(data.size()) - tk5::kHeaderSize});
    const bool hasValue = data.size() > tk5::kHeaderSize;
    // The 0 is only a filler for a report without payload; test hasValue before using it.
    const int value = hasValue ? static_cast<int>(byteAt(data, 7)) : 0;

    if (type == kTypeCamera) {
        Reassembly *message = nullptr;
        // Each chunked command has its own buffer, so their reports may interleave without mixing.
        // Other commands leave the pointer null and go on to the single-report switch.
        switch (cmd) {
        case kCmdInfo: message = &infoData_; break;
        case kCmdJoin: message = &passwordData_; break;
        case kCmdWifiEntry: message = &wifiData_; break;
        case kCmdNetwork: message = &networkData_; break;
        default: break;
        }
        if (message) {
            // Index 0 begins a new message whatever state the buffer is in, so a half-received one
            // is discarded here.
            if (index == 0) {
                message->data.clear();
                message->total = 0;
                message->expected = total;
                message->nextIndex = 0;
            } else if (index != message->nextIndex) {
                PV_LOG_DEBUG("Tk5 {} report {} out of order: message dropped", tk5::key(type, cmd).toStdString(), index);
                *message = Reassembly{};
                // The reset leaves nextIndex at -1, which no index byte can equal, so the
                // remaining chunks are dropped too until an index 0 arrives. A repeated chunk ends
                // up here as well.
                return;
            }
            // Stops the last chunk from overrunning the announced length: with 70 expected, 60
            // held and a chunk of 20, only 10 bytes are taken.
            const int room = message->expected - static_cast<int>(message->data.size());
            const int take = std::max(0, std::min(chunkLength, room));
            message->data.append(data.constData() + tk5::kHeaderSize, take);
            message->total = static_cast<std::uint16_t>(message->total + take);
            message->nextIndex = index + 1;
            // Also true at once for an announced length of 0, which passes an empty payload on to
            // the parsers' size checks.
            if (message->total >= message->expected) {
                // The copy keeps the payload intact if a callback run by handleMessage leads to
                // this buffer being used again.
                const QByteArray payload = message->data;
                message->nextIndex = -1;
                handleMessage(cmd, payload);
            }
            return;
        }
        switch (cmd) {
        case kCmdLightNotice:
            // Laid out like the set command: front on, rear on, front brightness, rear brightness.
            if (data.size() < tk5::kHeaderSize + 4)
                return;
            frontLightSwitch_ = byteAt(data, 7) != 0;
            rearLightSwitch_ = byteAt(data, 8) != 0;
            frontBrightness_ = static_cast<int>(byteAt(data, 9));
            rearBrightness_ = static_cast<int>(byteAt(data, 10));
            emit changed();
            callBackType(type, cmd, kSuccess);
            return;
        // The camera's own result byte goes to the callback. The fields are not touched here; they
        // follow from a notice or an info record.
        case kCmdSetLight:
        case kCmdSetRotate:
        case kCmdSetMetering:
            if (hasValue)
                callBackType(type, cmd, value);
            return;
        case kCmdRotateNotice:
            if (!hasValue)
                return;
            rotateSwitch_ = value == 1;
            emit changed();
            // Passes the raw rotate value, unlike the light and metering notices, which pass
            // kSuccess.
            callBackType(type, cmd, value);
            return;
        case kCmdMeteringNotice:
            if (!hasValue)
                return;
            meteringType_ = static_cast<std::uint8_t>(value);
            emit changed();
            callBackType(type, cmd, kSuccess);
            return;
        case kCmdDisconnect:
            callBackType(type, cmd, kSuccess);
            return;
        default:
            return;
        }
    }
    if (type == kTypeImage && cmd == kCmdGetFilter && hasValue) {
        filterType_ = value;
        emit changed();
        callBackType(type, cmd, kSuccess);
    } else if (type == kTypeMic && cmd == kCmdGetMicMute && hasValue) {
        callBackType(type, cmd, value);
    }
}

// Runs the callback only after its parser accepted the record, so a dropped record produces no
// callback. Wi-Fi entries never trigger it here, since one scan brings many of them and the search
// timer reports the end.
void QVTk5Device::handleMessage(std::uint8_t cmd, const QByteArray &payload)
{
    switch (cmd) {
    case kCmdInfo:
        if (parsingInfoData(payload))
            callBackType(kTypeCamera, cmd, kSuccess);
        break;
    case kCmdJoin:
        if (parsingPasswordData(payload))
            callBackType(kTypeCamera, cmd, static_cast<int>(byteAt(payload, 0)));
        break;
    case kCmdWifiEntry:
        parsingWifiData(payload);
        break;
    case kCmdNetwork:
        if (parsingNetworkData(payload))
            callBackType(kTypeCamera, cmd, kSuccess);
        break;
    default:
        break;
    }
}

// Both size checks come before the first assignment, so a rejected record cannot leave the fields
// half updated. Name, SSID and serial lengths of 6, 4 and 10 need 41 + 20 = 61 bytes; bytes beyond
// that are ignored.
bool QVTk5Device::parsingInfoData(const QByteArray &r)
{
    if (r.size() < kInfoFixedPart) {
        PV_LOG_WARN("Tk5 info record of {} bytes dropped", r.size());
        return false;
    }
    const int nameLength = static_cast<int>(byteAt(r, 38));
    const int ssidLength = static_cast<int>(byteAt(r, 39));
    const int serialLength = static_cast<int>(byteAt(r, 40));
    if (r.size() < kInfoFixedPart + nameLength + ssidLength + serialLength) {
        PV_LOG_WARN("Tk5 info record of {} bytes shorter than its texts: dropped", r.size());
        return false;
    }
    battery_ = static_cast<int>(byteAt(r, 0));
    netType_ = static_cast<std::uint8_t>(byteAt(r, 1));
    rssi_ = static_cast<int>(byteAt(r, 2));
    passiveConnected_ = byteAt(r, 3) == 1;
    rtspConnected_ = byteAt(r, 4) == 1;
    channel_ = static_cast<std::uint8_t>(byteAt(r, 5));
    ip_ = ipText(r, 6);
    // Here each light's switch is followed by its brightness, while the light notice sends both
    // switches first. The two layouts are not interchangeable.
    frontLightSwitch_ = byteAt(r, 10) == 1;
    frontBrightness_ = static_cast<int>(byteAt(r, 11));
    rearLightSwitch_ = byteAt(r, 12) == 1;
    rearBrightness_ = static_cast<int>(byteAt(r, 13));
    // Reads the opposite way from the switches around it: 0 gives true, any other value false.
    hdrSwitch_ = byteAt(r, 14) == 0;
    powerLineFrequency_ = static_cast<std::uint8_t>(byteAt(r, 15));
    rotateSwitch_ = byteAt(r, 16) == 1;
    meteringType_ = static_cast<std::uint8_t>(byteAt(r, 17));
    horizontalFlipSwitch_ = byteAt(r, 18) == 1;
    verticallyFlipSwitch_ = byteAt(r, 19) == 1;
    // Hex without zero padding, joined by dots: bytes 0x0A and 0x1B appear as "a.1b".
    mac_ = QString::asprintf("%x.%x.%x.%x.%x.%x", byteAt(r, 20), byteAt(r, 21), byteAt(r, 22), byteAt(r, 23),
                             byteAt(r, 24), byteAt(r, 25));
    t31a_ = versionText(r, 26);
    bt_ = versionText(r, 29);
    mcu_ = versionText(r, 32);
    cp1_ = versionText(r, 35);
    // The texts lie back to back and their lengths count bytes, so they are cut out before
    // decoding. With lengths 6, 4 and 10 they start at 41, 47 and 51.
    name_ = decodeText(r.mid(kInfoFixedPart, nameLength));
    ssid_ = decodeText(r.mid(kInfoFixedPart + nameLength, ssidLength));
    serialCode_ = decodeText(r.mid(kInfoFixedPart + nameLength + ssidLength, serialLength));
    emit changed();
    return true;
}

// Appends without looking for duplicates, so a network the camera reports twice is listed twice.
bool QVTk5Device::parsingWifiData(const QByteArray &r)
{
    if (r.size() < kWifiEntryFixedPart) {
        PV_LOG_WARN("Tk5 Wi-Fi entry of {} bytes dropped", r.size());
        return false;
    }
    QVTk5WiFiModel entry;
    entry.rssi = static_cast<int>(byteAt(r, 0));
    entry.type = static_cast<int>(byteAt(r, 1));
    entry.channel = printWiFiChannel(static_cast<int>(byteAt(r, 2)));
    entry.recorded = byteAt(r, 3) == 1;
    // Kept as six raw bytes, the form setWifiType accepts.
    entry.bssid = r.mid(4, kBssidBytes);
    // No length byte exists for the SSID: everything after offset 10 belongs to it, and an entry
    // of exactly 10 bytes gets a null string.
    entry.ssid = r.size() > kWifiEntryFixedPart ? decodeText(r.mid(kWifiEntryFixedPart)) : QString();
    entry.connectState = 0;
    wifiList_.append(entry);
    emit changed();
    return true;
}

// Only proves that a result byte exists; handleMessage reads byte 0 right after and relies on this
// check.
bool QVTk5Device::parsingPasswordData(const QByteArray &r)
{
    if (r.isEmpty()) {
        PV_LOG_WARN("empty Tk5 join result dropped");
        return false;
    }
    return true;
}

// Type comes before signal strength here, the reverse of a scan entry. The address occupies bytes
// 5 to 8, and the SSID is the rest of the record from offset 9.
bool QVTk5Device::parsingNetworkData(const QByteArray &r)
{
    if (r.size() < kNetworkFixedPart) {
        PV_LOG_WARN("Tk5 network record of {} bytes dropped", r.size());
        return false;
    }
    QVTk5WiFiModel network;
    network.type = static_cast<int>(byteAt(r, 0));
    network.rssi = static_cast<int>(byteAt(r, 1));
    network.channel = printWiFiChannel(static_cast<int>(byteAt(r, 2)));
    network.rtspConnected = byteAt(r, 3) == 1;
    network.ip = ipText(r, 5);
    network.ssid = r.size() > kNetworkFixedPart ? decodeText(r.mid(kNetworkFixedPart)) : QString();
    // Replaced as a whole, so nothing from the previous network survives in members this record
    // doesn't fill.
    currentWifi_ = network;
    emit changed();
    return true;
}

QString QVTk5Device::printNetType(int netType)
{
    switch (netType) {
    case 0: return QStringLiteral("None");
    case 1: return QStringLiteral("Wireless");
    case 2: return QStringLiteral("Wired");
    case 3: return QStringLiteral("Wired and wireless");
    case 4: return QStringLiteral("Access point");
    case 5: return QStringLiteral("Access point and wired");
    default: return QStringLiteral("Unknown");
    }
}

QString QVTk5Device::printPassiveConnectionType(bool connected)
{
    return connected ? QStringLiteral("Passive connection: connected") : QStringLiteral("Passive connection: none");
}

QString QVTk5Device::printActiveConnectionType(bool connected)
{
    return connected ? QStringLiteral("Active connection: connected") : QStringLiteral("Active connection: none");
}

// Every value other than 1, including 0, is labelled 5.0GHz. The parsers store this text, not the
// number, in the model's channel.
QString QVTk5Device::printWiFiChannel(int band)
{
    return band == 1 ? QStringLiteral("2.4GHz") : QStringLiteral("5.0GHz");
}

// Anything but 1 gives 60Hz, so the initial 0 does too before an info record arrives.
QString QVTk5Device::printPowerLineFrequency(int frequency)
{
    return frequency == 1 ? QStringLiteral("50Hz") : QStringLiteral("60Hz");
}

QString QVTk5Device::printMeteringType(int type)
{
    switch (type) {
    case 1: return QStringLiteral("Centre");
    case 2: return QStringLiteral("Average");
    case 3: return QStringLiteral("Spot");
    case 4: return QStringLiteral("Face");
    default: return QStringLiteral("Unknown");
    }
}

QString QVTk5Device::printWifiSafeType(int type)
{
    switch (type) {
    case 0: return QStringLiteral("No encryption");
    case 1: return QStringLiteral("Encrypted");
    case 96: return QStringLiteral("Open");
    case 97: return QStringLiteral("WEP");
    case 98: return QStringLiteral("WPA/WPA2/FT PSK");
    case 99: return QStringLiteral("802.1x EAP");
    case 100: return QStringLiteral("WAPI PSK");
    case 101: return QStringLiteral("WAPI CERT");
    default: return QStringLiteral("Unknown");
    }
}

// Labels the result given to the join callback, where 0 is the good outcome, not kSuccess.
QString QVTk5Device::printPasswordState(int result)
{
    switch (result) {
    case 0: return QStringLiteral("Joined");
    case 1: return QStringLiteral("Wrong password");
    case 2: return QStringLiteral("Network not found");
    case 3: return QStringLiteral("Connection timed out");
    default: return QStringLiteral("Unknown");
    }
}

// Fits only callbacks that report kSuccess. A join result or a mute value passed here would read
// "Failed" even for 0.
QString QVTk5Device::printOperationResult(int result)
{
    return result == kSuccess ? QStringLiteral("Success") : QStringLiteral("Failed");
}

} // namespace pravelo::devices
