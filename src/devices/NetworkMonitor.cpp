/*
 * Turns the reports of QNetworkInformation into a PathState and signals after each refresh. The
 * reachability, medium and metered signals all lead to update(), which reads the three values
 * afresh instead of relying on signal arguments. Starting also queues one update, so listeners get
 * a first state even without a backend.
 */
#include "devices/NetworkMonitor.h"

#include "platform/Log.h"

namespace pravelo::devices {

NetworkMonitor::NetworkMonitor(QObject *parent) : QObject(parent) {}

NetworkMonitor::PathState NetworkMonitor::stateFrom(QNetworkInformation::Reachability reachability,
                                                    QNetworkInformation::TransportMedium medium, bool metered)
{
    using R = QNetworkInformation::Reachability;
    using M = QNetworkInformation::TransportMedium;
    PathState state;
    // Unknown, local and site reachability all count as connected; Disconnected alone does not.
    state.isConnected = reachability != R::Disconnected;
    state.isExpensive = metered;
    switch (medium) {
    case M::Ethernet: state.currentConnectionType = ConnectionType::WiredEthernet; break;
    case M::WiFi: state.currentConnectionType = ConnectionType::Wifi; break;
    case M::Cellular: state.currentConnectionType = ConnectionType::Cellular; break;
    case M::Bluetooth: state.currentConnectionType = ConnectionType::Other; break;
    // The type stays empty, which keeps "not known" apart from Other.
    case M::Unknown: break;
    }
    return state;
}

void NetworkMonitor::startMonitoring()
{
    if (monitoring_)
        return;
    monitoring_ = true;
    // The instance is shared by the whole process, so a backend is loaded only when none is there
    // yet.
    if (!QNetworkInformation::instance() &&
        !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        PV_LOG_WARN("NetworkMonitor: no network-information backend; the network counts as reachable");
    if (auto *info = QNetworkInformation::instance()) {
        reachabilityConnection_ =
            connect(info, &QNetworkInformation::reachabilityChanged, this, &NetworkMonitor::update);
        mediumConnection_ = connect(info, &QNetworkInformation::transportMediumChanged, this, &NetworkMonitor::update);
        meteredConnection_ = connect(info, &QNetworkInformation::isMeteredChanged, this, &NetworkMonitor::update);
    }
    // The first update follows the start, as a platform monitor delivers its current path.
    QMetaObject::invokeMethod(this, &NetworkMonitor::update, Qt::QueuedConnection);
}

void NetworkMonitor::stopMonitoring()
{
    // state_ is left as it was, so the getters go on giving the last state seen.
    monitoring_ = false;
    disconnect(reachabilityConnection_);
    disconnect(mediumConnection_);
    disconnect(meteredConnection_);
}

void NetworkMonitor::update()
{
    // The queued first update can still arrive after stopMonitoring, as disconnecting does not
    // remove it; this check discards it.
    if (!monitoring_)
        return;
    const auto *info = QNetworkInformation::instance();
    state_ = info ? stateFrom(info->reachability(), info->transportMedium(), info->isMetered())
                  : stateFrom(QNetworkInformation::Reachability::Unknown,
                              QNetworkInformation::TransportMedium::Unknown, false);
    emit networkconnectivityStatusChanged();
}

} // namespace pravelo::devices
