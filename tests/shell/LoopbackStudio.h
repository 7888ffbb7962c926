#pragma once
// The start options of a studio under test that keeps off the cameras' real ports: its camera
// search on the loopback interface and a free port, no NTP port of its own.

#include <QNetworkInterface>

#include <chrono>

#include "devices/QVConnectedService.h"
#include "devices/QVUdpClient.h"
#include "shell/AppDelegate.h"

namespace pravelo::test {

// A search client on loopback; it lives as the camera service does, so nobody deletes it. On port
// 0 no camera ever answers; on a port of the test's, camera peers listening there do.
inline devices::QVUdpClient *newLoopbackSearchClient(quint16 port = 0,
                                                     std::chrono::milliseconds interval = std::chrono::seconds(2))
{
    devices::QVUdpClient::Options search;
    search.port = port;
    search.installationId = QStringLiteral("LOOPBACK-TESTS");
    search.searchInterval = interval;
    search.multicastInterface = QNetworkInterface::interfaceFromName(QStringLiteral("lo"));
    return new devices::QVUdpClient(search);
}

inline shell::AppStartOptions loopbackStartOptions(devices::QVUdpClient *client = newLoopbackSearchClient())
{
    client->bindService();
    devices::QVConnectedService::Options service;
    service.ntpPort = 0;
    service.udpClient = client;
    return shell::AppStartOptions{service};
}

// The same, with the assist panel in the window the delegate makes.
inline shell::AppStartOptions withAssistPanel(shell::AppStartOptions options)
{
    options.assistPanel = true;
    return options;
}

} // namespace pravelo::test
