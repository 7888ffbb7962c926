/*
 * Walks NetworkManager's D-Bus objects to find the SSID in use. activeSsid fixes a deadline, opens
 * a bus connection of its own and hands both to askBus, which reads one property after another
 * through PropertyReader: from the manager's active connections to a connection's type, state and
 * access point. The calls share that one deadline, so a later call gets only the time the earlier
 * ones left. A failed read becomes a missing value, which skips the connection or ends the search
 * without a name.
 */
#include "platform/NetworkManagerWifi.h"

#include "platform/Log.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QStringDecoder>

#include <atomic>

namespace pravelo::platform {

namespace {

constexpr const char *kService = "org.freedesktop.NetworkManager";
constexpr const char *kManagerPath = "/org/freedesktop/NetworkManager";
constexpr const char *kManagerInterface = "org.freedesktop.NetworkManager";
constexpr const char *kActiveInterface = "org.freedesktop.NetworkManager.Connection.Active";
constexpr const char *kAccessPointInterface = "org.freedesktop.NetworkManager.AccessPoint";
constexpr const char *kWirelessType = "802-11-wireless";
constexpr unsigned kStateActivated = 2; // NM_ACTIVE_CONNECTION_STATE_ACTIVATED
constexpr const char *kSystemBusDefault = "unix:path=/run/dbus/system_bus_socket";

using Clock = std::chrono::steady_clock;

// Reads properties of NetworkManager's objects until the deadline; every failure is "no value".
class PropertyReader {
public:
    PropertyReader(const QDBusConnection &bus, Clock::time_point deadline) : bus_(bus), deadline_(deadline) {}

    std::optional<QVariant> get(const QString &path, const char *interface, const char *name) const
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
        // With a wait of 200 ms and 150 ms already spent, the next call may block for 50 ms. Once
        // nothing is left no call is made, since QtDBus takes a timeout of -1 as its own, far
        // longer default.
        if (left.count() <= 0)
            return std::nullopt;
        QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), path,
                                                           QStringLiteral("org.freedesktop.DBus.Properties"),
                                                           QStringLiteral("Get"));
        call << QString::fromLatin1(interface) << QString::fromLatin1(name);
        const QDBusMessage reply = bus_.call(call, QDBus::Block, static_cast<int>(left.count()));
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return std::nullopt;
        // Get wraps its answer in a D-Bus variant, so the value lies one level deeper. An argument
        // of another type gives an invalid QVariant here, not nullopt.
        return reply.arguments().constFirst().value<QDBusVariant>().variant();
    }

private:
    // Kept by reference, so the connection must outlive the reader.
    const QDBusConnection &bus_;
    Clock::time_point deadline_;
};

// An array that QtDBus has not decoded arrives as a QDBusArgument and is read only if it really
// holds an array; a decoded list is taken as it is. Other values give an empty list, hence no
// connection to try.
QList<QDBusObjectPath> objectPaths(const QVariant &value)
{
    QList<QDBusObjectPath> paths;
    if (value.canConvert<QDBusArgument>()) {
        const QDBusArgument argument = value.value<QDBusArgument>();
        if (argument.currentType() == QDBusArgument::ArrayType)
            argument >> paths;
    } else if (value.canConvert<QList<QDBusObjectPath>>()) {
        paths = value.value<QList<QDBusObjectPath>>();
    }
    return paths;
}

std::optional<QString> utf8Text(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() converts only when its result becomes a QString, so hasError() means something only
    // after this line; keeping the result in an auto variable would test too early.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<QString> askBus(const QDBusConnection &bus, Clock::time_point deadline)
{
    const PropertyReader reader(bus, deadline);
    const auto active = reader.get(QString::fromLatin1(kManagerPath), kManagerInterface, "ActiveConnections");
    if (!active)
        return std::nullopt;
    for (const QDBusObjectPath &connection : objectPaths(*active)) {
        const auto type = reader.get(connection.path(), kActiveInterface, "Type");
        if (!type || type->toString() != QLatin1String(kWirelessType))
            continue;
        const auto state = reader.get(connection.path(), kActiveInterface, "State");
        if (!state || state->toUInt() != kStateActivated)
            continue;
        const auto accessPoint = reader.get(connection.path(), kActiveInterface, "SpecificObject");
        if (!accessPoint)
            continue;
        const QString apPath = accessPoint->value<QDBusObjectPath>().path();
        // The path "/" is how NetworkManager says that there is no object.
        if (apPath.isEmpty() || apPath == QLatin1String("/"))
            continue;
        const auto ssid = reader.get(apPath, kAccessPointInterface, "Ssid");
        if (!ssid)
            continue;
        // The first activated wireless connection whose SSID can be read settles the answer: if
        // its bytes are not UTF-8 the result is no name, and later connections are not tried.
        return utf8Text(ssid->toByteArray());
    }
    return std::nullopt;
}

} // namespace

QString NetworkManagerWifi::busAddress() const
{
    // The address given to the constructor wins over the environment, and the environment over the
    // default socket.
    if (!busAddress_.isEmpty())
        return busAddress_;
    const QString fromEnvironment = qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS");
    return fromEnvironment.isEmpty() ? QString::fromLatin1(kSystemBusDefault) : fromEnvironment;
}

std::optional<QString> NetworkManagerWifi::activeSsid(std::chrono::milliseconds wait) const
{
    const auto deadline = Clock::now() + wait;
    // Qt keeps connections by name for the whole process, so two questions under one name would
    // share a connection and the first to finish would disconnect it for both. The counter gives
    // "pravelo-nm-wifi-0", then "pravelo-nm-wifi-1".
    static std::atomic<int> serial{0};
    const QString name = QStringLiteral("pravelo-nm-wifi-%1").arg(serial.fetch_add(1));
    std::optional<QString> ssid;
    {
        // The enclosing block drops this object before disconnectFromBus, because Qt closes a
        // connection only once no QDBusConnection refers to it.
        const QDBusConnection bus = QDBusConnection::connectToBus(busAddress(), name);
        if (bus.isConnected())
            ssid = askBus(bus, deadline);
        else
            PV_LOG_DEBUG("no system bus for the Wi-Fi name: {}", bus.lastError().message().toStdString());
    }
    QDBusConnection::disconnectFromBus(name);
    return ssid;
}

} // namespace pravelo::platform
