#pragma once
// The HID side of a Tk5 camera for tests: it answers the vendor reports on one end of a
// socketpair(AF_UNIX, SOCK_SEQPACKET) that the studio reads as the camera's /dev/hidrawN. Its
// replies are built here from the report and record layouts, independently of the studio's code,
// and every output report it receives is kept for the test to read. Fault options send what a
// broken camera might: chunk lengths beyond the report, records shorter than they say, totals
// shorter than the data, reports cut short, and a report with an index out of order. The faults
// touch only the multi-report messages, so a single-report answer can mark that all before it
// has been handled.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>

class QSocketNotifier;

namespace pravelo::camsim {

struct Tk5Network {
    int rssi = 0;
    int type = 0;
    int band = 1;
    bool recorded = false;
    QByteArray bssid;    // 6 bytes
    QByteArray ssid;     // UTF-8
};

struct Tk5Profile {
    QByteArray name = "Tk5 Desk";
    QByteArray ssid = "HomeNet";
    QByteArray serial = "TK5A0001";
    QByteArray ipv4{"\xC0\xA8\x01\x17", 4};           // 192.168.1.23
    QByteArray mac{"\x00\x1A\x2B\x0C\xDD\x0E", 6};
    QByteArray t31a{"\x01\x02\x03", 3};
    QByteArray bt{"\x02\x00\x07", 3};
    QByteArray mcu{"\x03\x01\x00", 3};
    QByteArray cp1{"\x04\x05\x06", 3};
    int battery = 87;
    int netType = 1;
    int rssi = 200;
    bool passiveConnected = true;
    bool rtspConnected = false;
    int band = 1;
    bool frontLight = true;
    int frontBrightness = 60;
    bool rearLight = false;
    int rearBrightness = 30;
    int hdr = 0; // 0 = on
    int powerLineFrequency = 1;
    bool autoRotate = true;
    int metering = 2;
    bool horizontalFlip = true;
    bool verticalFlip = false;
    int filterType = 3;
    int micMute = 1;

    // The network the camera is on (answer to 0x0B/0x08).
    int currentType = 98;
    int currentRssi = 180;
    int currentBand = 2;
    bool currentRtsp = true;

    // A scan answers one message per network, this far apart.
    QList<Tk5Network> networks;
    std::chrono::milliseconds networkSpacing{20};
    // Join outcomes by (SSID, password); anything else gets joinOther. kJoinSilent: no answer.
    static constexpr int kJoinSilent = -1;
    QHash<QPair<QByteArray, QByteArray>, int> joinTable;
    int joinOther = 2;
};

struct Tk5Faults {
    bool chunkLength200 = false;   // byte 6 says 200
    bool truncatedRecords = false; // the info record states longer texts than it holds
    bool shortTotals = false;      // the announced total is 10 bytes short
    bool shortReports = false;     // every report cut to 5 bytes
    bool strayIndex = false;       // a report with index 5 right after each message's first
};

class Tk5UsbCamera : public QObject {
    Q_OBJECT

public:
    // Takes over one end of the socket pair and closes it when done.
    Tk5UsbCamera(int fd, Tk5Profile profile = {}, QObject *parent = nullptr);
    ~Tk5UsbCamera() override;

    void setFaults(const Tk5Faults &faults) { faults_ = faults; }
    Tk5Profile &profile() { return profile_; }
    const QList<QByteArray> &outputReports() const { return received_; }

    // The camera's own mute button: type 0x02, cmd 0x2A, the new state in byte 7.
    void pressMuteButton();
    // Sends bytes as one input report, as they are.
    void sendRaw(const QByteArray &report);
    // Sends a message the way the camera frames its replies (faults applied).
    void sendMessage(std::uint8_t type, std::uint8_t cmd, const QByteArray &payload);
    // The camera is pulled out: its end closes.
    void unplug();

    QByteArray infoRecord() const;
    QByteArray networkRecord() const;
    static QByteArray wifiEntry(const Tk5Network &network);

signals:
    void reportRecorded(const QByteArray &report);

private:
    void readRequests();
    void answer(const QByteArray &request);
    void sendValue(std::uint8_t type, std::uint8_t cmd, int value);
    void sendScan();

    int fd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    Tk5Profile profile_;
    Tk5Faults faults_;
    QList<QByteArray> received_;
    QByteArray joinRecord_;
};

} // namespace pravelo::camsim
