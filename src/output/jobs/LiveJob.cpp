/*
 * Takes a live stream from request to end by passing one attempt number through a chain of
 * main-thread steps and pool tasks. start() builds the handler and fills pending_, refreshed()
 * picks the targets and opens the push in the pool, and started() turns the pending start into the
 * stream held in handler_ and running_. A time-out, a cancel or a failed refresh leaves the chain
 * through abandon(). Retries run from retryTargets() over retryResolved() to retryOpened() and
 * check living_ and attempt_ again on each return. start() calls stop() first, so that a pending
 * start and a running stream do not overlap.
 */
#include "output/jobs/LiveJob.h"

#include "output/jobs/LivePlatforms.h"
#include "platform/Log.h"

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/mathematics.h>
}

#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace pravelo::output {

namespace {

// The selected accounts' push targets, in platform order then account order; those without a push
// address go to `unresolved`, marked failed.
LiveJob::Targets selectedTargets(const std::vector<LivePlatformCopy> &platforms, LiveJob::Targets &unresolved)
{
    LiveJob::Targets targets;
    for (const LivePlatformCopy &platform : platforms)
        for (const LiveAccountCopy &account : platform.accounts) {
            if (!account.isSelected || !account.livingInfo)
                continue;
            // Set before the resolved check, so that an unresolved target carries its platform
            // type too; the retry log lines print it.
            account.livingInfo->type = platform.type.toStdString();
            if (!account.resolved) {
                // The info object is shared with the account and may still hold the address and
                // state of an earlier stream, so both are reset here.
                account.livingInfo->url.clear();
                account.livingInfo->setPushing(false);
                account.livingInfo->setFailure(LiveJob::kNotResolved, "no push address");
                unresolved.push_back(account.livingInfo);
                continue;
            }
            account.livingInfo->url = account.url.toStdString();
            targets.push_back(account.livingInfo);
        }
    return targets;
}

LiveJob::Targets joined(LiveJob::Targets first, const LiveJob::Targets &second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

LiveJob::Targets endLive(LivePlatforms *platforms, const LiveJob::Targets &targets)
{
    // Without a manager or targets the result is empty, so callers pass what they have, such as
    // the pushed list of a start whose refresh has not answered.
    if (platforms && !targets.empty())
        return platforms->endLive(targets);
    return {};
}

} // namespace

LiveJob::LiveJob(OutputFanOut &fanOut, Options options) : fanOut_(fanOut), options_(options)
{
    // With two threads, a start that is still opening leaves room for one more task, such as the
    // stop of a late push.
    pool_.setMaxThreadCount(2);
}

LiveJob::~LiveJob()
{
    // Whatever this job started goes with it: a push left running would report to a job that is
    // gone. A start still connecting gives up first, so the wait below is short.
    OutputFanOut::Handler starting;
    if (pending_) {
        starting = pending_->handler;
        starting->abandonStart();
        pending_.reset();
    }
    // The pool's tasks capture this, so they must finish before any member goes away.
    pool_.waitForDone();
    for (const OutputFanOut::Handler &handler : {starting, handler_})
        if (handler) {
            fanOut_.dropLive(handler);
            handler->stop(); // after it, the handler calls nothing of this job
        }
}

void LiveJob::start(std::int64_t quality, std::int64_t fps, Completion done)
{
    if (living_ || pending_)
        stop(); // one push at a time
    // Taken after stop(), because giving up a pending start raises attempt_ as well.
    const std::uint64_t attempt = ++attempt_;
    auto handler = std::make_shared<media::QVStreamHandler>(media::QVStreamHandler::kTypeLive, fanOut_.encoders());
    handler->setVideoQuality(quality, fps, "");
    handler->setLivingBitrateListen([this](int f, double b) { reportBitrate(f, b); });
    // A new meter for each start; the observer holds the meter and not the job, so late packets of
    // an old handler cannot count towards the new push.
    meter_ = std::make_shared<PushRateMeter>();
    weakNetWindowsSeen_.store(0);
    weakNetStreak_.store(0);
    handler->setPacketObserver([meter = meter_](const AVPacket *packet) {
        // The decoding time is preferred and the presentation time is the fallback; a packet with
        // neither, or without a valid time base, is not counted. A time of 180000 in units of
        // 1/90000 s reaches the meter as 2,000,000 microseconds.
        const std::int64_t ts = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
        if (ts == AV_NOPTS_VALUE || packet->time_base.num <= 0 || packet->time_base.den <= 0)
            return;
        meter->add(packet->stream_index == 0, av_rescale_q(ts, packet->time_base, AVRational{1, 1'000'000}), packet->size);
    });
    fanOut_.exchangeLive(handler); // fed once it runs
    // Filled before the timer and the refresh are set going, since timedOut() and refreshed() do
    // nothing without a matching pending start.
    pending_ = Pending{attempt, 0, handler, std::move(done), {}, {}};

    // The time-out is the job's own: the indicator goes with the window it covers.
    if (notices_)
        notices_->showLoading(std::chrono::duration<double>(options_.loadingTimeout).count(), [] {});
    // This timer is not cancelled when the start succeeds; the attempt number makes a late one do
    // nothing. The indicator above gets an action that does nothing, because an empty one would
    // show a failure alert of its own.
    QTimer::singleShot(options_.loadingTimeout, this, [this, attempt] { timedOut(attempt); });
    LivePlatforms *platforms = platforms_;
    if (!platforms) {
        PV_LOG_ERROR("live start: no live-platform manager");
        // Queued, so that the completion runs after start() has returned, as it does when a real
        // refresh answers.
        QMetaObject::invokeMethod(this, [this, attempt] { refreshed(attempt, false); }, Qt::QueuedConnection);
        return;
    }
    pending_->refresh = platforms->refreshAllPlatformUrl(
        [self = QPointer<LiveJob>(this), attempt](bool ok) {
            if (self)
                self->refreshed(attempt, ok);
        });
}

void LiveJob::refreshed(std::uint64_t attempt, bool ok)
{
    if (!pending_ || pending_->attempt != attempt)
        return; // timed out, stopped or replaced meanwhile
    if (!ok) {
        PV_LOG_WARN("live start: the push addresses could not be refreshed; nothing is started");
        abandon(Told::Failed);
        return;
    }
    LivePlatforms *platforms = platforms_;
    Targets unresolved;
    Targets targets = platforms ? selectedTargets(platforms->allPlatforms(), unresolved) : Targets{};
    // Kept apart from the list moved into the handler, so that abandon() and a failed start can
    // still end these targets' live videos.
    pending_->pushed = targets;
    pending_->unresolved = unresolved;
    const bool noCamera = !cameras_ || !cameras_->hasCurrentDevice();
    OutputFanOut::Handler handler = pending_->handler;
    pool_.start([this, attempt, handler, targets = std::move(targets), noCamera]() mutable {
        handler->setLiveInfos(std::move(targets));
        const bool ok = handler->start();
        if (ok && noCamera) {
            handler->openScreen(false);
            handler->openSound(false);
        }
        // The job outlives its pool's tasks (its destructor waits for them); a queued call to a
        // job destroyed meanwhile is dropped by Qt.
        QMetaObject::invokeMethod(this, [this, attempt, handler, ok] { started(attempt, handler, ok); },
                                  Qt::QueuedConnection);
    });
}

void LiveJob::started(std::uint64_t attempt, const OutputFanOut::Handler &handler, bool ok)
{
    if (!pending_ || pending_->attempt != attempt) {
        // Too late: the user was told it failed, or stopped it, or started again.
        if (ok) {
            PV_LOG_WARN("live start came back after it was given up; the push is stopped again");
            pool_.start([handler] { handler->stop(); });
            endLive(platforms_, handler->liveInfos());
        }
        return;
    }
    // Moved out before the completion runs, so a completion that calls start() or stop() does not
    // meet this attempt again.
    Pending pending = std::move(*pending_);
    pending_.reset();
    living_ = ok;
    emit livingChanged(living_);
    bool someOffAir = false;
    if (ok) {
        // With three selected accounts, one of them unresolved, running_ gets three entries: the
        // handler's two, then the unresolved one, which the loop below finds not pushing.
        running_ = joined(handler->liveInfos(), pending.unresolved);
        handler_ = handler;
        emit targetsChanged(running_);
        Targets offAir;
        for (const auto &target : running_)
            if (!target->isPushing())
                offAir.push_back(target);
        someOffAir = !offAir.empty();
        if (someOffAir) {
            PV_LOG_WARN("live start: {} of {} targets are not on the air", offAir.size(), running_.size());
            // Needs handler_, set above: without it endOffAir() would end the live videos but
            // retire nothing from the push.
            endOffAir(offAir);
        }
    } else {
        fanOut_.dropLive(handler);
        endLive(platforms_, pending.pushed);
    }
    if (pending.done)
        pending.done(ok);
    hideLoading();
    // A running stream gets the alert with a retry; a failed start gets it without one, as there
    // is no push to add a target to.
    if (someOffAir)
        QTimer::singleShot(0, this, [this, attempt = attempt_] {
            if (living_ && attempt == attempt_)
                failAlert();
        });
    else if (!ok)
        alertLater([](LivePlatforms &platforms) { platforms.livingFailAlert({}); });
}

void LiveJob::alertLater(std::function<void(LivePlatforms &)> alert)
{
    QTimer::singleShot(0, this, [this, alert = std::move(alert)] {
        if (LivePlatforms *platforms = platforms_)
            alert(*platforms);
    });
}

void LiveJob::timedOut(std::uint64_t attempt)
{
    if (!pending_ || pending_->attempt != attempt)
        return;
    PV_LOG_WARN("live start timed out");
    // Must come before abandon(), which empties pending_ and with it the refresh number.
    if (LivePlatforms *platforms = platforms_; platforms && pending_->refresh)
        platforms->cancelRefresh(pending_->refresh);
    abandon(Told::TimedOut);
}

void LiveJob::abandon(Told told)
{
    // Callers make sure that pending_ is set.
    Pending pending = std::move(*pending_);
    pending_.reset();
    // If attempt 4 is given up, attempt_ becomes 5 and the next start is 6, so results still
    // marked 4 match neither.
    ++attempt_; // whatever is still under way for it changes nothing now
    pending.handler->abandonStart(); // an address still connecting is let go at once
    fanOut_.dropLive(pending.handler);
    endLive(platforms_, pending.pushed); // refreshed, but it will not go on air
    if (pending.done)
        pending.done(false);
    hideLoading();
    if (told == Told::Failed)
        alertLater([](LivePlatforms &platforms) { platforms.livingFailAlert({}); });
    else if (told == Told::TimedOut)
        alertLater([seconds = static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(options_.loadingTimeout).count())](
                       LivePlatforms &platforms) { platforms.livingStartTimedOut(seconds); });
}

