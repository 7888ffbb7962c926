#pragma once
// Which status icon a camera row shows for what the camera reports: the battery, the Wi-Fi
// signal and the link (wired, USB or Wi-Fi). Pure functions, so the thresholds are tested as
// tables. A value out of range (above 100) keeps the icon that is shown.

#include <QString>

#include <optional>

namespace pravelo::assist {

inline constexpr const char *kLinkWifiImage = "device_list_wifi";
inline constexpr const char *kLinkWiredImage = "device_list_line_link";
inline constexpr const char *kLinkUsbImage = "device_list_usb";
inline constexpr const char *kBatteryFullImage = "electricity_level_5";

// "electricity_level_1..5" or, while charging, "charge_level_1..4"; nullopt above 100.
std::optional<QString> batteryImageName(int battery, bool charging);
// "rssi_level_1..3"; nullopt above 100.
std::optional<QString> rssiImageName(int rssi);
// The link icon of a network camera after a report: the wired icon while it has a wired address,
// the signal icon whenever it has a Wi-Fi address; otherwise `shown` stays.
QString networkLinkImageName(const QString &shown, const QString &ip, const QString &wiredIP, int rssi);

} // namespace pravelo::assist
