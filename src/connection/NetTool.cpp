/*
 * Turns the system's interface list into pairs of address and netmask text. getIFAddresses()
 * obtains the list, passes it on and frees it; fromInterfaceList() filters entries by flags and
 * family and converts the address, then the mask. The results own their strings, so none points
 * into the freed list.
 */
#include "connection/NetTool.h"

#include <QStringDecoder>

#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <sys/socket.h>

#include <optional>

namespace pravelo::connection {

namespace {

// getnameinfo() wants the size that fits the family. The caller lets only the two IP families
// through, so whatever is not IPv6 counts as IPv4.
socklen_t addressLength(const sockaddr *address)
{
    return address->sa_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
}

std::optional<QString> utf8(const char *text)
{
    // Stateless makes a sequence cut off at the end an error instead of holding it for a next
    // call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Storing the result as a QString runs the conversion, which must happen before hasError() is
    // asked.
    QString decoded = decoder.decode(QByteArrayView(text));
    if (decoder.hasError())
        return std::nullopt;
    return decoded;
}

// The numeric text of an address: nullopt when it cannot be converted.
std::optional<QString> numericText(const sockaddr *address)
{
    char host[NI_MAXHOST] = {};
    if (::getnameinfo(address, addressLength(address), host, sizeof(host), nullptr, 0, NI_NUMERICHOST) != 0)
        return std::nullopt;
    return utf8(host);
}

} // namespace

QList<NetTool::NetInfo> NetTool::getIFAddresses()
{
    ifaddrs *list = nullptr;
    if (::getifaddrs(&list) != 0)
        return {};
    QList<NetInfo> infos = fromInterfaceList(list);
    ::freeifaddrs(list);
    return infos;
}

QList<NetTool::NetInfo> NetTool::fromInterfaceList(const ifaddrs *list)
{
    constexpr unsigned kWanted = IFF_UP | IFF_RUNNING;
    QList<NetInfo> infos;
    for (const ifaddrs *entry = list; entry; entry = entry->ifa_next) {
        // One comparison tests three flags: the masked value equals kWanted only with up and
        // running set and loopback clear. ifa_addr may be null.
        if ((entry->ifa_flags & (kWanted | IFF_LOOPBACK)) != kWanted || !entry->ifa_addr)
            continue;
        const int family = entry->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6)
            continue;
        const std::optional<QString> ip = numericText(entry->ifa_addr);
        if (!ip)
            continue;
        // A missing or unconvertible netmask is shown as empty text; only text that is not
        // UTF-8 drops the entry.
        QString netmask;
        if (entry->ifa_netmask) {
            char mask[NI_MAXHOST] = {};
            if (::getnameinfo(entry->ifa_netmask, addressLength(entry->ifa_addr), mask, sizeof(mask), nullptr, 0,
                              NI_NUMERICHOST) == 0) {
                const std::optional<QString> text = utf8(mask);
                if (!text)
                    continue;
                netmask = *text;
            }
        }
        infos.append(NetInfo(*ip, netmask));
    }
    return infos;
}

} // namespace pravelo::connection
