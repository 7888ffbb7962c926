#pragma once
// The Wi-Fi network this computer is on, as NetworkManager tells it over the system D-Bus: the
// SSID of the access point behind the active 802-11-wireless connection whose state is
// "activated". No NetworkManager, no such connection, a name that is not UTF-8 or an answer that
// does not come within the wait: no name.
//
// Every question opens its own private connection to the bus and closes it again, so any thread
// may ask, and a bus address set for tests (DBUS_SYSTEM_BUS_ADDRESS) is read at each question.
// The whole question is bounded by the wait given (about 200 ms by default), so a stalled
// NetworkManager never freezes the window that asks.

#include <QString>

#include <chrono>
#include <optional>

namespace pravelo::platform {

class NetworkManagerWifi {
public:
    static constexpr std::chrono::milliseconds kDefaultWait{200};

    // The system bus, or the one DBUS_SYSTEM_BUS_ADDRESS names.
    NetworkManagerWifi() = default;
    // A bus at this address (tests).
    explicit NetworkManagerWifi(QString busAddress) : busAddress_(std::move(busAddress)) {}

    std::optional<QString> activeSsid(std::chrono::milliseconds wait = kDefaultWait) const;

    // The address questions go to.
    QString busAddress() const;

private:
    QString busAddress_;
};

} // namespace pravelo::platform