void LiveJob::cancelStart()
{
    if (!pending_)
        return;
    PV_LOG_INFO("live start given up by the user");
    if (LivePlatforms *platforms = platforms_; platforms && pending_->refresh)
        platforms->cancelRefresh(pending_->refresh);
    abandon(Told::Nothing);
}

void LiveJob::stop()
{
    cancelStart();
    if (!living_)
        return;
    // Taken out of the fan-out before it is stopped, so that new frames no longer find it.
    OutputFanOut::Handler handler = fanOut_.exchangeLive(nullptr);
    if (handler)
        handler->stop(); // always succeeds; the reference is dropped whatever it said
    endLive(platforms_, running_);
    running_.clear();
    retrying_.clear();
    handler_.reset();
    // attempt_ stays as it is here; a retry that returns after the stop is turned away by living_,
    // and after a newer start by its attempt number.
    living_ = false;
    emit livingChanged(false);
    emit targetsChanged({});
}

bool LiveJob::pushing() const
{
    return std::any_of(running_.begin(), running_.end(), [](const auto &target) { return target && target->isPushing(); });
}

void LiveJob::reportBitrate(int fps, double bitrate)
{
    (void)bitrate;
    // With the defaults, reports 1 to 3 are skipped; if reports 4 to 6 all show 14 fps the streak
    // reaches 3 and the sixth asks for the tip. A single report of 15 fps starts the count again.
    if (weakNetWindowsSeen_.fetch_add(1) < options_.weakNetGraceWindows)
        return;
    if (fps >= options_.weakNetFps) {
        weakNetStreak_.store(0);
        return;
    }
    // The tip flag is only touched once the streak is long enough. The streak keeps growing during
    // the gap, so a push that is still poor when the gap ends asks again at its next report.
    if (weakNetStreak_.fetch_add(1) + 1 < options_.weakNetWindows || noWeakNetTip_.exchange(true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (LivePlatforms *platforms = platforms_)
                platforms->livingWeakNet();
            QTimer::singleShot(options_.weakNetTipGap, this, [this] { noWeakNetTip_.store(false); });
        },
        Qt::QueuedConnection);
}

