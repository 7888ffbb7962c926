/*
 * Turns request reports arriving on a socket into replies built from a changeable profile. The
 * notifier wakes readRequests, which drains the socket, records and announces each request, then
 * hands it to answer. That switches on the type and command bytes, reads or changes the profile,
 * and replies through sendMessage for payloads split over reports or sendValue for a single byte.
 * Both end in sendRaw. Scan results leave later from timers, so they can arrive after the answers
 * to newer requests.
 */
#include "camera-sim/Tk5UsbCamera.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <utility>
#include <sys/socket.h>
#include <unistd.h>

namespace pravelo::camsim {

namespace {

constexpr int kReportBytes = 32;
// Seven header bytes and 25 of payload fill a 32-byte report exactly.
constexpr int kPayloadPerReport = 25;
constexpr char kOk = 32;

// Keeps the low eight bits: 300 becomes 44, and a bool becomes 0 or 1.
char b(int value) { return static_cast<char>(value & 0xFF); }

} // namespace

Tk5UsbCamera::Tk5UsbCamera(int fd, Tk5Profile profile, QObject *parent)
    : QObject(parent), fd_(fd), profile_(std::move(profile))
{
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &Tk5UsbCamera::readRequests);
}

Tk5UsbCamera::~Tk5UsbCamera() { unplug(); }

// May run again from the destructor: exchange leaves -1 behind, so the descriptor is closed once.
// The notifier goes first because it must not watch a closed descriptor.
void Tk5UsbCamera::unplug()
{
    notifier_.reset();
    if (fd_ >= 0)
        ::close(std::exchange(fd_, -1));
}

void Tk5UsbCamera::readRequests()
{
    char buffer[256];
    while (fd_ >= 0) {
        // On a packet socket one recv takes one whole request, so nothing has to be joined here;
        // bytes beyond the buffer's 256 are lost.
        const ssize_t got = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got <= 0) {
            // A drained or interrupted read keeps the notifier on for the next request. A closed
            // peer stays readable for good, so the notifier is switched off to stop it waking the
            // loop without end.
            if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                notifier_->setEnabled(false);
            return;
        }
        const QByteArray request(buffer, static_cast<int>(got));
        received_.append(request);
        emit reportRecorded(request);
        answer(request);
    }
}

void Tk5UsbCamera::sendRaw(const QByteArray &report)
{
    // MSG_NOSIGNAL makes a write to a closed peer fail quietly instead of raising SIGPIPE.
    if (fd_ >= 0)
        (void)::send(fd_, report.constData(), static_cast<size_t>(report.size()), MSG_NOSIGNAL);
}

// Splits the payload into numbered reports that all announce the same total. A 60-byte payload
// goes out as 25, 25 and 10 bytes with indexes 0, 1 and 2, the last report padded with zeros.
void Tk5UsbCamera::sendMessage(std::uint8_t type, std::uint8_t cmd, const QByteArray &payload)
{
    const int total = faults_.shortTotals ? std::max(0, static_cast<int>(payload.size()) - 10)
                                          : static_cast<int>(payload.size());
    int index = 0;
    // The test for offset 0 lets an empty payload still produce one report, with length 0.
    for (int offset = 0; offset < payload.size() || offset == 0; offset += kPayloadPerReport, ++index) {
        const QByteArray chunk = payload.mid(offset, kPayloadPerReport);
        QByteArray report(kReportBytes, '\0');
        report[0] = 7;
        report[1] = b(type);
        report[2] = b(cmd);
        report[3] = b(index);
        report[4] = b(total >> 8);
        report[5] = b(total);
        report[6] = faults_.chunkLength200 ? b(200) : b(static_cast<int>(chunk.size()));
        report.replace(7, chunk.size(), chunk);
        sendRaw(faults_.shortReports ? report.left(5) : report);
        if (faults_.strayIndex && index == 0) {
            QByteArray stray = report;
            stray[3] = 5;
            sendRaw(stray);
        }
        if (payload.isEmpty())
            break;
    }
}

// Total and length are both fixed at 1 and the index stays 0, so the answer is complete in one
// report.
void Tk5UsbCamera::sendValue(std::uint8_t type, std::uint8_t cmd, int value)
{
    QByteArray report(kReportBytes, '\0');
    report[0] = 7;
    report[1] = b(type);
    report[2] = b(cmd);
    report[5] = 1;
    report[6] = 1;
    report[7] = b(value);
    sendRaw(report);
}

void Tk5UsbCamera::pressMuteButton()
{
    profile_.micMute = profile_.micMute ? 0 : 1;
    sendValue(0x02, 0x2A, profile_.micMute);
}

// Fixed-width fields come first, then three length bytes, then the three texts without separators.
// With the default profile the lengths sit at offsets 38 to 40 and the texts start at 41, giving
// 64 bytes in three reports.
QByteArray Tk5UsbCamera::infoRecord() const
{
    const Tk5Profile &p = profile_;
    QByteArray r;
    r += b(p.battery);
    r += b(p.netType);
    r += b(p.rssi);
    r += b(p.passiveConnected);
    r += b(p.rtspConnected);
    r += b(p.band);
    r += p.ipv4;
    r += b(p.frontLight);
    r += b(p.frontBrightness);
    r += b(p.rearLight);
    r += b(p.rearBrightness);
    r += b(p.hdr);
    r += b(p.powerLineFrequency);
    r += b(p.autoRotate);
    r += b(p.metering);
    r += b(p.horizontalFlip);
    r += b(p.verticalFlip);
    r += p.mac;
    r += p.t31a;
    r += p.bt;
    r += p.mcu;
    r += p.cp1;
    // Only the name's length is overstated: 8 becomes 28 while 23 bytes of text follow in all, so
    // the name appears to run past the record's end.
    const int extra = faults_.truncatedRecords ? 20 : 0;
    r += b(static_cast<int>(p.name.size()) + extra);
    r += b(static_cast<int>(p.ssid.size()));
    r += b(static_cast<int>(p.serial.size()));
    r += p.name;
    r += p.ssid;
    r += p.serial;
    return r;
}

