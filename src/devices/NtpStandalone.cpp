/*
 * Runs a small UDP time server on its own thread and offers a client query that measures the clock
 * offset to such a server. ntpServerStart opens the log and an eventfd, then hands both to
 * serverLoop, which waits on the socket and the eventfd together. ntpServerStop clears the running
 * flag, writes to the eventfd, joins the thread and only then closes the descriptors. The
 * process-wide ServerState ties start and stop together, while ntpGetTime works on a socket of its
 * own and shares nothing with them.
 */
#include "devices/NtpStandalone.h"

#include "platform/AppPaths.h"
#include "devices/QVNtpServer.h"

#include <QFile>
#include <QtEndian>

#include <atomic>
#include <cerrno>
#include "platform/Log.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace pravelo::devices {

using namespace pravelo::platform;

namespace {

constexpr char kLogName[] = "ntpLog.txt";
constexpr char kVersion[] = "ntp_v0.3"; // written with its terminating zero: 9 bytes
constexpr int kMessageBytes = 32;
constexpr char kThreadName[] = "ntp-server"; // at most 15 characters: the system's limit

struct ServerState {
    std::mutex mutex; // serialises start and stop; guards the fields below
    std::thread thread; // named kThreadName; joined by ntpServerStop
    int logFd = -1;
    int wakeFd = -1; // an eventfd the stop writes to, ending the wait of the loop
    std::atomic<bool> running{false};
};

ServerState &serverState()
{
    // Static storage keeps the running flag valid for the server thread, which holds a pointer to
    // it.
    static ServerState state;
    return state;
}

void writeLog(int fd, const char *text, size_t length)
{
    if (fd >= 0 && ::write(fd, text, length) < 0) {
        // The log is informational; the server runs on without it.
    }
}

void writeLog(int fd, const char *text) { writeLog(fd, text, std::strlen(text)); }

// Reads eight little-endian bytes as a double. The bits are copied, not cast, so the position in
// the message needs no alignment.
double readDouble(const unsigned char *bytes)
{
    const QByteArray raw = QByteArray::fromRawData(reinterpret_cast<const char *>(bytes), 8);
    const quint64 bits = qFromLittleEndian<quint64>(raw.constData());
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Works on copies of the descriptors and touches no field of ServerState but the atomic flag. It
// never takes the state's mutex, so ntpServerStop can hold that mutex while joining.
void serverLoop(int port, int logFd, int wakeFd, const std::atomic<bool> *running)
{
    // The digits mark progress: 0 on entry, 1 with a socket, 2 once bound, 3 at each turn of the
    // loop; ntpServerStop adds the 4.
    writeLog(logFd, "0\n");
    const int sock = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sock < 0) {
        std::perror("socket");
        return;
    }
    writeLog(logFd, "1\n");
    const int reuse = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(static_cast<uint16_t>(port));
    if (::bind(sock, reinterpret_cast<const sockaddr *>(&local), sizeof local) < 0) {
        std::perror("bind");
        ::close(sock);
        return;
    }
    writeLog(logFd, "2\n");
    while (running->load()) {
        writeLog(logFd, "3\n");
        // No timeout is set: an idle server sleeps until a datagram arrives or the stop writes to
        // wakeFd.
        pollfd fds[2] = {{sock, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            // An interrupted wait goes back through the running check.
            if (errno == EINTR)
                continue;
            std::perror("poll");
            break;
        }
        // Checked before the socket, so a stop wins over a waiting request.
        if (fds[1].revents != 0)
            break; // stopped
        unsigned char request[kMessageBytes];
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        // MSG_TRUNC reports a datagram's real length, so a longer one is recognised and skipped.
        const ssize_t n = ::recvfrom(sock, request, sizeof request, MSG_TRUNC, reinterpret_cast<sockaddr *>(&from),
                                     &fromLength);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            std::perror("recv");
            break;
        }
        if (n != kMessageBytes)
            continue; // not a request: an empty or odd-sized datagram does not stop the server
        // The request bytes are wrapped without a copy; they live in this turn's stack buffer, so
        // nothing may keep that array beyond the turn.
        const QByteArray reply = QVNtpServer::reponseData(
            QByteArray::fromRawData(reinterpret_cast<const char *>(request), kMessageBytes), ntpGetCurrentTime());
        if (::sendto(sock, reply.constData(), reply.size(), 0, reinterpret_cast<const sockaddr *>(&from),
                     fromLength) < 0) {
            std::perror("sendto");
            break;
        }
    }
    ::close(sock);
}

} // namespace

double ntpGetCurrentTime()
{
    timeval tv{};
    if (::gettimeofday(&tv, nullptr) != 0)
        return -1.0;
    // For present-day dates neighbouring doubles lie about 0.24 microseconds apart, so the
    // microseconds survive the sum.
    return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) * 0.000001;
}