void LiveJob::endOffAir(const Targets &targets)
{
    // A target whose live video is ended must never be pushed to again: the reconnector would
    // otherwise bring it back when its server answers.
    for (const auto &target : endLive(platforms_, targets))
        if (handler_)
            handler_->retire(target);
}

void LiveJob::failAlert()
{
    LivePlatforms *platforms = platforms_;
    if (!platforms)
        return;
    platforms->livingFailAlert([self = QPointer<LiveJob>(this)](const Targets &targets) {
        if (self)
            self->retryTargets(targets);
    });
}

void LiveJob::retryTargets(const Targets &targets)
{
    LivePlatforms *platforms = platforms_;
    if (!living_ || !handler_ || !platforms)
        return;
    const std::uint64_t attempt = attempt_;
    for (const auto &target : targets) {
        // Skips null entries, targets that push already, those that are not part of the running
        // stream and those still being retried.
        if (!target || target->isPushing() || std::find(running_.begin(), running_.end(), target) == running_.end() ||
            std::find(retrying_.begin(), retrying_.end(), target) != retrying_.end())
            continue;
        PV_LOG_INFO("live: retrying a {} target", target->type);
        retrying_.push_back(target); // a second resolve would make a second live video for it
        // The manager is captured directly because platforms_ cannot be read once the job is gone,
        // and a live video made by this resolve must still be ended.
        platforms->resolveTarget(target, [self = QPointer<LiveJob>(this), platforms, attempt, target](bool ok,
                                                                                                       const QString &url) {
            if (self)
                self->retryResolved(attempt, target, ok, url);
            else
                endLive(platforms, {target});
        });
    }
}

