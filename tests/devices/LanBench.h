#pragma once
// The LAN search for the devices tests: a search client and camera answerers on a free port of
// the loopback interface only.

#include "support/TestSupport.h"

#include "camera-sim/DiscoveryResponder.h"
#include "devices/QVDiscoverService.h"
#include "devices/QVUdpClient.h"

#include <QNetworkInterface>
#include <QUdpSocket>

#include <chrono>
#include <memory>
#include <optional>

namespace pravelo::test {

// The search on a free port of the loopback interface only; the cameras answer there too.
class LanBench {
public:
    LanBench()
    {
        QUdpSocket probe;
        probe.bind(QHostAddress::AnyIPv4, 0);
        port_ = probe.localPort();
    }
    quint16 port() const { return port_; }
    static QNetworkInterface loopback() { return QNetworkInterface::interfaceFromName(QStringLiteral("lo")); }

    std::unique_ptr<pravelo::devices::QVUdpClient> client(std::chrono::milliseconds searchInterval = std::chrono::milliseconds(100))
    {
        pravelo::devices::QVUdpClient::Options options;
        options.port = port_;
        options.multicastInterface = loopback();
        options.searchInterval = searchInterval;
        options.installationId = QStringLiteral("STUDIO-ID");
        auto made = std::make_unique<pravelo::devices::QVUdpClient>(options);
        made->bindService();
        return made;
    }
    std::unique_ptr<pravelo::camsim::DiscoveryResponder> camera(const QString &name, pravelo::camsim::DiscoveryProfile profile = {})
    {
        profile.deviceName = name;
        profile.deviceId = name + QStringLiteral("-ID");
        auto made = std::make_unique<pravelo::camsim::DiscoveryResponder>(profile);
        EXPECT_TRUE(made->start(port_, loopback())) << made->errorString().toStdString();
        return made;
    }
    static pravelo::devices::QVDiscoverService::Options quick() { return {std::chrono::milliseconds(150), std::chrono::milliseconds(400)}; }

private:
    quint16 port_ = 0;
};

// The discovery entry of that name, when listed.
inline std::optional<pravelo::devices::QVDiscoverModel> entry(const pravelo::devices::QVDiscoverService &service, const QString &name)
{
    for (const pravelo::devices::QVDiscoverModel &model : service.discoverDevices()) {
        if (model.deviceName() == name)
            return model;
    }
    return std::nullopt;
}

} // namespace pravelo::test
