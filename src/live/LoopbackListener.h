#pragma once
// The small web server a browser sign-in ends on: it listens on the loopback interface only
// (127.0.0.1, and ::1 as well when the callback names "localhost"; never on every interface), reads
// one GET per connection and answers it with what its handler says about the address asked for.
// Requests are bounded in size; anything but a GET is refused. Nothing of a request is logged
// (its address carries the code or the token).
//
// Threads: the thread it was made on (the GUI thread).

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QUrl>

#include <functional>

class QTcpServer;
class QTcpSocket;

namespace pravelo::live {

struct ListenerAnswer {
    int status = 200;
    QByteArray html;
};

class LoopbackListener : public QObject {
    Q_OBJECT
public:
    // The largest request read; a longer one is refused and its connection closed.
    static constexpr int kMaxRequest = 16 * 1024;
    using Handler = std::function<ListenerAnswer(const QUrl &requested)>;

    explicit LoopbackListener(QObject *parent = nullptr);
    ~LoopbackListener() override;

    // Binds the callback's port (0: a free one) on its loopback host ("127.0.0.1" or "localhost").
    // False when the host is not loopback or the port is taken.
    bool listen(const QUrl &callback);
    void close();
    bool isListening() const;
    // The callback with the port actually bound.
    QUrl callback() const { return callback_; }
    // The addresses listened on.
    QList<QHostAddress> addresses() const;

    void setHandler(Handler handler) { handler_ = std::move(handler); }

private:
    bool bind(const QHostAddress &address, quint16 port);
    void accept(QTcpServer *server);
    void read(QTcpSocket *socket);

    QList<QTcpServer *> servers_;
    QUrl callback_;
    Handler handler_;
};

} // namespace pravelo::live
