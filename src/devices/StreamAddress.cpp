/*
 * Chooses the listening ports for a camera's two streams and builds the RIST URLs around them. The
 * last number of the camera's address sets where the search starts in each port range, and a
 * stream without a free port keeps an empty URL. StreamPortLedger runs the same choice under a
 * lock and also skips ports held by other owners, which stay held until the owner releases them or
 * claims again.
 */
#include "devices/StreamAddress.h"

#include "devices/JsonText.h"
#include "platform/Log.h"

#include <QRandomGenerator>

#include <algorithm>
#include <array>
#include <numeric>

#include <arpa/inet.h>

namespace pravelo::devices {

int lastAddressNumber(const QString &host)
{
    const QString last = host.section(QLatin1Char('.'), -1);
    const std::int64_t n = int64Value(QJsonValue(last));
    // A last part of 42 gives 42, while 300 is out of range and gives 0.
    return (n >= 0 && n <= 255) ? static_cast<int>(n) : 0;
}

std::optional<quint16> findStreamPort(int base, int lastNumber, const PortCheck &isFree)
{
    std::array<int, kPortSteps> steps{};
    std::iota(steps.begin(), steps.end(), 0);
    // The first candidate first; the others in random order, each once.
    std::shuffle(steps.begin() + 1, steps.end(), *QRandomGenerator::global());
    for (const int k : steps) {
        // With base 10000 and number 42 the first candidate is 10042; k = 1 gives 10298 and k =
        // 107 gives 37434.
        const int port = base + lastNumber + k * kPortStride;
        // Guards the cast to 16 bits. The two bases in use stay below it, as 37768 + 255 + 107 *
        // 256 is 65415.
        if (port > 65535)
            continue;
        if (isFree(static_cast<quint16>(port)))
            return static_cast<quint16>(port);
    }
    PV_LOG_ERROR("findStreamPort: all {} candidate ports from {} in steps of {} are busy; no stream address",
                 kPortSteps, base + lastNumber, kPortStride);
    return std::nullopt;
}

std::optional<QString> addressLiteral(const QJsonValue &reported)
{
    if (!reported.isString())
        return std::nullopt;
    const QString text = reported.toString();
    const QByteArray latin = text.toLatin1();
    if (text.isEmpty() || text.size() > INET6_ADDRSTRLEN || QString::fromLatin1(latin) != text)
        return std::nullopt;
    // inet_pton accepts exactly the literal forms: dotted-quad IPv4 and IPv6 without a zone.
    unsigned char buffer[sizeof(struct in6_addr)];
    // Only the result code is used; the buffer has the size of the larger IPv6 form, so it fits
    // both calls.
    if (::inet_pton(AF_INET, latin.constData(), buffer) == 1 || ::inet_pton(AF_INET6, latin.constData(), buffer) == 1)
        return text;
    return std::nullopt;
}

QString ristListenUrl(const QString &address, quint16 port)
{
    const QString host = address.contains(QLatin1Char(':')) ? QLatin1Char('[') + address + QLatin1Char(']') : address;
    return QStringLiteral("rist://@%1:%2").arg(host).arg(port);
}

StreamUrls makeStreamUrls(const QString &cameraHost, const QString &appLocalhost, const PortCheck &isFree)
{
    const int n = lastAddressNumber(cameraHost);
    StreamUrls urls;
    urls.pullPort = findStreamPort(kPullPortBase, n, isFree);
    if (urls.pullPort)
        urls.pullRistUrl = ristListenUrl(appLocalhost, *urls.pullPort);
    urls.pushPort = findStreamPort(kPushPortBase, n, isFree);
    if (urls.pushPort)
        urls.pushRistUrl = ristListenUrl(appLocalhost, *urls.pushPort);
    return urls;
}

StreamUrls StreamPortLedger::claimUrls(const void *owner, const QString &cameraHost, const QString &appLocalhost,
                                       const PortCheck &isFree)
{
    std::lock_guard lock(mutex_);
    // Dropped first, so an owner that claims again can get its earlier ports back.
    held_.erase(owner);
    // The mutex is already locked here, so the check uses heldLocked(); isHeld() would lock it a
    // second time. For the same reason isFree must not call back into this ledger.
    const StreamUrls urls =
        makeStreamUrls(cameraHost, appLocalhost, [&](quint16 port) { return !heldLocked(port) && isFree(port); });
    std::vector<quint16> ports;
    for (const auto &port : {urls.pullPort, urls.pushPort})
        if (port)
            ports.push_back(*port);
    // An owner that got no port has no entry, and release() then finds nothing to erase.
    if (!ports.empty())
        held_[owner] = std::move(ports);
    return urls;
}

void StreamPortLedger::release(const void *owner)
{
    std::lock_guard lock(mutex_);
    held_.erase(owner);
}

bool StreamPortLedger::isHeld(quint16 port) const
{
    std::lock_guard lock(mutex_);
    return heldLocked(port);
}

bool StreamPortLedger::heldLocked(quint16 port) const
{
    return std::any_of(held_.begin(), held_.end(), [port](const auto &entry) {
        return std::find(entry.second.begin(), entry.second.end(), port) != entry.second.end();
    });
}

} // namespace pravelo::devices
