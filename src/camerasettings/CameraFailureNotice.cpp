/*
 * Turns a camera's answer into the alert's title, its advice and a short cause in fixed English.
 * Each text comes from its own switch over the same answers, so a new answer needs a case in all
 * three. Confirmed shares the refused texts there and is filtered out only in tellCameraFailure.
 */
#include "camerasettings/CameraFailureNotice.h"

#include "uikit/L10n.h"
#include "uikit/ViewUtility.h"

namespace pravelo::camerasettings {

using devices::CameraAnswer;

namespace {

const char *titleKey(CameraAnswer answer)
{
    switch (answer) {
    case CameraAnswer::Silent: return "cameraCommandSilent";
    case CameraAnswer::Unreachable: return "cameraCommandUnreachable";
    case CameraAnswer::Refused:
    case CameraAnswer::Confirmed: break;
    }
    return "cameraCommandRefused";
}

const char *causeForLog(CameraAnswer answer)
{
    switch (answer) {
    case CameraAnswer::Silent: return "no answer in time";
    case CameraAnswer::Unreachable: return "no control connection";
    case CameraAnswer::Refused:
    case CameraAnswer::Confirmed: break;
    }
    return "refused";
}

} // namespace

QString cameraFailureTitle(const CameraFailure &failure)
{
    // An empty subject falls back to the general "action failed" text, so the title still has
    // something to name.
    const QString what = failure.what.isEmpty() ? uikit::L10n::baseActionFailed.text() : failure.what;
    // The two-argument arg() fills both places in one pass, so a "%1" or "%2" inside a camera's
    // name is left as it is.
    return uikit::localized(titleKey(failure.answer)).arg(what, failure.camera);
}

QString cameraFailureAdvice(CameraAnswer answer)
{
    switch (answer) {
    case CameraAnswer::Silent: return uikit::L10n::cameraCommandSilentTip.text();
    case CameraAnswer::Unreachable: return uikit::L10n::cameraCommandUnreachableTip.text();
    case CameraAnswer::Refused:
    case CameraAnswer::Confirmed: break;
    }
    return uikit::L10n::cameraCommandRefusedTip.text();
}

void tellCameraFailure(const CameraFailure &failure)
{
    if (failure.answer == CameraAnswer::Confirmed)
        return;
    uikit::ViewUtility::showFailure(cameraFailureTitle(failure), cameraFailureAdvice(failure.answer),
                                    failure.camera + QStringLiteral(": ") + QLatin1String(causeForLog(failure.answer)));
}

} // namespace pravelo::camerasettings
