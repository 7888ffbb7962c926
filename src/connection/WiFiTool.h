#pragma once
// The name of the Wi-Fi network this computer is on: the SSID of NetworkManager's activated
// wireless connection, or none when there is none, NetworkManager is absent or slow, or the name
// is not UTF-8. Any thread; it waits at most about 200 ms.

#include <QString>

#include <chrono>
#include <optional>

namespace pravelo::connection {

class WiFiTool {
public:
    static constexpr std::chrono::milliseconds kDefaultWait{200};

    // `wait` bounds the question (the default keeps the window responsive).
    static std::optional<QString> currentSSID(std::chrono::milliseconds wait = kDefaultWait);
};

} // namespace pravelo::connection
