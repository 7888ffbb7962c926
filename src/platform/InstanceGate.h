#pragma once
// One studio per user: the first start listens on a local socket in the user's runtime folder; a
// later start finds it there, hands over its request (today only "raise": show the window) and
// ends, so two studios never share the settings and the database. A socket left behind by a
// studio that crashed answers nobody: the next start removes it and takes its place.
//
// Main thread only (the server lives on the thread's event loop). claim() blocks for at most
// about a second when a socket file exists but nothing answers on it.

#include <QByteArray>
#include <QObject>
#include <QString>

class QLocalServer;

namespace pravelo::platform {

class InstanceGate : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kSocketName = "pravelo-studio.socket";
    static constexpr const char *kRaiseRequest = "raise";

    enum class Role {
        Running,  // this process is the studio: it listens for later starts
        HandedOver, // another studio took the request: this process should end
    };

    // The socket in the user's runtime folder ($XDG_RUNTIME_DIR, else Qt's private fallback).
    static QString defaultSocketPath();

    explicit InstanceGate(QString socketPath = defaultSocketPath(), QObject *parent = nullptr);
    ~InstanceGate() override;

    // Hands `request` to a running studio, or becomes the running studio. When the socket cannot
    // be listened on (a runtime folder that is not writable) the studio still runs, logged.
    Role claim(const QByteArray &request = kRaiseRequest);

signals:
    // A later start's request arrived (on the main thread).
    void requested(const QByteArray &request);

private:
    bool handOver(const QByteArray &request);
    void listen();
    void accept();

    QString socketPath_;
    QLocalServer *server_ = nullptr;
};

} // namespace pravelo::platform
