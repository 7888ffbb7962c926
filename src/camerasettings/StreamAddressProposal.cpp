/*
 * Proposes a rist address whose port depends on the camera's last IPv4 number and a random step,
 * and rewrites addresses into listener form. It keeps no state; the port check tells only what is
 * free at that moment and reserves nothing.
 */
#include "camerasettings/StreamAddressProposal.h"

#include "devices/PortTool.h"

#include <QHostAddress>
#include <QRandomGenerator>

#include <algorithm>
#include <array>
#include <numeric>

namespace pravelo::camerasettings {

int StreamAddressProposal::lastOctet(const QString &host)
{
    // Four dotted numbers only: the parser would also take short forms such as "10.20".
    if (host.count(QLatin1Char('.')) != 3)
        return 0;
    bool ok = false;
    const QHostAddress address(host);
    const quint32 ipv4 = address.toIPv4Address(&ok);
    // An IPv4-mapped IPv6 host is not an IPv4 host for this purpose: "0 for anything else".
    if (!ok || address.protocol() != QAbstractSocket::IPv4Protocol)
        return 0;
    // The low byte is the last number: a host ending in .20 gives 20.
    return static_cast<int>(ipv4 & 0xFFu);
}

QString StreamAddressProposal::propose(const QString &host, const PortCheck &portAvailable)
{
    const int last = lastOctet(host);
    std::array<int, kCandidates> order{};
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), *QRandomGenerator::global());
    // Stays in force when no candidate passes the check.
    int port = kFirstPort + last;
    for (const int r : order) {
        // With last = 20 and r = 3 this is 37768 + 20 + 768 = 38556. As last is below the stride
        // of 256, cameras with different last numbers never share a candidate. The largest, 65415,
        // still fits the quint16 below.
        const int candidate = kFirstPort + last + kPortStride * r;
        const auto available = static_cast<quint16>(candidate);
        if (portAvailable ? portAvailable(available) : devices::PortTool::isPortAvailable(available)) {
            port = candidate;
            break;
        }
    }
    return QStringLiteral("rist://%1:%2").arg(host).arg(port);
}

QString StreamAddressProposal::listenerForm(const QString &address)
{
    // Without this test the replacement would double the "@".
    if (address.startsWith(QLatin1String("rist://@")))
        return address;
    QString shown = address;
    shown.replace(QLatin1String("rist://"), QLatin1String("rist://@"));
    return shown;
}

} // namespace pravelo::camerasettings
