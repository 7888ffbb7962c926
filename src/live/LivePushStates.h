#pragma once
// Whether each push target of the running live stream is being pushed, seen from the GUI thread.
//
// A push target (QVLivingInfos) has a single observer slot, set from the encoder's worker and the
// handler's start and stop. LivePushObserver is the one observer of a target: every change it is
// told on whatever thread becomes a queued call to the GUI thread, where the observer reads the
// flag again and emits pushingChanged only when the value it shows changes. Reading the flag
// instead of trusting the told value keeps the last word with the flag itself when two threads
// change it at once. LivePushStates keeps one observer per target of the running stream; nothing
// else sets a target's observer, so the views and the global manager connect to these.
//
// Threads: constructed, used and destroyed on the GUI thread; the target's observer slot is
// called from any thread. Destroying an observer clears the slot and, under a small lock, cuts the
// road of calls still on their way, so none reaches a destroyed observer.

#include "media/push/QVLivingInfos.h"

#include <QObject>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace pravelo::live {

class LivePushObserver : public QObject {
    Q_OBJECT
public:
    explicit LivePushObserver(std::shared_ptr<media::QVLivingInfos> target, QObject *parent = nullptr);
    ~LivePushObserver() override;

    const std::shared_ptr<media::QVLivingInfos> &target() const { return target_; }
    // The flag as last seen on the GUI thread.
    bool isPushing() const { return pushing_; }

signals:
    void pushingChanged(bool pushing);

private:
    // The road from the target's threads to this observer; cut when the observer goes.
    struct Mailbox {
        std::mutex mutex;
        LivePushObserver *observer = nullptr; // guarded by mutex
    };

    void refresh();

    std::shared_ptr<media::QVLivingInfos> target_;
    std::shared_ptr<Mailbox> mailbox_;
    bool pushing_ = false; // GUI thread
};

class LivePushStates : public QObject {
    Q_OBJECT
public:
    using Targets = std::vector<std::shared_ptr<media::QVLivingInfos>>;

    explicit LivePushStates(QObject *parent = nullptr);
    ~LivePushStates() override;

    // Observes exactly these targets: an observer already made for one of them is kept (whoever
    // connected to it keeps hearing it), the others' observers go.
    void setTargets(const Targets &targets);
    // The observer of a target given to setTargets; null for any other.
    LivePushObserver *observerFor(const media::QVLivingInfos *target) const;

private:
    std::map<const media::QVLivingInfos *, LivePushObserver *> observers_;
};

} // namespace pravelo::live
