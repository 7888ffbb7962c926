#pragma once
// NetworkManager for tests: a private D-Bus daemon, and python3-dbusmock's "networkmanager"
// template serving on it as if it were the system bus. The test shapes the mock through the mock
// interface (a Wi-Fi device, an access point, an active connection) and points the studio at the
// bus by its address (or by DBUS_SYSTEM_BUS_ADDRESS, which setAsSystemBus() sets for this process).

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <string>

#include "support/PeerProcess.h"
#include "support/Wait.h"

namespace pravelo::test {

class NetworkManagerMock {
public:
    static constexpr const char *kService = "org.freedesktop.NetworkManager";
    static constexpr const char *kPath = "/org/freedesktop/NetworkManager";
    static constexpr unsigned kActivated = 2;
    static constexpr unsigned kActivating = 1;

    // A bus without NetworkManager; start() puts the mock on it.
    NetworkManagerMock()
    {
        if (!daemon_.start({"dbus-daemon", "--session", "--nofork", "--print-address=1"}, {}, true)) {
            ADD_FAILURE() << "dbus-daemon did not start";
            return;
        }
        std::string line;
        if (!daemon_.readLine(line, kWaitLimit)) {
            ADD_FAILURE() << "dbus-daemon printed no address";
            return;
        }
        address_ = QString::fromStdString(line).trimmed();
    }
    ~NetworkManagerMock()
    {
        if (setSystemBus_ && previousSystemBus_)
            qputenv("DBUS_SYSTEM_BUS_ADDRESS", *previousSystemBus_);
        else if (setSystemBus_)
            qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
        mock_.kill(SIGKILL);
        QDBusConnection::disconnectFromBus(connectionName());
        daemon_.kill(SIGKILL);
    }

    QString address() const { return address_; }

    // This process's system bus becomes the mock's bus until the mock goes.
    void setAsSystemBus()
    {
        setSystemBus_ = true;
        if (qEnvironmentVariableIsSet("DBUS_SYSTEM_BUS_ADDRESS"))
            previousSystemBus_ = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", address_.toUtf8());
    }

    // Starts NetworkManager's mock and waits until it owns its name.
    bool start()
    {
        const std::string systemBus = "DBUS_SYSTEM_BUS_ADDRESS=" + address_.toStdString();
        if (!mock_.start({"/usr/bin/env", systemBus, "/usr/bin/python3", "-m", "dbusmock", "--template", "networkmanager",
                          "--system"}))
            return false;
        return waitUntil(
            [this] {
                const auto reply = bus().interface()->isServiceRegistered(QString::fromLatin1(kService));
                return reply.isValid() && reply.value();
            },
            std::chrono::seconds(60)); // python starts slowly on a busy machine
    }

    // A Wi-Fi device with an access point named `ssid`; with `state`, an active connection to it.
    // Returns the access point's path.
    QString addWifi(const QString &ssid, std::optional<unsigned> state = kActivated)
    {
        const QString device = call("AddWiFiDevice", {QStringLiteral("wlan0"), QStringLiteral("wlan0"), 100u});
        const QString accessPoint = call("AddAccessPoint", {device, QStringLiteral("ap0"), ssid,
                                                            QStringLiteral("11:22:33:44:55:66"), 2u, 2437u, 54000u,
                                                            QVariant::fromValue<uchar>(80), 0x100u});
        const QString connection = call("AddWiFiConnection", {device, QStringLiteral("conn0"), ssid,
                                                              QStringLiteral("wpa-psk")});
        if (state)
            call("AddActiveConnection", {QStringList{device}, connection, accessPoint, QStringLiteral("active0"), *state});
        return accessPoint;
    }

    // Replaces the access point's name bytes (for names that are not UTF-8).
    void setSsidBytes(const QString &accessPoint, const QByteArray &ssid)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                              QStringLiteral("org.freedesktop.DBus.Mock"),
                                                              QStringLiteral("SetProperty"));
        message << accessPoint << QStringLiteral("org.freedesktop.NetworkManager.AccessPoint")
                << QStringLiteral("Ssid") << QVariant::fromValue(QDBusVariant(ssid));
        const QDBusMessage reply = bus().call(message);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }

    // The mock stops answering (SIGSTOP) while it keeps its name on the bus.
    void freeze() { ::kill(static_cast<pid_t>(mock_.pid()), SIGSTOP); }

private:
    QString connectionName() const { return QStringLiteral("nm-mock-") + address_; }
    QDBusConnection bus() const { return QDBusConnection::connectToBus(address_, connectionName()); }

    QString call(const char *method, const QVariantList &arguments)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                              QStringLiteral("org.freedesktop.DBus.Mock"),
                                                              QString::fromLatin1(method));
        message.setArguments(arguments);
        const QDBusMessage reply = bus().call(message);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << method << ": " << reply.errorMessage().toStdString();
        return reply.arguments().isEmpty() ? QString() : reply.arguments().constFirst().toString();
    }

    pravelo::test::Process daemon_;
    pravelo::test::Process mock_;
    QString address_;
    bool setSystemBus_ = false;
    std::optional<QByteArray> previousSystemBus_;
};

} // namespace pravelo::test
