/*
 * Compares the certificate a camera shows with the fingerprint stored under its id. check() stores
 * the fingerprint when there is none yet and otherwise only compares, so a changed certificate
 * does not replace the stored one; forget() removes the entry, after which the next certificate
 * shown is stored.
 */
#include "devices/CertificatePins.h"

#include <QCryptographicHash>
#include <QUrl>

namespace pravelo::devices {

QString CertificatePins::keyFor(const QString &cameraId)
{
    // Percent-encoded so that an id holding "/" cannot reach into another camera's entry.
    return QString::fromLatin1(kGroup) + QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(cameraId));
}

QString CertificatePins::fingerprint(const QSslCertificate &leaf)
{
    return QString::fromLatin1(leaf.digest(QCryptographicHash::Sha256).toHex());
}

CertificatePins::Result CertificatePins::check(const QString &cameraId, const QSslCertificate &leaf)
{
    Result result;
    result.presented = leaf.isNull() ? QString() : fingerprint(leaf);
    const QString key = keyFor(cameraId);
    // Read before anything is stored, so that on first use the result still reports an empty pin.
    result.pinned = defaults_.stringValue(key);
    // Tested before the pin, so that a missing certificate is never stored as a first use.
    if (result.presented.isEmpty()) {
        result.verdict = Verdict::Mismatch;
    } else if (result.pinned.isEmpty()) {
        defaults_.setValue(key, result.presented);
        defaults_.sync();
        result.verdict = Verdict::FirstUse;
    } else {
        result.verdict = result.pinned == result.presented ? Verdict::Match : Verdict::Mismatch;
    }
    return result;
}

void CertificatePins::forget(const QString &cameraId)
{
    defaults_.remove(keyFor(cameraId));
    defaults_.sync();
}

} // namespace pravelo::devices
