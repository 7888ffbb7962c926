#pragma once
// A test program's private home: settings, secrets, data and logs in a temporary folder, no
// reachable session bus (secrets go to the private file, never to a real keyring), a runtime folder of its
// own, and the log written at every level, so that a test can search it for what must never be
// there.

#include "platform/AppPaths.h"
#include "platform/Log.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace pravelo::test {

class PrivateTestHome {
public:
    // Sets the environment; call before the Qt application is made.
    bool enter()
    {
        if (!home_.isValid())
            return false;
        qputenv(pravelo::platform::AppPaths::kHomeEnv, QFile::encodeName(home_.path() + "/home"));
        // A bus address that leads nowhere: without any, libdbus under a display (xvfb-run)
        // launches a session bus of its own, which starts the desktop's keyring and its prompt.
        qputenv("DBUS_SESSION_BUS_ADDRESS", QFile::encodeName("unix:path=" + home_.path() + "/run/no-session-bus"));
        QDir().mkpath(home_.path() + "/run");
        QFile::setPermissions(home_.path() + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home_.path() + "/run"));
        return true;
    }

    // Starts the log at trace level; the path of its file, or empty when it cannot start.
    QString startLog()
    {
        pravelo::log::LogConfig config;
        config.directory = QFile::encodeName(home_.path() + "/logs").toStdString();
        config.level = pravelo::log::Level::Trace; // even debug lines must not carry a password
        if (!pravelo::log::init(config))
            return {};
        return home_.path() + "/logs/" + QString::fromStdString(config.fileName);
    }

    void leave()
    {
        pravelo::log::shutdown();
        qunsetenv(pravelo::platform::AppPaths::kHomeEnv);
    }

private:
    QTemporaryDir home_;
};

} // namespace pravelo::test
