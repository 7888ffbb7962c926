/*
 * Turns the room left for a local recording into timed warnings and a stop. begin() replaces any
 * earlier watch, and schedule() either acts at once or arms single-shot timers through after().
 * Each timer ends in warnTenMinutes() or stopRecording(), which act only while mine() confirms
 * that the recording is still the one the watch was made for.
 */
#include "screen/LocalRecordWatch.h"

#include "devices/QVDeviceBaseInfo.h"
#include "output/jobs/QVGlobalManger.h"
#include "platform/Log.h"
#include "uikit/L10n.h"
#include "uikit/ToastView.h"
#include "uikit/ViewUtility.h"

#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace pravelo::screen {

QPointer<LocalRecordWatch> LocalRecordWatch::current_;

LocalRecordWatch::LocalRecordWatch(output::QVGlobalManger &global, std::chrono::milliseconds secondLength)
    : global_(global), secondLength_(secondLength), recordingNumber_(global.localRecordingNumber())
{
    // Its recording over, the watch has nothing left to do.
    connect(&global_, &output::QVGlobalManger::recordingChanged, this, [this] {
        // Deletion waits for the event loop because this runs inside the manager's signal.
        if (!mine())
            deleteLater();
    });
}

LocalRecordWatch *LocalRecordWatch::begin(output::QVGlobalManger &global, double restSeconds,
                                          std::chrono::milliseconds secondLength)
{
    // Goes first, even when nothing is recording, so the old watch's timers die with it.
    delete current_.data();
    if (!global.recording())
        return nullptr;
    auto *watch = new LocalRecordWatch(global, secondLength);
    current_ = watch;
    // Whole seconds: a fraction of a second changes nothing the user could notice.
    const double clamped = std::clamp(restSeconds, 0.0, double(std::numeric_limits<std::int32_t>::max()));
    // A rest of 1500.7 is scheduled as 1500; a negative one counts as 0.
    watch->schedule(static_cast<std::int64_t>(std::floor(clamped)));
    // Read back through the QPointer, which turns null if the watch was destroyed while
    // scheduling.
    return current_.data();
}

LocalRecordWatch *LocalRecordWatch::current() { return current_.data(); }

bool LocalRecordWatch::mine() const
{
    // The number is compared as well, so a timer left from one recording cannot stop the next.
    return global_.recording() && global_.localRecordingNumber() == recordingNumber_;
}

void LocalRecordWatch::schedule(std::int64_t rest)
{
    PV_LOG_INFO("local recording {}: room for {} s", recordingNumber_, rest);
    // The same rule as a camera's card: stop ten minutes before the room runs out, warn ten
    // minutes before that.
    const devices::QVDeviceBaseInfo::RecordWarningPlan plan = devices::QVDeviceBaseInfo::planRecordWarnings(rest);
    if (plan.spaceNow) {
        stopRecording();
        return;
    }
    if (plan.endNowMinutes)
        toast(uikit::localized("recordPreditTime") + QString::number(*plan.endNowMinutes) +
              uikit::localized("globalSetRecordTimeUnit"));
    if (plan.endAfterSeconds)
        after(*plan.endAfterSeconds, &LocalRecordWatch::warnTenMinutes);
    if (plan.spaceAfterSeconds)
        after(*plan.spaceAfterSeconds, &LocalRecordWatch::stopRecording);
}

void LocalRecordWatch::after(std::int64_t seconds, void (LocalRecordWatch::*action)())
{
    // The longest delay QTimer takes is about 24 days; no disk lasts that long at any preset.
    const std::int64_t ms = std::min<std::int64_t>(seconds * secondLength_.count(), std::numeric_limits<int>::max());
    QTimer::singleShot(std::chrono::milliseconds(ms), this, action);
}

void LocalRecordWatch::warnTenMinutes()
{
    if (mine())
        toast(uikit::localized("recordPreditTime") + QStringLiteral("10") + uikit::localized("globalSetRecordTimeUnit"));
}

void LocalRecordWatch::stopRecording()
{
    if (!mine())
        return;
    PV_LOG_WARN("local recording {}: the recording folder's room runs out; recording stops", recordingNumber_);
    toast(uikit::localized("recordStopSuccess"));
    global_.stopLocalRecording();
    // Deferred, because schedule() may still be running on this object.
    deleteLater();
}

void LocalRecordWatch::toast(const QString &text)
{
    uikit::makeWarningToast(uikit::ViewUtility::mainView(), QStringLiteral("Pravelo") + text);
}

} // namespace pravelo::screen
