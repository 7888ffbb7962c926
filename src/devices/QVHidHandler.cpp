/*
 * Keeps a list of the matching hidraw nodes in step with the system and turns the differences into
 * calls on one delegate. A timer, a folder watch and a queued first look all lead to rescan, which
 * compares a fresh node list with present_; before matchQueue supplies ids, nothing matches. A
 * handle's gone signal goes straight to detach instead. Since detach acts only on handles still in
 * present_, the slower of the two routes finds nothing left to report.
 */
#include "devices/QVHidHandler.h"

#include "devices/QVBaseDevice.h"
#include "platform/Log.h"

#include <QFileSystemWatcher>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <unistd.h>

namespace pravelo::devices {

using platform::HidrawNode;
using platform::HidTransport;

namespace {

std::unique_ptr<HidTransport> openNode(const HidrawNode &node, int *error)
{
    return HidTransport::open(QString::fromStdString(node.node), error);
}

// Both paths must agree: if hidraw3 disappears and another device gets that name under a different
// sysfs path, it counts as a new node.
bool sameNode(const HidrawNode &a, const HidrawNode &b) { return a.node == b.node && a.sysPath == b.sysPath; }

} // namespace

// An empty opener is replaced by openNode here, so open() can call opener_ without a check.
QVHidDeviceHandle::QVHidDeviceHandle(HidrawNode node, QVHidOpener opener)
    : node_(std::move(node)), opener_(opener ? std::move(opener) : QVHidOpener(openNode))
{
}

bool QVHidDeviceHandle::open()
{
    // Once a transport exists it is not opened again, not even after close(); the call just
    // reports its state. A failed open leaves transport_ null, so a later call does try again.
    if (transport_)
        return transport_->isOpen();
    int error = 0;
    transport_ = opener_(node_, &error);
    if (!transport_) {
        PV_LOG_ERROR("cannot open {}: {}", node_.node, std::strerror(error));
        return false;
    }
    connect(transport_.get(), &HidTransport::reportReceived, this, &QVHidDeviceHandle::reportReceived);
    connect(transport_.get(), &HidTransport::gone, this, [this](int error) {
        // Error 0 means the stream ended, and strerror(0) would log a text about success.
        PV_LOG_INFO("{} is gone: {}", node_.node, error ? std::strerror(error) : "end of stream");
        emit gone();
    });
    return true;
}

int QVHidDeviceHandle::write(const QByteArray &report)
{
    // Without a transport the caller still gets an error number, EBADF, that strerror can explain.
    return transport_ ? transport_->write(report) : EBADF;
}

void QVHidDeviceHandle::close()
{
    if (transport_)
        transport_->close();
}

QVHidHandler::QVHidHandler(Options options, QObject *parent) : QObject(parent), options_(std::move(options)) {}

QVHidHandler::~QVHidHandler()
{
    // Devices may hold these handles longer than the handler lives, and the connected lambdas use
    // its members, so the links are cut before those members go.
    for (const QVHidDeviceRef &handle : present_)
        handle->disconnect(this);
}

bool QVHidHandler::matchQueue(const QList<QVHidMatch> &devices)
{
    // A later call replaces the ids but keeps the timer and watcher. Attached devices that no
    // longer match are filtered out of the next scan and so reported as detached.
    matching_ = devices;
    if (!timer_) {
        timer_ = new QTimer(this);
        connect(timer_, &QTimer::timeout, this, &QVHidHandler::rescan);
        timer_->start(options_.rescanInterval);
    }
    bool watching = true;
    if (!watcher_) {
        watcher_ = new QFileSystemWatcher(this);
        watching = watcher_->addPath(options_.devRoot);
        if (!watching)
            PV_LOG_WARN("cannot watch {}; looking for HID devices every {} ms only", options_.devRoot.toStdString(),
                        options_.rescanInterval.count());
        connect(watcher_, &QFileSystemWatcher::directoryChanged, this, &QVHidHandler::rescan);
    }
    QTimer::singleShot(0, this, &QVHidHandler::rescan);
    return watching;
}

bool QVHidHandler::matches(const HidrawNode &node) const
{
    return std::any_of(matching_.begin(), matching_.end(), [&](const QVHidMatch &m) {
        return m.vendorId == node.vendorId && m.productId == node.productId;
    });
}

void QVHidHandler::rescan()
{
    std::vector<HidrawNode> nodes;
    for (HidrawNode &node :
         platform::findHidrawNodes(options_.sysfsRoot.toStdString(), options_.devRoot.toStdString())) {
        if (matches(node))
            nodes.push_back(std::move(node));
    }
    // Vanished first, so a node number reused by a new device is told as leave, then arrive.
    const std::vector<QVHidDeviceRef> before = present_;
    // The loop runs over a copy because detach erases from present_; the copy also keeps each
    // handle alive during the delegate's call.
    for (const QVHidDeviceRef &handle : before) {
        const bool stillThere = std::any_of(nodes.begin(), nodes.end(),
                                            [&](const HidrawNode &n) { return sameNode(n, handle->node()); });
        if (!stillThere)
            detach(handle);
    }
    for (HidrawNode &node : nodes) {
        // present_ grows inside this loop, so a node listed twice is attached once.
        const bool known = std::any_of(present_.begin(), present_.end(),
                                       [&](const QVHidDeviceRef &h) { return sameNode(node, h->node()); });
        if (known)
            continue;
        auto handle = std::make_shared<QVHidDeviceHandle>(std::move(node), options_.opener);
        QVHidDeviceHandle *raw = handle.get();
        // The handle itself stores these connections: a shared pointer captured in them would form
        // a cycle and keep it alive for as long as they last.
        std::weak_ptr<QVHidDeviceHandle> weak = handle;
        connect(raw, &QVHidDeviceHandle::reportReceived, this, [this, weak](const QByteArray &report) {
            if (const auto h = weak.lock(); h && delegate_)
                delegate_->hidEventDeviceReturnData(h, report);
        });
        // Queued: the transport that saw the end is still inside its read when it says so.
        connect(
            raw, &QVHidDeviceHandle::gone, this,
            [this, weak] {
                if (const auto h = weak.lock())
                    detach(h);
            },
            Qt::QueuedConnection);
        // Listed before the delegate is told, so a rescan made from within that call already knows
        // the node.
        present_.push_back(handle);
        if (delegate_)
            delegate_->hidEventDeviceAttached(handle);
    }
}

void QVHidHandler::detach(const QVHidDeviceRef &handle)
{
    const auto it = std::find(present_.begin(), present_.end(), handle);
    if (it == present_.end())
        return; // told already
    // Callers pass a reference of their own, not an element of present_, which this erase would
    // destroy while it is still needed below.
    present_.erase(it);
    handle->disconnect(this);
    if (delegate_)
        delegate_->hidEventDeviceDetached(handle);
}

bool QVHidHandler::checkInputMonitoring(const QString &sysfsRoot, const QString &devRoot)
{
    for (const HidrawNode &node : platform::findHidrawNodes(sysfsRoot.toStdString(), devRoot.toStdString())) {
        if (!isTk5Device(node.vendorId, node.productId))
            continue;
        // access() tests the rights without opening the node, and one refused camera is enough to
        // make the whole answer false.
        if (::access(node.node.c_str(), R_OK | W_OK) != 0) {
            PV_LOG_WARN("no read-write access to {}", node.node);
            return false;
        }
    }
    return true;
}

} // namespace pravelo::devices
