/*
 * Builds a camera's search answer from its JSON head and watches for its expiry. fromHead() fills
 * the fields, and whoever holds the answer then sets a delegate and starts the timer, as building
 * it does neither. Each timeout is passed to the delegate, if there is one, and the timer runs on
 * until it is stopped.
 */
#include "devices/CastResponseModel.h"

#include "devices/JsonText.h"

namespace pravelo::devices {

CastResponseModel::CastResponseModel(std::chrono::milliseconds expiry)
{
    timer_.setInterval(expiry);
    connect(&timer_, &QTimer::timeout, this, &CastResponseModel::timeout);
}

std::shared_ptr<CastResponseModel> CastResponseModel::fromHead(const QJsonObject &head, std::chrono::milliseconds expiry)
{
    auto model = std::make_shared<CastResponseModel>(expiry);
    // A member that is missing or not a string becomes an empty string.
    const auto text = [&head](const char *key) { return head.value(QLatin1String(key)).toString(); };
    const auto number = [&head](const char *key) { return int32Value(head.value(QLatin1String(key))); };
    model->msg = text("msg");
    model->fromID = text("fromID");
    model->code = number("code");
    model->deviceShortName = text("deviceShortName");
    model->deviceType = number("deviceType");
    model->ssid = text("ssid");
    model->ip = text("ip");
    model->port = number("port");
    model->wiredIP = text("wiredIP");
    model->version = text("version");
    model->isUsing = number("isUsing");
    model->rtspState = number("rtspState");
    model->battery = number("battery");
    model->ap = number("ap");
    model->charge = number("charge");
    model->wifiRssi = number("wifiRssi");
    // Must come after deviceShortName is read, because it fills that field only when empty.
    model->setDeviceName(text("deviceName"));
    return model;
}

void CastResponseModel::setDeviceName(const QString &name)
{
    deviceName_ = name;
    if (deviceShortName.isEmpty())
        deviceShortName = name.split(QLatin1Char(' ')).last();
}

void CastResponseModel::startConnectTimer()
{
    timer_.stop();
    timer_.start();
}

void CastResponseModel::stopTimer() { timer_.stop(); }

void CastResponseModel::timeout()
{
    if (delegate_)
        delegate_->castResponseModelDisappear(this);
}

} // namespace pravelo::devices
