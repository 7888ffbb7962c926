/*
 * Maps battery, signal and address readings to icon names through fixed thresholds whose upper
 * bounds are inclusive.
 */
#include "assist/CameraRowLooks.h"

namespace pravelo::assist {

std::optional<QString> batteryImageName(int battery, bool charging)
{
    if (battery > 100)
        return std::nullopt;
    int level = 0;
    // Charging has four steps instead of five: 70 gives charge_level_3, but electricity_level_4 on
    // battery.
    if (charging)
        level = battery <= 20 ? 1 : battery <= 40 ? 2 : battery <= 80 ? 3 : 4;
    else
        level = battery <= 20 ? 1 : battery <= 40 ? 2 : battery <= 60 ? 3 : battery <= 80 ? 4 : 5;
    return QStringLiteral("%1_level_%2").arg(charging ? QStringLiteral("charge") : QStringLiteral("electricity")).arg(level);
}

std::optional<QString> rssiImageName(int rssi)
{
    if (rssi > 100)
        return std::nullopt;
    return QStringLiteral("rssi_level_%1").arg(rssi <= 30 ? 1 : rssi <= 70 ? 2 : 3);
}

QString networkLinkImageName(const QString &shown, const QString &ip, const QString &wiredIP, int rssi)
{
    QString name = shown;
    if (!wiredIP.isEmpty())
        name = QString::fromLatin1(kLinkWiredImage);
    // Checked last, so Wi-Fi wins over wired when both addresses exist; an rssi above 100 leaves
    // the wired icon.
    if (!ip.isEmpty())
        if (const auto signal = rssiImageName(rssi))
            name = *signal;
    return name;
}

} // namespace pravelo::assist
