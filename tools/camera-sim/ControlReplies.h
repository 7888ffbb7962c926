#pragma once
// The camera's answers to the studio's control messages. Every answer is named after the command
// with "_resp" appended and carries its results in "body", with "code" 32 for success; the
// answers' contents come from the camera's profile and state, never from echoing the request.

#include "camera-sim/CameraProfile.h"

#include <QJsonObject>
#include <QList>
#include <QString>

namespace pravelo::camsim {

inline constexpr int kSuccess = 32;
inline constexpr int kFailure = 1;

class ControlReplies {
public:
    ControlReplies(const CameraProfile &profile, const Behaviour &behaviour, CameraState &state)
        : profile_(profile), behaviour_(behaviour), state_(state)
    {
    }

    // The messages the camera sends back for one received message (none, or one answer).
    // `studioAddress` is the studio's address as the camera sees it; `cameraAddress` its own.
    QList<QJsonObject> answer(const QJsonObject &message, const QString &studioAddress,
                              const QString &cameraAddress) const;

    // A message the camera sends on its own ("shutdown_notice", "status_changed_notice", ...).
    QJsonObject notice(const QString &name, const QJsonObject &body) const;

private:
    // The access password the camera asks for now (empty: none).
    QString accessPassword() const;
    qint64 usedSpace() const;
    // The answers of a working camera.
    QList<QJsonObject> workingAnswer(const QString &command, const QJsonObject &value, const QString &studioAddress,
                                     const QString &cameraAddress) const;
    // The script's changes to an answer's body: another code, members left out.
    QJsonObject scripted(const QString &command, QJsonObject answer) const;
    QJsonObject reply(const QString &command, QJsonObject body) const;

    const CameraProfile &profile_;
    const Behaviour &behaviour_;
    CameraState &state_;
};

} // namespace pravelo::camsim
