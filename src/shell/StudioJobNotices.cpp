#include "shell/StudioJobNotices.h"

#include "screen/RecordSaveToast.h"
#include "uikit/L10n.h"
#include "uikit/ViewUtility.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace pravelo::shell {

namespace {

// Toasts are widgets: whatever thread asks, they are made on the main thread.
void onMainThread(std::function<void()> work)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::AutoConnection);
}

} // namespace

void StudioJobNotices::showLoading(double seconds, std::function<void()> timeoutAction)
{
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
    onMainThread([deviceName] { uikit::ViewUtility::showToastFail(deviceName + uikit::localized("baseActionFailed")); });
}

void StudioJobNotices::showCannotKeepUp()
{
    onMainThread([] { uikit::ViewUtility::showToastFail(uikit::localized("outputCannotKeepUp")); });
}

} // namespace pravelo::shell
