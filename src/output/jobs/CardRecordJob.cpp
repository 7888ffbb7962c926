/*
 * Commands the connected cameras to record, stop recording or stop their live push, and keeps each
 * camera's info in step with the replies. Every call takes its own list from cameras(), and the
 * commanding loops skip entries lacking info or session. Reply callbacks capture what they need
 * instead of the job, with a weak reference to the camera's owner that they lock before writing
 * through info. haveDeviceRecording reads the record state those callbacks maintain.
 */
#include "output/jobs/CardRecordJob.h"

#include "devices/QVDeviceBaseInfo.h"
#include "devices/QVTcpDevice.h"
#include "platform/Log.h"

#include <algorithm>
#include <limits>
#include <memory>

using namespace pravelo::devices;

namespace pravelo::output {

namespace {

// Going through QVariant accepts the code as a number or as numeric text, so 32 and "32" both
// succeed. A reply without a code reads as 0 and counts as refused.
bool succeeded(const QJsonObject &reply)
{
    return reply.value(QLatin1String("code")).toVariant().toInt() == CardRecordJob::kReplySuccess;
}

} // namespace

// With no camera source set the list is empty, so the loops over it do nothing.
std::vector<JobCamera> CardRecordJob::cameras() const
{
    return cameras_ ? cameras_->connectedCameras() : std::vector<JobCamera>{};
}

void CardRecordJob::showLoading()
{
    // The milliseconds become fractional seconds here: the default 15000 ms is passed as 15.0.
    if (notices_)
        notices_->showLoading(std::chrono::duration<double>(options_.loadingTimeout).count(), {});
}

void CardRecordJob::hideLoading()
{
    if (notices_)
        notices_->hideLoading();
}

void CardRecordJob::startRecording(Completion done, std::function<void()> firstConfirmed)
{
    // Shared by all the reply callbacks, which can run after this method has returned. If two
    // cameras confirm, the first sets it and runs done and firstConfirmed; the second only hides
    // the loading notice.
    auto confirmed = std::make_shared<bool>(false);
    showLoading();
    for (const JobCamera &camera : cameras()) {
        if (!camera.info || !camera.session || !camera.info->canRecord)
            continue;
        // Set before the command goes out, so haveDeviceRecording already counts this camera while
        // its reply is pending. A refusal sets it back to 0.
        camera.info->setRecordState(1);
        camera.session->sendCameraMessage(
            kSetSdRecordState, QJsonObject{{QStringLiteral("state"), 1}},
            [notices = notices_, owner = std::weak_ptr<void>(camera.owner), info = camera.info, name = camera.shortName, confirmed,
             done, firstConfirmed](const QJsonObject &reply) {
                // info is a plain pointer, so it is used only if the owner still exists. Holding
                // the lock in a variable keeps the owner alive until the callback ends. The
                // notices and completions run even when the camera is gone.
                const auto alive = owner.lock();
                if (!succeeded(reply)) {
                    PV_LOG_WARN("{} refused to record onto its card", name.toStdString());
                    if (notices)
                        notices->showRecordFail(name);
                    if (alive)
                        info->setRecordState(0);
                    return;
                }
                if (notices)
                    notices->hideLoading();
                if (*confirmed)
                    return;
                *confirmed = true;
                if (done)
                    done(true);
                if (firstConfirmed)
                    firstConfirmed();
            });
    }
}

void CardRecordJob::stopRecording(const std::function<void()> &done)
{
    showLoading();
    bool somethingIdle = false;
    bool anyCommand = false;
    for (const JobCamera &camera : cameras()) {
        // Only state 1 gets a stop command, which includes a camera whose start is still
        // unconfirmed.
        if (!camera.info || !camera.session || camera.info->recordState() != 1) {
            somethingIdle = true;
            continue;
        }
        anyCommand = true;
        camera.session->sendCameraMessage(
            kSetSdRecordState, QJsonObject{{QStringLiteral("state"), 0}},
            [notices = notices_, owner = std::weak_ptr<void>(camera.owner), info = camera.info,
             name = camera.shortName](const QJsonObject &reply) {
                // The first reply takes the loading notice down, whether it confirms or refuses.
                if (notices)
                    notices->hideLoading();
                const auto alive = owner.lock();
                if (!succeeded(reply)) {
                    PV_LOG_WARN("{} refused to stop recording onto its card", name.toStdString());
                    if (notices)
                        notices->showActionFailed(name);
                    return;
                }
                // Unlike the start, the state changes only on confirmation, so the camera counts
                // as recording until then.
                if (alive)
                    info->setRecordState(0);
            });
    }
    if (somethingIdle || !anyCommand)
        hideLoading(); // nothing to wait for (no camera at all included)
    if (done)
        done();
}

void CardRecordJob::stopDevicesLiving()
{
    for (const JobCamera &camera : cameras()) {
        // The flag is cleared in the reply, so a second call before that sends the command again.
        if (!camera.info || !camera.session || !camera.info->deviceLiving())
            continue;
        camera.session->sendCameraMessage(kStopDeviceDirectLive, QJsonObject{},
                                          [owner = std::weak_ptr<void>(camera.owner), info = camera.info](const QJsonObject &) {
                                              if (owner.lock())
                                                  info->setDeviceLiving(false);
                                          });
    }
}

bool CardRecordJob::haveDeviceRecording() const
{
    // Kept in a variable because begin and end must come from the same list; each cameras() call
    // returns a new one.
    const std::vector<JobCamera> all = cameras();
    return std::any_of(all.begin(), all.end(),
                       [](const JobCamera &camera) { return camera.info && camera.info->recordState() == 1; });
}

std::optional<std::int32_t> CardRecordJob::cardSeconds(std::int64_t totalSpace, std::int64_t usedSpace,
                                                       std::int64_t videoBitrateKbps)
{
    if (videoBitrateKbps <= 0)
        return std::nullopt;
    // Kilobits per second to bytes per second: 8000 kbps is 1,000,000 bytes, so 6,000,000,000 free
    // bytes last 6000 s. The clamp has to precede the integer cast, since converting an
    // out-of-range double is undefined.
    const double bytesPerSecond = static_cast<double>(videoBitrateKbps) * 1000.0 * 0.125;
    const double seconds = static_cast<double>(totalSpace - usedSpace) / bytesPerSecond;
    // A card reporting more use than room has none left; no card outlasts the field.
    return static_cast<std::int32_t>(std::clamp(seconds, 0.0, double(std::numeric_limits<std::int32_t>::max())));
}

bool CardRecordJob::haveDeviceSdEnough(std::optional<std::int64_t> videoBitrateKbps) const
{
    bool enough = false;
    const std::vector<JobCamera> all = cameras();
    if (!videoBitrateKbps || *videoBitrateKbps <= 0)
        PV_LOG_WARN("card time estimate: the recording preset has no usable bit rate");
    for (const JobCamera &camera : all) {
        if (!camera.info)
            continue;
        const std::optional<std::int32_t> seconds =
            videoBitrateKbps ? cardSeconds(camera.info->totalSpace, camera.info->usedSpace, *videoBitrateKbps)
                             : std::nullopt;
        // Written through the info pointer, which is why a const method can change it. Without an
        // estimate, 0 replaces any older value.
        camera.info->sdRestTime = seconds.value_or(0);
        // The loop does not stop at the first card with room, because the remaining cameras need
        // their times written too. Exactly 600 s is not enough.
        enough = enough || camera.info->sdRestTime > kEnoughCardSeconds;
    }
    return enough;
}

} // namespace pravelo::output
