#include "shell/StudioJobNotices.h"

#include "camerasettings/CameraFailureNotice.h"
#include "screen/RecordSaveToast.h"
#include "uikit/L10n.h"
#include "uikit/ViewUtility.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace pravelo::shell {

namespace {

// Toasts are widgets: whatever thread asks (the encoder's worker tells when it cannot keep up),
// they are made on the main thread.
void onMainThread(std::function<void()> work)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::AutoConnection);
}

} // namespace

void StudioJobNotices::showLoading(double seconds, std::function<void()> timeoutAction)
{
    // The cameras a job waits for said nothing in time: which of them is not known here.
    if (!timeoutAction)
        timeoutAction = [] {
            uikit::ViewUtility::showFailure(uikit::L10n::baseActionFailed.text(), uikit::L10n::cameraCommandSilentTip.text());
        };
    uikit::ViewUtility::showLoadingWithTime(seconds, std::move(timeoutAction));
}

void StudioJobNotices::hideLoading()
{
    uikit::ViewUtility::hideLoading();
}

void StudioJobNotices::showRecordFail(const QString &deviceName)
{
    screen::RecordSaveToast::showRecordFail(deviceName);
}

void StudioJobNotices::showActionFailed(const QString &deviceName)
{
    camerasettings::tellCameraFailure({deviceName, devices::CameraAnswer::Refused, {}});
}

void StudioJobNotices::showLocalRecordFail(const QString &folder)
{
    screen::RecordSaveToast::showLocalRecordFail(folder);
}

void StudioJobNotices::showLocalRecordWriteFail(const QString &folder)
{
    screen::RecordSaveToast::showLocalRecordWriteFail(folder);
}

void StudioJobNotices::showCannotKeepUp()
{
    onMainThread([] { uikit::ViewUtility::showToastFail(uikit::localized("outputCannotKeepUp")); });
}

} // namespace pravelo::shell