void LiveJob::retryOver(std::uint64_t attempt, const std::shared_ptr<media::QVLivingInfos> &target)
{
    if (attempt == attempt_)
        retrying_.erase(std::remove(retrying_.begin(), retrying_.end(), target), retrying_.end());
}

void LiveJob::retryResolved(std::uint64_t attempt, const std::shared_ptr<media::QVLivingInfos> &target, bool ok,
                            const QString &url)
{
    if (!living_ || attempt != attempt_ || !handler_) {
        endLive(platforms_, {target}); // the live stream it was for has ended
        return;
    }
    if (!ok) {
        // Cleared before the alert, or a retry asked for from it would be skipped as still under
        // way.
        retryOver(attempt, target);
        PV_LOG_WARN("live retry: the {} target got no push address again", target->type);
        target->setFailure(kNotResolved, "no push address");
        failAlert();
        return;
    }
    target->url = url.toStdString();
    // The task holds its own reference to the handler, as stop() may reset handler_ while the
    // address is opening. The target stays in retrying_ until retryOpened().
    pool_.start([this, attempt, target, handler = handler_] {
        const bool opened = handler->addDestination(target);
        QMetaObject::invokeMethod(this, [this, attempt, target, opened] { retryOpened(attempt, target, opened); },
                                  Qt::QueuedConnection);
    });
}

void LiveJob::retryOpened(std::uint64_t attempt, const std::shared_ptr<media::QVLivingInfos> &target, bool ok)
{
    if (!living_ || attempt != attempt_) {
        endLive(platforms_, {target});
        return;
    }
    retryOver(attempt, target);
    if (ok) {
        PV_LOG_INFO("live retry: the {} target is on the air again", target->type);
        return;
    }
    PV_LOG_WARN("live retry: the {} target's push did not open", target->type);
    // Ended and retired before the alert is shown, so that the reconnector cannot bring the target
    // back while the user decides.
    endOffAir({target});
    failAlert();
}

void LiveJob::hideLoading()
{
    if (notices_)
        notices_->hideLoading();
}

} // namespace pravelo::output
