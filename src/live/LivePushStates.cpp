#include "live/LivePushStates.h"

#include <QMetaObject>

namespace pravelo::live {

LivePushObserver::LivePushObserver(std::shared_ptr<media::QVLivingInfos> target, QObject *parent)
    : QObject(parent), target_(std::move(target)), mailbox_(std::make_shared<Mailbox>())
{
    mailbox_->observer = this;
    target_->setPushingObserver([mailbox = mailbox_](bool) {
        std::lock_guard lock(mailbox->mutex);
        // Held while posting: the observer cannot go meanwhile, and a call posted to it is dropped
        // by Qt if it goes before the call runs.
        if (LivePushObserver *observer = mailbox->observer)
            QMetaObject::invokeMethod(observer, [observer] { observer->refresh(); }, Qt::QueuedConnection);
    });
    // Read after the slot is set: a change in between is read here and told again, never lost.
    pushing_ = target_->isPushing();
}

LivePushObserver::~LivePushObserver()
{
    target_->setPushingObserver({});
    std::lock_guard lock(mailbox_->mutex);
    mailbox_->observer = nullptr;
}

void LivePushObserver::refresh()
{
    const bool pushing = target_->isPushing();
    if (pushing == pushing_)
        return;
    pushing_ = pushing;
    emit pushingChanged(pushing);
}

LivePushStates::LivePushStates(QObject *parent) : QObject(parent) {}

LivePushStates::~LivePushStates() = default; // the observers are children

void LivePushStates::setTargets(const Targets &targets)
{
    std::map<const media::QVLivingInfos *, LivePushObserver *> kept;
    for (const auto &target : targets) {
        if (!target || kept.count(target.get()))
            continue;
        const auto found = observers_.find(target.get());
        if (found != observers_.end()) {
            kept.emplace(target.get(), found->second);
            observers_.erase(found);
        } else {
            kept.emplace(target.get(), new LivePushObserver(target, this));
        }
    }
    for (const auto &[target, observer] : observers_)
        delete observer;
    observers_ = std::move(kept);
}

LivePushObserver *LivePushStates::observerFor(const media::QVLivingInfos *target) const
{
    const auto found = observers_.find(target);
    return found == observers_.end() ? nullptr : found->second;
}

} // namespace pravelo::live
