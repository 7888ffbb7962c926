#pragma once
// Trust on first use for camera certificates. The cameras' certificates cannot be checked against
// an authority the studio knows, so the SHA-256 of each camera's leaf certificate is remembered
// the first time it connects, per camera id, in the user defaults under
// "CameraCertificatePins/<camera id>"; a later connection that shows another certificate is refused.

#include "platform/UserDefaults.h"

#include <QSslCertificate>
#include <QString>

namespace pravelo::devices {

class CertificatePins {
public:
    static constexpr const char *kGroup = "CameraCertificatePins";

    enum class Verdict {
        FirstUse, // nothing was pinned for this camera: the certificate is now
        Match,    // the pinned certificate
        Mismatch, // another certificate than the pinned one (or none)
    };

    struct Result {
        Verdict verdict = Verdict::Mismatch;
        QString pinned;    // hex SHA-256 pinned before this call (empty on first use)
        QString presented; // hex SHA-256 of the certificate shown now
    };

    explicit CertificatePins(pravelo::platform::UserDefaults &defaults) : defaults_(defaults) {}

    Result check(const QString &cameraId, const QSslCertificate &leaf);
    void forget(const QString &cameraId);

    static QString keyFor(const QString &cameraId);
    static QString fingerprint(const QSslCertificate &leaf);

private:
    pravelo::platform::UserDefaults &defaults_;
};

} // namespace pravelo::devices
