#pragma once
// Watches whether the computer has a usable network path, and what kind. Every update (also one
// right after the start, and one whenever anything of the path changes, even when the fields read
// the same) is posted as kNetworkconnectivityStatusChanged; the discovery service drops the
// cameras it found when it sees it.
//
// Linux stand-in: QNetworkInformation (NetworkManager or GLib backend). Without a backend the
// reachability is unknown, which counts as connected, and only the start notice is posted.
// Lives on the main thread.

#include <QNetworkInformation>
#include <QObject>

#include <optional>

namespace pravelo::devices {

class NetworkMonitor : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kNetworkconnectivityStatusChanged = "kNetworkconnectivityStatusChanged";

    enum class ConnectionType { Other, Wifi, Cellular, Loopback, WiredEthernet };

    struct PathState {
        bool isConnected = false;
        bool isExpensive = false;
        std::optional<ConnectionType> currentConnectionType;
    };

    // Made after the QCoreApplication exists, on the main thread.
    explicit NetworkMonitor(QObject *parent = nullptr);

    void startMonitoring();
    void stopMonitoring();

    bool isConnected() const { return state_.isConnected; }
    bool isExpensive() const { return state_.isExpensive; }
    std::optional<ConnectionType> currentConnectionType() const { return state_.currentConnectionType; }

    // The state a platform report stands for: anything but "disconnected" counts as usable.
    static PathState stateFrom(QNetworkInformation::Reachability reachability,
                               QNetworkInformation::TransportMedium medium, bool metered);

signals:
    // kNetworkconnectivityStatusChanged
    void networkconnectivityStatusChanged();

private:
    void update();

    PathState state_; // main thread only
    bool monitoring_ = false;
    QMetaObject::Connection reachabilityConnection_;
    QMetaObject::Connection mediumConnection_;
    QMetaObject::Connection meteredConnection_;
};

} // namespace pravelo::devices
