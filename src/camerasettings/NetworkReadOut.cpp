/*
 * Sends read requests to a camera and lets a small store function write every reply into its
 * models. The two entry points take the camera's control connection, do nothing without one, and
 * return without handing anything back; the results appear in the models as replies come in.
 * Requests that store something go through ask(), which drops a reply once the camera is
 * destroyed, so the store functions can take a live camera for granted.
 */
#include "camerasettings/NetworkReadOut.h"

#include "camerasettings/SettingReplies.h"
#include "devices/QVDeviceEntity.h"

#include <QPointer>

#include <cstdint>
#include <functional>

namespace pravelo::camerasettings {

using namespace pravelo::devices;

namespace {

using Camera = QPointer<QVDeviceEntity>;

// Sends a read request whose reply is handed, with the camera, to `store` while the camera lives.
void ask(QVTcpDevice &session, const Camera &camera, QVMsgCode code, const QJsonObject &value,
         std::function<void(QVDeviceEntity &, const QJsonObject &)> store)
{
    session.sendCameraMessage(code, value, [camera, store = std::move(store)](const QJsonObject &reply) {
        if (camera)
            store(*camera, reply);
    });
}

// A reply that lacks the member as an integer leaves the field at its former value instead of
// resetting it to zero.
void setIfPresent(std::int32_t &field, const QJsonObject &reply, const char *member)
{
    if (const std::optional<int> value = integerMember(reply, member))
        field = *value;
}

// The front light's reply, then the back light's request and reply, under one reply name.
void askLight(QVTcpDevice &session, const Camera &camera, QVMsgCode code, const char *member,
              std::int32_t QVDeviceBaseInfo::*front, std::int32_t QVDeviceBaseInfo::*back)
{
    const QJsonObject frontLight{{QStringLiteral("ledIndex"), 0}};
    // The member pointers let one routine serve two settings: for 15002, index 0 fills
    // frontLedMode and the follow-up with index 1 fills backLedMode.
    ask(session, camera, code, frontLight, [code, member, front, back](QVDeviceEntity &c, const QJsonObject &reply) {
        setIfPresent(c.baseInfo().*front, reply, member);
        // The connection is fetched again because it may have closed while the first reply was on
        // its way; the back light then keeps its old value.
        QVTcpDevice *tcp = c.tcpDevice();
        if (!tcp)
            return;
        ask(*tcp, Camera(&c), code, QJsonObject{{QStringLiteral("ledIndex"), 1}},
            [member, back](QVDeviceEntity &again, const QJsonObject &second) {
                setIfPresent(again.baseInfo().*back, second, member);
            });
    });
}

} // namespace

void NetworkReadOut::queryNetworkCamera(QVDeviceEntity &camera, bool living)
{
    QVTcpDevice *session = camera.tcpDevice();
    if (!session)
        return;
    const Camera weak(&camera);
    const auto refresh = [](QVDeviceEntity &c, const QJsonObject &reply) { c.baseInfo().refreshInfoWithDictionary(reply); };
    ask(*session, weak, 11003, {}, refresh);
    ask(*session, weak, 11008, {},
        [](QVDeviceEntity &c, const QJsonObject &reply) { setIfPresent(c.baseInfo().action, reply, "action"); });
    askLight(*session, weak, 15002, "mode", &QVDeviceBaseInfo::frontLedMode, &QVDeviceBaseInfo::backLedMode);
    askLight(*session, weak, 15004, "brightness", &QVDeviceBaseInfo::frontLedValue, &QVDeviceBaseInfo::backLedValue);
    ask(*session, weak, 16002, {}, refresh);
    // An address that is not a string is ignored, while an empty string is stored and replaces the
    // former address.
    ask(*session, weak, 11022, {}, [](QVDeviceEntity &c, const QJsonObject &reply) {
        const QJsonValue address = reply.value(QLatin1String("openStreamAddress"));
        if (address.isString())
            c.baseInfo().openStreamUrl = address.toString();
    });
    if (living)
        session->sendMessage(QVTcpDevice::kCameraMessageType, 11025, QJsonObject{{QStringLiteral("liveState"), 1}});
}

void NetworkReadOut::queryImageSettings(QVDeviceEntity &camera)
{
    QVTcpDevice *session = camera.tcpDevice();
    if (!session)
        return;
    const Camera weak(&camera);
    for (const ImageQuery &query : imageQueries()) {
        // The callback holds its own copy of the query's store function, so it does not refer back
        // to the loop variable.
        ask(*session, weak, query.code, {},
            [store = query.store](QVDeviceEntity &c, const QJsonObject &reply) { store(c.imageInfo(), reply); });
    }
}

} // namespace pravelo::camerasettings
