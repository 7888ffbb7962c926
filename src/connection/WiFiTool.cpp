/*
 * Passes each question, with its time bound, to a NetworkManagerWifi object made for that call
 * alone.
 */
#include "connection/WiFiTool.h"

#include "platform/NetworkManagerWifi.h"

namespace pravelo::connection {

std::optional<QString> WiFiTool::currentSSID(std::chrono::milliseconds wait)
{
    return platform::NetworkManagerWifi().activeSsid(wait);
}

} // namespace pravelo::connection