int ntpServerStart(int port)
{
    ServerState &s = serverState();
    std::lock_guard lock(s.mutex);
    // A thread stays joinable after its loop has ended by itself, for instance when bind failed,
    // so EBUSY is returned until ntpServerStop has joined it.
    if (s.thread.joinable())
        return EBUSY;

    // In the studio's own log folder, readable by all and writable by the user only.
    const QByteArray path = QFile::encodeName(pravelo::platform::AppPaths::logDir() + QLatin1Char('/') + QLatin1String(kLogName));
    s.logFd = ::open(path.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // The mode given to open is reduced by the umask and ignored for an existing file, hence the
    // explicit fchmod. Without a log the server still starts, as writeLog skips a negative
    // descriptor.
    if (s.logFd >= 0) {
        ::fchmod(s.logFd, 0644);
        writeLog(s.logFd, kVersion, sizeof kVersion);
    } else {
        std::perror("open ntp log");
    }
    s.wakeFd = ::eventfd(0, EFD_CLOEXEC);
    if (s.wakeFd < 0) {
        // Saved first, because close may change errno.
        const int error = errno;
        if (s.logFd >= 0)
            ::close(s.logFd);
        s.logFd = -1;
        return error;
    }
    // Set before the thread exists; otherwise the loop could find false and end at once.
    s.running.store(true);
    try {
        s.thread = std::thread([port, logFd = s.logFd, wakeFd = s.wakeFd, running = &s.running] {
            ::pthread_setname_np(::pthread_self(), kThreadName);
            serverLoop(port, logFd, wakeFd, running);
        });
    } catch (const std::system_error &e) {
        // Everything opened above is undone, so that a later start finds the state as it was
        // before this one.
        s.running.store(false);
        ::close(s.wakeFd);
        s.wakeFd = -1;
        if (s.logFd >= 0)
            ::close(s.logFd);
        s.logFd = -1;
        return e.code().value();
    }
    return 0;
}

void ntpServerStop()
{
    ServerState &s = serverState();
    std::lock_guard lock(s.mutex);
    if (!s.thread.joinable())
        return;
    // The flag alone would not end a poll without a timeout; the eventfd write below wakes it.
    s.running.store(false);
    const uint64_t one = 1;
    if (::write(s.wakeFd, &one, sizeof one) < 0)
        std::perror("ntp stop");
    // The descriptors may be closed only after the join, since the loop uses them until it
    // returns; it also puts the "4" after the loop's last mark.
    s.thread.join();
    PV_LOG_DEBUG("ntp_server quit sucess");
    writeLog(s.logFd, "4\n");
    if (s.logFd >= 0)
        ::close(s.logFd);
    s.logFd = -1;
    ::close(s.wakeFd);
    s.wakeFd = -1;
}

// Sends one request and derives the offset from four times: t1 sent and t4 received by this clock,
// t2 and t3 from the server. `offset` is written on success only.
int ntpGetTime(const char *address, int port, double *offset)
{
    const int sock = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sock < 0) {
        std::perror("socket");
        return -1;
    }
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(static_cast<uint16_t>(port));
    // Connected, so that only the server's own datagram is taken as its answer.
    if (::inet_pton(AF_INET, address, &server.sin_addr) != 1) {
        PV_LOG_ERROR("sendto: not an IPv4 address: {}", address);
        ::close(sock);
        return -1;
    }
    // On a UDP socket this sends nothing; it just fixes the peer.
    if (::connect(sock, reinterpret_cast<const sockaddr *>(&server), sizeof server) < 0) {
        std::perror("sendto");
        ::close(sock);
        return -1;
    }
    QByteArray request(kMessageBytes, '\0');
    const double t1 = ntpGetCurrentTime();
    quint64 bits = 0;
    std::memcpy(&bits, &t1, sizeof bits);
    // The send time fills bytes 24 to 31 and the rest stays zero; the answer is expected to bring
    // it back at byte 8.
    qToLittleEndian<quint64>(bits, request.data() + 24);
    if (::send(sock, request.constData(), request.size(), 0) < 0) {
        std::perror("sendto");
        ::close(sock);
        return -1;
    }
    pollfd fd{sock, POLLIN, 0};
    const int ready = ::poll(&fd, 1, 1000);
    if (ready < 0) {
        std::perror("select");
        ::close(sock);
        return -1;
    }
    if (ready == 0) {
        PV_LOG_DEBUG("timeOut");
        ::close(sock);
        return -1;
    }
    unsigned char reply[kMessageBytes];
    const ssize_t n = ::recv(sock, reply, sizeof reply, MSG_TRUNC);
    ::close(sock);
    // Covers a failed recv (-1) as well as short and overlong answers, whose real length MSG_TRUNC
    // reports.
    if (n != kMessageBytes)
        return -1;
    const double t1Echo = readDouble(reply + 8);
    const double t2 = readDouble(reply + 16);
    const double t3 = readDouble(reply + 24);
    const double t4 = ntpGetCurrentTime();
    // Round trip without the server's own time. With t1 = 100.000, t2 = 105.004, t3 = 105.005 and
    // t4 = 100.009 it is 5.004 - 4.996 = 0.008, which is accepted, and the offset is 5.000:
    // positive when the server's clock is ahead.
    const double delay = (t2 - t1Echo) - (t3 - t4);
    if (delay < -0.02 || delay > 0.02)
        return -1;
    *offset = ((t2 - t1Echo) + (t3 - t4)) / 2;
    PV_LOG_DEBUG("find correct time,the distance is {:f}", *offset);
    return 0;
}

void ntpThreadExit() { ::pthread_exit(nullptr); }

} // namespace pravelo::devices
