#pragma once
// The studio's watch over HID devices: it finds the hidraw nodes of the devices it is asked to
// match, tells its delegate when one is attached or detached, and passes on every input report.
// Linux has no HID manager to ask, so the handler looks for itself: at the start, whenever /dev
// changes and every two seconds. A node that appears is an attachment (the ones present at the
// start included), one that vanishes a detachment; a node whose reads end (ENODEV, end of
// stream) is detached at once. A detachment seen both ways is told once.
//
// Everything runs on the thread that made the handler (the main thread in the studio).

#include "platform/HidTransport.h"
#include "platform/HidrawDevices.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QFileSystemWatcher;
class QTimer;

namespace pravelo::devices {

// Opens a node's transport; null when it cannot (the error number in *error).
using QVHidOpener =
    std::function<std::unique_ptr<platform::HidTransport>(const platform::HidrawNode &node, int *error)>;

// One attached HID device as the system shows it: its node and, once opened, its transport.
// Devices and the handler share it; it stays valid after detachment but is then closed.
class QVHidDeviceHandle : public QObject {
    Q_OBJECT

public:
    QVHidDeviceHandle(platform::HidrawNode node, QVHidOpener opener);

    const platform::HidrawNode &node() const { return node_; }
    // Opens the transport once; false (logged) when the node cannot be opened read-write.
    bool open();
    bool isOpen() const { return transport_ && transport_->isOpen(); }
    // 0 when the report was written, otherwise the error number.
    int write(const QByteArray &report);
    void close();

signals:
    void reportReceived(const QByteArray &report);
    void gone();

private:
    platform::HidrawNode node_;
    QVHidOpener opener_;
    std::unique_ptr<platform::HidTransport> transport_;
};

using QVHidDeviceRef = std::shared_ptr<QVHidDeviceHandle>;

// Vendor and product ids to match.
struct QVHidMatch {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
};

class QVHidEventDelegate {
public:
    virtual ~QVHidEventDelegate() = default;
    virtual void hidEventDeviceAttached(const QVHidDeviceRef &) {}
    virtual void hidEventDeviceDetached(const QVHidDeviceRef &) {}
    virtual void hidEventDeviceReturnData(const QVHidDeviceRef &, const QByteArray &) {}
};

struct QVHidHandlerOptions {
    QString sysfsRoot = QStringLiteral("/sys");
    QString devRoot = QStringLiteral("/dev");
    std::chrono::milliseconds rescanInterval{2000};
    QVHidOpener opener; // empty: open the node itself
};

class QVHidHandler : public QObject {
    Q_OBJECT

public:
    using Options = QVHidHandlerOptions;

    explicit QVHidHandler(Options options = {}, QObject *parent = nullptr);
    ~QVHidHandler() override;

    // The delegate is not owned and must outlive the handler's events.
    void setDelegate(QVHidEventDelegate *delegate) { delegate_ = delegate; }
    QVHidEventDelegate *delegate() const { return delegate_; }

    // Starts matching the given ids. The first look happens on the next turn of the event loop,
    // so observers connected right after creation hear about the devices present at the start.
    // False when the devices folder cannot be watched (the periodic look still runs).
    bool matchQueue(const QList<QVHidMatch> &devices);

    // Looks once, now.
    void rescan();

    // YES when every attached Tk5 node opens read-write (the udev rule of scripts/setup grants it
    // to the user at the seat); YES as well when none is attached, since nothing is denied.
    static bool checkInputMonitoring(const QString &sysfsRoot = QStringLiteral("/sys"),
                                     const QString &devRoot = QStringLiteral("/dev"));

private:
    void detach(const QVHidDeviceRef &handle);
    bool matches(const platform::HidrawNode &node) const;

    Options options_;
    QVHidEventDelegate *delegate_ = nullptr;
    QList<QVHidMatch> matching_;
    std::vector<QVHidDeviceRef> present_;
    QFileSystemWatcher *watcher_ = nullptr;
    QTimer *timer_ = nullptr;
};

} // namespace pravelo::devices
