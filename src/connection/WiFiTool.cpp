#include "connection/WiFiTool.h"

#include "platform/NetworkManagerWifi.h"

namespace pravelo::connection {

std::optional<QString> WiFiTool::currentSSID() { return platform::NetworkManagerWifi().activeSsid(); }

} // namespace pravelo::connection
