#include "devices/PortTool.h"

#include <QHostAddress>
#include <QNetworkProxy>
#include <QUdpSocket>

namespace pravelo::devices {

bool PortTool::isPortAvailable(quint16 port)
{
    if (port == 0)
        return false;
    // Binding, not listing processes: it asks the kernel the very question the stream receiver
    // will ask, needs no external tool, and answers in microseconds.
    QUdpSocket probe;
    probe.setProxy(QNetworkProxy::NoProxy); // a local port: no proxy has a say
    const bool bound = probe.bind(QHostAddress::Any, port, QAbstractSocket::DontShareAddress);
    probe.close();
    return bound;
}

} // namespace pravelo::devices
