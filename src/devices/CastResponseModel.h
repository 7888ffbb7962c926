#pragma once
// One camera's answer to the LAN search, read from the answer's "head" by member name (numbers may
// come as JSON numbers or as numeric text), and the expiry timer that tells its delegate when the
// camera has not answered again in time. The timer belongs to the answer: it stops when the answer
// is stopped or destroyed, so a replaced answer never fires. Main thread.

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <memory>

namespace pravelo::devices {

class CastResponseModel;

class CastResponseModelDelegate {
public:
    virtual ~CastResponseModelDelegate() = default;
    virtual void castResponseModelDisappear(CastResponseModel *model) = 0;
};

class CastResponseModel : public QObject, public std::enable_shared_from_this<CastResponseModel> {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kExpiry{5000};

    explicit CastResponseModel(std::chrono::milliseconds expiry = kExpiry);
    static std::shared_ptr<CastResponseModel> fromHead(const QJsonObject &head,
                                                       std::chrono::milliseconds expiry = kExpiry);

    // Two answers are the same camera's when their ids are equal.
    bool isEqual(const CastResponseModel &other) const { return fromID == other.fromID; }

    // Also sets the short name to the last space-separated word when the answer brought none.
    void setDeviceName(const QString &name);
    QString deviceName() const { return deviceName_; }

    void setDelegate(CastResponseModelDelegate *delegate) { delegate_ = delegate; }
    // (Re)starts the repeating expiry timer.
    void startConnectTimer();
    void stopTimer();
    bool isTimerActive() const { return timer_.isActive(); }
    void timeout();

    QString msg;
    QString fromID;
    int code = 0;
    QString deviceShortName;
    int deviceType = 0;
    QString ssid;
    QString ip;
    int port = 0;
    QString wiredIP;
    QString version;
    int isUsing = 0;
    int rtspState = 0;
    int battery = 0;
    int ap = 0;
    int charge = 0;
    int wifiRssi = 0;

private:
    QString deviceName_;
    CastResponseModelDelegate *delegate_ = nullptr; // not owned; clears itself before it goes
    QTimer timer_;
};

} // namespace pravelo::devices