QByteArray Tk5UsbCamera::networkRecord() const
{
    const Tk5Profile &p = profile_;
    QByteArray r;
    r += b(p.currentType);
    r += b(p.currentRssi);
    r += b(p.currentBand);
    r += b(p.currentRtsp);
    r += '\0';
    r += p.ipv4;
    // No length byte precedes the SSID; it runs to the end of the message.
    r += p.ssid;
    return r;
}

QByteArray Tk5UsbCamera::wifiEntry(const Tk5Network &n)
{
    QByteArray r;
    r += b(n.rssi);
    r += b(n.type);
    r += b(n.band);
    r += b(n.recorded);
    // Pads or cuts to six bytes, so that the SSID always starts at offset 10.
    r += n.bssid.leftJustified(6, '\0', true);
    r += n.ssid;
    return r;
}

void Tk5UsbCamera::sendScan()
{
    for (int i = 0; i < profile_.networks.size(); ++i) {
        // The entry is built now, so later changes to the profile don't alter a scan under way.
        // With 20 ms spacing the first leaves after 20 ms and the second after 40.
        const QByteArray entry = wifiEntry(profile_.networks[i]);
        QTimer::singleShot(profile_.networkSpacing * (i + 1), this, [this, entry] { sendMessage(0x0B, 0x07, entry); });
    }
}

void Tk5UsbCamera::answer(const QByteArray &q)
{
    if (q.size() < 7 || q[0] != 7)
        return;
    const auto type = static_cast<std::uint8_t>(q[1]);
    const auto cmd = static_cast<std::uint8_t>(q[2]);
    const int index = static_cast<unsigned char>(q[3]);
    const int total = (static_cast<unsigned char>(q[4]) << 8) | static_cast<unsigned char>(q[5]);
    // Limits the stated length to the bytes that came: a 32-byte report claiming 200 yields 25.
    const int length = std::min<int>(static_cast<unsigned char>(q[6]), static_cast<int>(q.size()) - 7);
    const int value = q.size() > 7 ? static_cast<unsigned char>(q[7]) : 0;
    Tk5Profile &p = profile_;

    switch ((type << 8) | cmd) {
    case 0x0B01: sendMessage(0x0B, 0x01, infoRecord()); break;
    case 0x0B06: {
        // Index 0 begins a new join record and drops any unfinished one.
        if (index == 0)
            joinRecord_.clear();
        joinRecord_ += q.mid(7, length);
        // Waits for further reports until the announced total is there, and for at least nine
        // bytes because the two text lengths are at offsets 7 and 8.
        if (joinRecord_.size() < total || joinRecord_.size() < 9)
            break;
        const int ssidLength = static_cast<unsigned char>(joinRecord_[7]);
        const int passwordLength = static_cast<unsigned char>(joinRecord_[8]);
        const QByteArray ssid = joinRecord_.mid(9, ssidLength);
        const QByteArray password = joinRecord_.mid(9 + ssidLength, passwordLength);
        const int outcome = p.joinTable.value({ssid, password}, p.joinOther);
        if (outcome == Tk5Profile::kJoinSilent)
            break;
        // After a successful join the info and network records carry the new SSID.
        if (outcome == 0)
            p.ssid = ssid;
        sendMessage(0x0B, 0x06, QByteArray(1, b(outcome)) + QByteArray(3, '\0'));
        break;
    }
    case 0x0B07: sendScan(); break;
    case 0x0B08: sendMessage(0x0B, 0x08, networkRecord()); break;
    case 0x0B0C:
        if (q.size() < 11)
            break;
        p.frontLight = q[7] != 0;
        p.rearLight = q[8] != 0;
        p.frontBrightness = static_cast<unsigned char>(q[9]);
        p.rearBrightness = static_cast<unsigned char>(q[10]);
        sendValue(type, cmd, kOk);
        break;
    case 0x0B0E: p.autoRotate = value == 1; sendValue(type, cmd, kOk); break;
    case 0x0B10: p.metering = value; sendValue(type, cmd, kOk); break;
    case 0x0B11: sendMessage(type, cmd, {}); break;
    case 0x0627: sendValue(type, cmd, p.filterType); break;
    case 0x0222: sendValue(type, cmd, p.micMute); break;
    // Settings the studio sends without waiting for an answer; the camera acknowledges anyway.
    case 0x0610: p.powerLineFrequency = value; sendValue(type, cmd, kOk); break;
    case 0x061E: p.hdr = value; sendValue(type, cmd, kOk); break;
    case 0x0628: p.filterType = value; sendValue(type, cmd, kOk); break;
    case 0x0634: p.horizontalFlip = value != 0; sendValue(type, cmd, kOk); break;
    case 0x0636: p.verticalFlip = value != 0; sendValue(type, cmd, kOk); break;
    case 0x0223: p.micMute = value; sendValue(type, cmd, kOk); break;
    default: break;
    }
}

} // namespace pravelo::camsim
