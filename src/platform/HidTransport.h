#pragma once
// One open HID device node, read and written the way the Linux hidraw driver wants it: one
// write() per output report (its report id byte first), one read() per input report. The node
// is watched by a QSocketNotifier on the thread that made the transport, so reports arrive as
// signals there. Any descriptor that keeps report boundaries serves: tests pass one end of a
// socketpair(AF_UNIX, SOCK_SEQPACKET) in place of /dev/hidrawN.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

class QSocketNotifier;

namespace pravelo::platform {

class HidTransport : public QObject {
    Q_OBJECT

public:
    // Opens a node read-write and non-blocking; null when it cannot be opened (errno tells why,
    // and openError receives it when given).
    static std::unique_ptr<HidTransport> open(const QString &node, int *openError = nullptr);

    // Takes over an open descriptor (made non-blocking here) and closes it when done.
    explicit HidTransport(int fd, QObject *parent = nullptr);
    ~HidTransport() override;
    HidTransport(const HidTransport &) = delete;
    HidTransport &operator=(const HidTransport &) = delete;

    bool isOpen() const { return fd_ >= 0; }
    // Writes one report whole. 0 when written, otherwise the errno of the failure (EIO for a
    // short write, EBADF when closed).
    int write(const QByteArray &report);
    void close();

signals:
    void reportReceived(const QByteArray &report);
    // The device went away (ENODEV, end of stream or another read failure). Sent once; the
    // transport is closed after it.
    void gone(int errorNumber);

private:
    void readReports();

    int fd_ = -1;
    QSocketNotifier *notifier_ = nullptr;
};

} // namespace pravelo::platform
