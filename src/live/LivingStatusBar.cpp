/*
 * Shows, for the live stream that is running, a title and one button per platform with targets,
 * each with a failure mark that appears when a target of that platform is not being pushed. A new
 * target list reaches showLivingState, which first renews the observers and then rebuilds the row
 * from them. From then on a change of a push flag restarts the platform's timer, and only its
 * expiry judges the flags and sets the mark and tag. A click reads that tag: it opens the platform
 * chooser, or an alert whose confirm button carries the fix for the failed targets.
 */
#include "live/LivingStatusBar.h"

#include "live/LivePlatformsManager.h"

#include "output/jobs/QVGlobalManger.h"
#include "live/LiveDialogs.h"
#include "live/LivePlatformChoseView.h"
#include "live/LivePushStates.h"
#include "uikit/AppImage.h"
#include "uikit/CustomButton.h"
#include "uikit/L10n.h"
#include "uikit/ViewExtensions.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QTimer>

#include <cmath>

namespace pravelo::live {

namespace {

constexpr int kTitleLeft = 15;
constexpr int kTitleMaxWidth = 300;
constexpr int kButtonGap = 30;
constexpr int kMarkGap = 10;

// The index found here is shared by kTypes, kImages, the groups and platforms_, so these must keep
// the same order.
int platformIndex(const std::string &type)
{
    for (int i = 0; i < LivingStatusBar::kPlatformCount; ++i)
        if (type == LivingStatusBar::kTypes[static_cast<std::size_t>(i)])
            return i;
    return -1; // none of the four: not shown
}

QString titleText() { return uikit::localized("centerLivePlatforms") + QStringLiteral(":"); }

// The room of a button's image and title side by side; its own size hint follows the image only
// once its look has been refreshed, a loop turn later.
int fittingWidth(const uikit::CustomButton &button)
{
    // The sum is rounded up so that the title is not clipped: an image 20 wide and a title of 56.3
    // give 86.3 with the margin, hence 87. The image counts in device-independent units, so a 40
    // pixel image at ratio 2 counts as 20.
    const QFontMetricsF metrics(button.font());
    return static_cast<int>(std::ceil(button.defaultImage.deviceIndependentSize().width() +
                                      metrics.horizontalAdvance(button.title()) + 10));
}

} // namespace

// The push states are held by reference and must outlive the bar. The title stays hidden until a
// reload finds a target.
LivingStatusBar::LivingStatusBar(LiveChooserServices services, LivePushStates &states, QWidget *parent)
    : QWidget(parent), services_(std::move(services)), states_(states), titleLabel_(uikit::whiteLabel(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    titleLabel_->setText(titleText());
    titleLabel_->hide();
}

LivingStatusBar::~LivingStatusBar() = default;

// Each call adds a connection, so call it once per manager; a second call would rebuild the row
// twice for every change.
void LivingStatusBar::follow(output::QVGlobalManger &global)
{
    connect(&global, &output::QVGlobalManger::livingTargetsChanged, this,
            [this](const Targets &targets) { showLivingState(targets); });
}

void LivingStatusBar::showLivingState(const Targets &targets)
{
    // Must come before reload, which looks up an observer for each target and skips those without
    // one.
    states_.setTargets(targets);
    reload(targets);
}

void LivingStatusBar::clear()
{
    // Goes first: the click and timer connections use this object as their context, so nothing
    // from the old row can call back with an index that the next row reuses.
    delete build_; // ends the last build's observations and timers
    for (Platform &platform : platforms_) {
        for (QWidget *view : {static_cast<QWidget *>(platform.button.data()), platform.mark.data()})
            if (view) {
                view->hide();
                view->deleteLater(); // the click that led here may still be running in it
            }
        // The old widgets live on until the event loop deletes them; emptying the slot now keeps
        // layoutContents and the accessors from finding them.
        platform = Platform{};
    }
    titleLabel_->hide();
}

void LivingStatusBar::reload(const Targets &targets)
{
    clear();
    std::array<std::vector<std::shared_ptr<media::QVLivingInfos>>, kPlatformCount> groups;
    // Counts targets of unknown type too: a stream with only such targets shows the title without
    // a button.
    bool any = false;
    for (const auto &target : targets) {
        if (!target)
            continue; // an absent target counts as none
        any = true;
        const int index = platformIndex(target->type);
        if (index >= 0)
            groups[static_cast<std::size_t>(index)].push_back(target);
    }
    if (!any)
        return;
    titleLabel_->show();
    build_ = new QObject(this);
    for (int i = 0; i < kPlatformCount; ++i) {
        const auto &group = groups[static_cast<std::size_t>(i)];
        if (group.empty())
            continue;
        Platform &platform = platforms_[static_cast<std::size_t>(i)];
        auto *button = new uikit::CustomButton(QRect(), QString(), Qt::white, Qt::white, QPixmap(), QPixmap(), this);
        button->setTitle(QString::fromLatin1(kTypes[static_cast<std::size_t>(i)]));
        button->defaultImage = uikit::appImage(QString::fromLatin1(kImages[static_cast<std::size_t>(i)]));
        button->refreshAppearance();
        button->show();
        connect(button, &QAbstractButton::clicked, build_, [this, i] { clicked(i); });
        auto *mark = new uikit::AppImageView(QStringLiteral("live_state_fail"), this);
        mark->hide();
        auto *settle = new QTimer(build_);
        settle->setSingleShot(true);
        settle->setInterval(kSettle);
        // The timer is a child of build_, so a pending expiry dies with the row it was started
        // for.
        connect(settle, &QTimer::timeout, build_, [this, i] { settled(i); });
        platform.button = button;
        platform.mark = mark;
        platform.settle = settle;
        for (const auto &target : group) {
            LivePushObserver *observer = states_.observerFor(target.get());
            if (!observer)
                continue;
            platform.observers.emplace_back(observer);
            // Starting a running timer begins its interval anew, so a flag that flickers is judged
            // only once it has been quiet for kSettle.
            connect(observer, &LivePushObserver::pushingChanged, settle, [settle] { settle->start(); });
        }
        settle->start(); // the flags as they are now pass through the same settling
    }
    layoutContents();
}

void LivingStatusBar::settled(int index)
{
    Platform &platform = platforms_[static_cast<std::size_t>(index)];
    bool failed = false;
    // One target off the air marks the whole platform: with two targets pushing and one not,
    // failed is true. An observer that has been destroyed counts as not pushing.
    for (const QPointer<LivePushObserver> &observer : platform.observers)
        failed = failed || !observer || !observer->isPushing();
    platform.tag = failed ? 1 : 0;
    if (platform.mark)
        platform.mark->setVisible(failed);
    emit pushStateSettled(index, failed);
}

void LivingStatusBar::clicked(int index)
{
    if (platforms_[static_cast<std::size_t>(index)].tag != 1) {
        openChooser();
        return;
    }
    AlertRequest request;
    request.title = uikit::localized("pushStreamFailed");
    // Each of this platform's targets that is off the air, with its cause, when the manager knows.
    QStringList lines;
    FetchOutcome::Action fix = FetchOutcome::Action::None; // the first sign-in fix, else the first fix
    output::LivePlatforms::Targets retried;
    if (services_.platforms)
        for (const TargetFailure &failure : services_.platforms->offAirTargets()) {
            if (failure.type != QLatin1String(kTypes[static_cast<std::size_t>(index)]))
                continue;
            lines.append(failure.text());
            const FetchOutcome::Action action = failure.action();
            // A sign-in replaces any other fix and is then kept: causes asking for Retry,
            // SignInAgain, Retry end in SignInAgain, while None followed by Retry ends in Retry.
            if (fix == FetchOutcome::Action::None || action == FetchOutcome::Action::SignInAgain)
                fix = fix == FetchOutcome::Action::SignInAgain ? fix : action;
            if (action == FetchOutcome::Action::Retry && failure.target)
                retried.push_back(failure.target);
        }
    // Without a manager, or when it knows no cause for this platform, a general connection message
    // stands in for the list.
    request.message = lines.isEmpty() ? uikit::localized("cantConnectToRtmpServerDesc") : lines.join(QLatin1Char('\n'));
    request.messageLeftAligned = !lines.isEmpty();
    const QString type = QString::fromLatin1(kTypes[static_cast<std::size_t>(index)]);
    // The button is the fix: a new sign-in, a custom target's address or key (in the chooser), or
    // trying a platform's targets again.
    request.confirmTitle = uikit::localized(type == QLatin1String(LivePlatformChoseInfo::kRtmp) ? "baseEdit" : "baseConfirm");
    request.onConfirm = [self = QPointer<LivingStatusBar>(this)] {
        if (self)
            self->openChooser();
    };
    if (fix == FetchOutcome::Action::SignInAgain && services_.platforms) {
        request.confirmTitle = uikit::localized("liveActionSignInButton");
        request.onConfirm = [platforms = QPointer<LivePlatformsManager>(services_.platforms), type,
                             global = QPointer<output::QVGlobalManger>(services_.global)] {
            // The manager picks the targets to retry once the sign-in succeeds, so the list
            // gathered above is not used here. The guarded pointers cover a sign-in that outlasts
            // either object.
            if (platforms)
                platforms->signInAgain(type, [global](const output::LivePlatforms::Targets &targets) {
                    if (global)
                        global->liveJob().retryTargets(targets);
                });
        };
    } else if (type != QLatin1String(LivePlatformChoseInfo::kRtmp) && fix == FetchOutcome::Action::Retry &&
               !retried.empty() && services_.global) {
        // Reached only when no cause asks for a sign-in; a custom target keeps the edit button,
        // since its address or key is changed in the chooser.
        request.confirmTitle = uikit::localized("liveActionRetryButton");
        request.onConfirm = [global = services_.global, retried] { global->liveJob().retryTargets(retried); };
    }
    services_.dialogs().showAlert(request);
}

void LivingStatusBar::openChooser()
{
    emit chooserOpened(LivePlatformChoseView::showIn(services_));
}

uikit::CustomButton *LivingStatusBar::platformButton(int index) const
{
    return index >= 0 && index < kPlatformCount ? platforms_[static_cast<std::size_t>(index)].button.data() : nullptr;
}

QWidget *LivingStatusBar::failureMark(int index) const
{
    return index >= 0 && index < kPlatformCount ? platforms_[static_cast<std::size_t>(index)].mark.data() : nullptr;
}

int LivingStatusBar::buttonTag(int index) const
{
    return index >= 0 && index < kPlatformCount ? platforms_[static_cast<std::size_t>(index)].tag : 0;
}

void LivingStatusBar::layoutContents()
{
    const int h = height();
    // A translated title wider than the limit is cut to it: a hint of 340 gives 300.
    const QSize titleSize(std::min(kTitleMaxWidth, titleLabel_->sizeHint().width()), titleLabel_->sizeHint().height());
    titleLabel_->setGeometry(kTitleLeft, (h - titleSize.height()) / 2, titleSize.width(), titleSize.height());
    int previousRight = titleLabel_->geometry().x() + titleLabel_->geometry().width();
    for (Platform &platform : platforms_) {
        if (!platform.button)
            continue;
        const int buttonWidth = fittingWidth(*platform.button);
        platform.button->setGeometry(previousRight + kButtonGap, 0, buttonWidth, h);
        const QSize markSize = uikit::appImage(QStringLiteral("live_state_fail")).deviceIndependentSize().toSize();
        // The mark's room is reserved even while it is hidden, so a failure does not shift the
        // buttons. With the previous edge at 115, a button 80 wide starts at 145, its mark at 235,
        // and with a mark 20 wide the next button starts at 285.
        const int markLeft = previousRight + kButtonGap + buttonWidth + kMarkGap;
        platform.mark->setGeometry(markLeft, (h - markSize.height()) / 2, markSize.width(), markSize.height());
        previousRight = markLeft + markSize.width();
    }
}

void LivingStatusBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutContents();
}

void LivingStatusBar::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        titleLabel_->setText(titleText());
        // The new title may differ in width, and every button's position follows from it.
        layoutContents();
    }
    QWidget::changeEvent(event);
}

} // namespace pravelo::live
