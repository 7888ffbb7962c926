#pragma once
// The addresses of this computer's working network interfaces, with their netmasks, as numeric
// text. Stateless; any thread.

#include <QList>
#include <QString>

struct ifaddrs;

namespace pravelo::connection {

class NetTool {
public:
    // One interface address; made only with both texts.
    struct NetInfo {
        NetInfo(QString ipText, QString netmaskText) : ip(std::move(ipText)), netmask(std::move(netmaskText)) {}
        QString ip;      // as getnameinfo writes it (NI_NUMERICHOST), an IPv6 one with its scope
        QString netmask; // the same form; empty when the interface gives none
    };

    // The IPv4 and IPv6 addresses of the interfaces that are up and running and not loopback, in
    // the system's order; empty when the system cannot list them.
    static QList<NetInfo> getIFAddresses();
    // The same over a list the caller holds (getIFAddresses passes the system's). An entry
    // without an address, or whose address or netmask text is not UTF-8, is left out.
    static QList<NetInfo> fromInterfaceList(const ifaddrs *list);
};

} // namespace pravelo::connection
