/*
 * Sends a command to a camera and reduces what follows to one outcome. askCamera() reports a
 * closed connection at once; otherwise the reply handler and a timer share one Pending record, and
 * the first of them to run calls `done`. The timer is not cancelled by a reply: it still fires and
 * finds the record settled.
 */
#include "devices/CameraAnswer.h"

#include "devices/QVTcpDevice.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QJsonValue>
#include <QTimer>

#include <memory>

namespace pravelo::devices {

namespace {

constexpr int kSuccessCode = 32;

bool confirmed(const QJsonObject &reply)
{
    const QJsonValue code = reply.value(QLatin1String("code"));
    // The code must be a JSON number: the text "32" or a missing code counts as a refusal.
    return code.isDouble() && code.toDouble() == kSuccessCode;
}

} // namespace

void askCamera(QVTcpDevice *session, QVMsgCode code, const QJsonObject &value, std::chrono::milliseconds limit,
               std::function<void(CameraAnswer)> done)
{
    if (!session || !session->isConnected()) {
        PV_LOG_WARN("Camera command {} not sent: no open control connection", code);
        if (done)
            done(CameraAnswer::Unreachable);
        return;
    }
    // The reply and the limit race; whichever comes first settles the command.
    struct Pending {
        std::function<void(CameraAnswer)> done;
        bool settled = false;
        void settle(CameraAnswer answer)
        {
            if (settled)
                return;
            // Set before `done` runs, so that nothing `done` sets off can settle the command a
            // second time.
            settled = true;
            if (done)
                done(answer);
        }
    };
    // Both callbacks hold the record, so it outlives this call until the last of them is released.
    auto pending = std::make_shared<Pending>(Pending{std::move(done)});
    session->sendCameraMessage(code, value, [pending, code](const QJsonObject &reply) {
        const bool ok = confirmed(reply);
        if (!ok && !pending->settled)
            PV_LOG_WARN("Camera command {} was refused", code);
        pending->settle(ok ? CameraAnswer::Confirmed : CameraAnswer::Refused);
    });
    // The application, not the session, times the limit: a session that goes away still ends it.
    QTimer::singleShot(limit, QCoreApplication::instance(), [pending, code] {
        if (!pending->settled)
            PV_LOG_WARN("Camera command {} got no answer", code);
        pending->settle(CameraAnswer::Silent);
    });
}

} // namespace pravelo::devices
