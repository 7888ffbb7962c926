/*
 * Turns messages that a camera sends on its control connection into changes of its base info and
 * mute state, or into forgetting the camera. install registers one handler per message name
 * through on, which checks the weak camera pointer before it calls the handler, so the handlers
 * can take a plain reference. A member that integerMember does not find leaves its part of the
 * state as it was.
 */
#include "camerasettings/CameraNotices.h"

#include "camerasettings/SettingReplies.h"
#include "devices/QVDeviceEntity.h"
#include "platform/Log.h"

#include <QPointer>
#include <QTimer>

namespace pravelo::camerasettings {

using namespace pravelo::devices;

namespace {

using Camera = QPointer<QVDeviceEntity>;
using Handler = std::function<void(QVDeviceEntity &, const QJsonObject &)>;

void on(QVTcpDevice &session, const Camera &camera, const char *name, Handler handler)
{
    session.setCallBack(
        [camera, handler = std::move(handler)](const QJsonObject &notice) {
            if (camera)
                handler(*camera, notice);
        },
        QString::fromLatin1(name));
}

void muteState(QVDeviceEntity &camera, const QJsonObject &notice)
{
    // State 1 mutes and another number, such as 0 or 2, unmutes; without the member neither
    // micMute nor the mute state is touched.
    if (const std::optional<int> state = integerMember(notice, "state")) {
        camera.baseInfo().micMute = *state;
        camera.setMute(*state == 1);
    }
}

void refreshInfo(QVDeviceEntity &camera)
{
    // Asked for again here because the connection may have gone since install ran, for instance
    // during the delay before this call.
    QVTcpDevice *session = camera.tcpDevice();
    if (!session)
        return;
    session->sendCameraMessage(11003, {}, [camera = Camera(&camera)](const QJsonObject &reply) {
        if (camera)
            camera->baseInfo().refreshInfoWithDictionary(reply);
    });
}

} // namespace

void CameraNotices::install(QVDeviceEntity &camera, const NoticeContext &context)
{
    QVTcpDevice *session = camera.tcpDevice();
    if (!session)
        return;
    const Camera weak(&camera);
    on(*session, weak, "status_changed_notice",
       [](QVDeviceEntity &c, const QJsonObject &notice) { c.baseInfo().refreshInfoWithDictionary(notice); });
    on(*session, weak, "mic_changed", [](QVDeviceEntity &c, const QJsonObject &notice) {
        // Index and state are taken independently: a notice with index 2 alone moves the
        // microphone and leaves the mute state.
        if (const std::optional<int> index = integerMember(notice, "index"))
            c.baseInfo().setMic(*index);
        if (const std::optional<int> state = integerMember(notice, "state"))
            c.setMute(*state == 1);
    });
    on(*session, weak, "device_mic_mute_state_changed", muteState);
    on(*session, weak, "get_mute_state_resp", muteState);
    // The delay is copied, since the handler can outlive the context passed to install.
    on(*session, weak, "device_info_changed", [delay = context.deviceInfoDelay](QVDeviceEntity &c, const QJsonObject &) {
        // A timer, not a wait: heartbeats and other replies go on meanwhile.
        QTimer::singleShot(delay, &c, [camera = Camera(&c)] {
            if (camera)
                refreshInfo(*camera);
        });
    });
    on(*session, weak, "reset_resp", [forget = context.forget](QVDeviceEntity &c, const QJsonObject &reply) {
        if (!replySucceeded(reply)) {
            PV_LOG_WARN("Camera {} did not confirm its factory reset; it stays connected", c.deviceName().toStdString());
            return;
        }
        // An empty std::function throws when called, hence the test.
        if (forget)
            forget(&c);
    });
}

} // namespace pravelo::camerasettings
