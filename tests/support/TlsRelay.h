#pragma once
// A TLS-terminating relay on 127.0.0.1 for rtmps:// push tests: it accepts TLS with the given
// certificate and passes the plain bytes both ways to a TCP port on 127.0.0.1 (nginx-RTMP). It
// runs in a thread of its own, so a test may wait on anything while a push goes through it.

#include <QMetaObject>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QThread>

#include <atomic>

namespace pravelo::test {

class TlsRelay {
public:
    TlsRelay(const QSslCertificate &certificate, const QSslKey &key, quint16 target) : target_(target)
    {
        context_.moveToThread(&thread_);
        thread_.start();
        QMetaObject::invokeMethod(&context_, [&] {
            server_ = new QSslServer();
            QSslConfiguration config = QSslConfiguration::defaultConfiguration();
            config.setLocalCertificate(certificate);
            config.setPrivateKey(key);
            config.setPeerVerifyMode(QSslSocket::VerifyNone);
            server_->setSslConfiguration(config);
            server_->setHandshakeTimeout(60000); // a busy machine may take long over the handshake
            QObject::connect(server_, &QSslServer::pendingConnectionAvailable, server_, [this] { accept(); });
            port_ = server_->listen(QHostAddress::LocalHost, 0) ? server_->serverPort() : 0;
        }, Qt::BlockingQueuedConnection);
    }
    ~TlsRelay()
    {
        QMetaObject::invokeMethod(&context_, [this] { delete server_; }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
    TlsRelay(const TlsRelay &) = delete;
    TlsRelay &operator=(const TlsRelay &) = delete;

    quint16 port() const { return port_; }
    // Connections that finished their TLS handshake.
    int connections() const { return connections_.load(); }

private:
    void accept()
    {
        while (QTcpSocket *secure = server_->nextPendingConnection()) {
            ++connections_;
            auto *plain = new QTcpSocket(secure);
            QObject::connect(secure, &QTcpSocket::readyRead, plain, [secure, plain] {
                if (plain->state() == QAbstractSocket::ConnectedState)
                    plain->write(secure->readAll());
            });
            QObject::connect(plain, &QTcpSocket::readyRead, secure, [secure, plain] { secure->write(plain->readAll()); });
            QObject::connect(plain, &QTcpSocket::connected, secure, [secure, plain] { plain->write(secure->readAll()); });
            QObject::connect(secure, &QTcpSocket::disconnected, secure, [secure, plain] {
                plain->disconnectFromHost();
                secure->deleteLater();
            });
            QObject::connect(plain, &QTcpSocket::disconnected, secure, [secure] { secure->disconnectFromHost(); });
            plain->connectToHost(QHostAddress::LocalHost, target_);
        }
    }

    QThread thread_;
    QObject context_;
    QSslServer *server_ = nullptr;
    quint16 target_;
    quint16 port_ = 0;
    std::atomic<int> connections_{0};
};

} // namespace pravelo::test
