/*
 * Carries whole HID reports between a non-blocking descriptor and Qt signals. A node path becomes
 * a descriptor, the constructor takes ownership of it and arms a read notifier, and each wake-up
 * drains the waiting reports until the descriptor has none left. End of stream or a read failure
 * closes the transport first and is announced afterwards. An fd_ of -1 is the closed state that
 * writing and the read loop both test.
 */
#include "platform/HidTransport.h"

#include "platform/Log.h"

#include <QFile>
#include <QPointer>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace pravelo::platform {

namespace {

// A hidraw read returns at most one report; 4 KiB is the kernel's largest.
constexpr int kMaxReportBytes = 4096;

} // namespace

std::unique_ptr<HidTransport> HidTransport::open(const QString &node, int *openError)
{
    const QByteArray path = QFile::encodeName(node);
    const int fd = ::open(path.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (openError)
            *openError = errno;
        return nullptr;
    }
    return std::make_unique<HidTransport>(fd);
}

HidTransport::HidTransport(int fd, QObject *parent) : QObject(parent), fd_(fd)
{
    if (fd_ < 0)
        return;
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &HidTransport::readReports);
}

HidTransport::~HidTransport() { close(); }

void HidTransport::close()
{
    // The notifier goes before the descriptor, so it never watches a number the kernel may already
    // have given to another file. Both members are reset, which makes a second call, such as the
    // destructor's, do nothing.
    if (notifier_) {
        notifier_->setEnabled(false);
        delete notifier_;
        notifier_ = nullptr;
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

int HidTransport::write(const QByteArray &report)
{
    if (fd_ < 0)
        return EBADF;
    ssize_t written = -1;
    // A socket standing in for the node must not raise SIGPIPE when its peer is gone.
    do {
        written = ::send(fd_, report.constData(), static_cast<size_t>(report.size()), MSG_NOSIGNAL);
        // send() works on sockets only. A device node fails with ENOTSOCK, and the same bytes then
        // go out through write().
        if (written < 0 && errno == ENOTSOCK)
            written = ::write(fd_, report.constData(), static_cast<size_t>(report.size()));
    } while (written < 0 && errno == EINTR);
    if (written < 0)
        return errno;
    return written == report.size() ? 0 : EIO;
}

void HidTransport::readReports()
{
    // A slot on reportReceived may close or delete this transport, so the guard and fd_ are tested
    // again before each read.
    QPointer<HidTransport> self(this);
    char buffer[kMaxReportBytes];
    while (self && fd_ >= 0) {
        const ssize_t got = ::read(fd_, buffer, sizeof buffer);
        if (got > 0) {
            emit reportReceived(QByteArray(buffer, static_cast<qsizetype>(got)));
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        // errno is saved before close() can overwrite it; 0 stands for end of stream. No member is
        // touched after gone(), so a slot may delete the transport.
        const int error = got == 0 ? 0 : errno;
        close();
        emit gone(error);
        return;
    }
}

} // namespace pravelo::platform
