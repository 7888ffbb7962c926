#include "live/LivePlatformsManager.h"

#include "live/LivePlatformStore.h"
#include "live/PushAddress.h"
#include "platform/Log.h"
#include "platform/SecretStore.h"
#include "platform/UserDefaults.h"
#include "uikit/L10n.h"

#include <QTimer>

#include <mutex>

namespace pravelo::live {

using uikit::localized;

void IntRelay::accept(int value)
{
    value_ = value;
    const auto subscribers = subscribers_; // a subscriber may unsubscribe while being told
    for (const auto &[id, subscriber] : subscribers)
        subscriber(value);
}

int IntRelay::subscribe(Subscriber subscriber)
{
    const int id = nextId_++;
    subscriber(value_);
    subscribers_.emplace(id, std::move(subscriber));
    return id;
}

namespace {

// The secret an account needs to go live: the refresh token of a Google account, the push
// address of a custom target, the access token elsewhere.
SecretField neededSecret(const QString &type)
{
    if (type == QLatin1String(LivePlatformChoseInfo::kYouTube))
        return SecretField::RefreshToken;
    if (type == QLatin1String(LivePlatformChoseInfo::kRtmp))
        return SecretField::Url;
    return SecretField::Token;
}

} // namespace

LivePlatformsManager &LivePlatformsManager::manager()
{
    static LivePlatformsManager *shared = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        static platform::SecretStore secrets;
        static LivePlatformStore store(platform::UserDefaults::standard(), secrets);
        shared = new LivePlatformsManager(&store, nullptr, LivePlatformConfig::load());
        shared->setUp();
    });
    return *shared;
}

LivePlatformsManager::LivePlatformsManager(LivePlatformStore *store, LiveDialogs *dialogs, LivePlatformConfig config)
    : liveInfoFacebook(LivePlatformChoseInfo::make(QString::fromLatin1(LivePlatformChoseInfo::kFacebook))),
      liveInfoYoutube(LivePlatformChoseInfo::make(QString::fromLatin1(LivePlatformChoseInfo::kYouTube))),
      liveInfoTwitch(LivePlatformChoseInfo::make(QString::fromLatin1(LivePlatformChoseInfo::kTwitch))),
      liveInfoCustom(LivePlatformChoseInfo::make(QString::fromLatin1(LivePlatformChoseInfo::kRtmp))),
      store_(store), dialogs_(dialogs), config_(std::move(config))
{
}

LivePlatformsManager::~LivePlatformsManager()
{
    if (output::LivePlatforms::instance() == this)
        output::LivePlatforms::registerInstance(nullptr);
}

std::vector<LivePlatformChoseInfoPtr> LivePlatformsManager::fourRecords() const
{
    return {liveInfoFacebook, liveInfoYoutube, liveInfoTwitch, liveInfoCustom};
}

void LivePlatformsManager::setUp()
{
    if (store_) {
        for (LivePlatformChoseInfoPtr *field : {&liveInfoFacebook, &liveInfoYoutube, &liveInfoTwitch, &liveInfoCustom})
            if (auto stored = store_->getDataFormLocalJson(*(*field)->type()))
                *field = stored;
    }
    allPlatformRecords = fourRecords();
}

void LivePlatformsManager::setAccountFetch(const QString &type, AccountFetch fetch)
{
    fetches_[type] = std::move(fetch);
}

void LivePlatformsManager::setPlatformLogin(const QString &type, PlatformLogin login)
{
    logins_[type] = std::move(login);
}

void LivePlatformsManager::platformLogin(const QString &type, std::function<void()> success)
{
    const auto login = logins_.find(type);
    if (login != logins_.end()) {
        login->second(std::move(success));
        return;
    }
    showLoginPrompt(type, [this, type] {
        PV_LOG_ERROR("sign-in of {} is not available", type.toStdString());
        if (dialogs_)
            dialogs_->showToastFail(localized("baseActionFailed"));
    });
}

void LivePlatformsManager::getFacebookViewNumber(const LivePlatformChoseInfoPtr &account,
                                                 std::function<void(qint64)> done)
{
    if (viewNumber_)
        viewNumber_(account, std::move(done));
}

void LivePlatformsManager::setTotalSelectedNum(int count)
{
    totalSelectedNumRelay_.accept(count);
    emit totalSelectedNumChanged(count);
}

void LivePlatformsManager::refreshSelectedNum()
{
    int count = 0;
    for (const auto &platform : allPlatformRecords)
        for (const auto &account : platform->account)
            count += account->isSelected ? 1 : 0;
    setTotalSelectedNum(count);
}

void LivePlatformsManager::failAccount(const LivePlatformChoseInfoPtr &account, const char *why)
{
    const QString name = account->displayName();
    PV_LOG_ERROR("refreshAllPlatformUrl: account {} fails: {}", name.toStdString(), why);
    lastFailed_.append(name);
}

output::LivePlatforms::Attempt LivePlatformsManager::refreshAllPlatformUrl(RefreshDone done)
{
    if (open_) {
        PV_LOG_ERROR("refreshAllPlatformUrl refused: refresh {} is still open", open_->attempt);
        QTimer::singleShot(0, this, [done = std::move(done)] {
            if (done)
                done(false);
        });
        return 0;
    }
    const Attempt attempt = ++nextAttempt_;
    open_ = OpenRefresh{attempt, std::move(done), 0, false};
    lastFailed_.clear();

    // First every selected account is checked, so that the alert names all that cannot go live;
    // no request is sent when one cannot.
    std::vector<std::pair<LivePlatformChoseInfoPtr, AccountFetch>> toFetch;
    for (const auto &platform : fourRecords()) {
        const QString type = platform->type().value_or(QString());
        const bool custom = type == QLatin1String(LivePlatformChoseInfo::kRtmp);
        for (const auto &account : platform->account) {
            if (!account->isSelected)
                continue;
            const auto fetch = fetches_.find(type);
            if (account->unreadableSecrets.count(neededSecret(type))) {
                failAccount(account, "its secret cannot be read from the keyring");
            } else if (custom && !isPushableAddress(account->url.value_or(QString()))) {
                failAccount(account, "its address is not rtmp:// or rtmps://");
                if (dialogs_)
                    dialogs_->showToastFail(localized("livePushAddressRefused") + QStringLiteral(": ") +
                                            account->displayName());
            } else if (!custom && fetch == fetches_.end()) {
                failAccount(account, "no road fetches this platform's address");
            } else if (!custom) {
                toFetch.emplace_back(account, fetch->second);
            }
        }
    }
    if (!lastFailed_.isEmpty()) {
        open_->failed = true;
        finishLater(attempt, false);
        return attempt;
    }
    open_->pending = static_cast<int>(toFetch.size());
    for (const auto &[account, fetch] : toFetch)
        startFetch(attempt, account, fetch);
    if (open_ && open_->attempt == attempt && open_->pending == 0 && !open_->failed)
        finishLater(attempt, true);
    return attempt;
}

void LivePlatformsManager::startFetch(Attempt attempt, const LivePlatformChoseInfoPtr &account, const AccountFetch &fetch)
{
    std::weak_ptr<LivePlatformChoseInfo> weak = account;
    fetch(account, [this, attempt, weak](const FetchResult &result) {
        if (auto acc = weak.lock())
            onFetched(attempt, acc, result);
    });
}

void LivePlatformsManager::onFetched(Attempt attempt, const LivePlatformChoseInfoPtr &account, const FetchResult &result)
{
    if (!open_ || open_->attempt != attempt) {
        PV_LOG_ERROR("refreshAllPlatformUrl: a reply of ended refresh {} changes nothing", attempt);
        return;
    }
    if (!result.ok || !result.url || !isPushableAddress(*result.url)) {
        failAccount(account, result.ok ? "the platform gave no rtmp:// or rtmps:// address" : "its fetch failed");
        open_->failed = true; // no later reply may finish it true
        finishLater(attempt, false);
        return;
    }
    if (open_->failed)
        return;
    account->url = *result.url;
    PV_LOG_ERROR("refreshAllPlatformUrl: account {} pushes to {}", account->displayName().toStdString(),
                 redactedAddress(*result.url).toStdString());
    if (--open_->pending == 0)
        finishLater(attempt, true);
}

void LivePlatformsManager::finishLater(Attempt attempt, bool ok)
{
    QTimer::singleShot(0, this, [this, attempt, ok] {
        if (open_ && open_->attempt == attempt)
            finish(ok);
    });
}

void LivePlatformsManager::finish(bool ok)
{
    RefreshDone done = std::move(open_->done);
    open_.reset();
    if (done)
        done(ok);
}

void LivePlatformsManager::cancelRefresh(Attempt attempt)
{
    if (open_ && open_->attempt == attempt) {
        PV_LOG_ERROR("refreshAllPlatformUrl: refresh {} cancelled", attempt);
        open_.reset();
    }
}

std::vector<output::LivePlatformCopy> LivePlatformsManager::allPlatforms() const
{
    std::vector<output::LivePlatformCopy> out;
    for (const auto &platform : allPlatformRecords) {
        output::LivePlatformCopy copy;
        copy.type = platform->type().value_or(QString());
        for (const auto &account : platform->account)
            copy.accounts.push_back({account->isSelected, account->url.value_or(QString()), account->livingInfo});
        out.push_back(std::move(copy));
    }
    return out;
}

void LivePlatformsManager::livingFailAlert()
{
    AlertRequest alert;
    alert.title = localized("pushStreamFailed");
    alert.message = localized("cantConnectToRtmpServerDesc");
    if (!lastFailed_.isEmpty())
        alert.message += QStringLiteral("\n") + lastFailed_.join(QStringLiteral(", "));
    alert.messageLeftAligned = true;
    if (dialogs_)
        dialogs_->showAlert(alert);
}

void LivePlatformsManager::livingWeakNet()
{
    if (dialogs_)
        dialogs_->showToastFail(localized("livePoorNetwork"));
}

void LivePlatformsManager::showLoginPrompt(const QString &type, std::function<void()> openLoginWindow)
{
    if (!config_.platform(type).canSignIn()) {
        PV_LOG_ERROR("login of {}: no application id is configured", type.toStdString());
        if (dialogs_)
            dialogs_->showToastFail(localized("liveLoginNotConfigured"));
        return;
    }
    const char *key = type == QLatin1String(LivePlatformChoseInfo::kFacebook) ? "loginRequiredFacebook"
                      : type == QLatin1String(LivePlatformChoseInfo::kYouTube) ? "loginRequiredYoutube"
                                                                               : "loginRequiredTwitch";
    AlertRequest prompt;
    prompt.title = type;
    prompt.message = localized("loginRequiredTitle") + localized(key);
    prompt.onConfirm = std::move(openLoginWindow);
    if (dialogs_)
        dialogs_->showAlert(prompt);
}

QString LivePlatformsManager::loginWindowTitle(const QString &type)
{
    return localized("baseLogin") + type;
}

bool LivePlatformsManager::updataAccounts(const LivePlatformChoseInfoPtr &platformRecord,
                                          const LivePlatformChoseInfoPtr &account)
{
    bool matched = false;
    for (const auto &existing : platformRecord->account) {
        if (existing->userId == account->userId) {
            existing->token = account->token;
            existing->refreshToken = account->refreshToken;
            existing->unreadableSecrets.erase(SecretField::Token);
            existing->unreadableSecrets.erase(SecretField::RefreshToken);
            matched = true;
        }
    }
    if (!matched)
        platformRecord->account.push_back(account);
    return saveJsonToLocal(*platformRecord);
}

bool LivePlatformsManager::saveJsonToLocal(const LivePlatformChoseInfo &platformRecord)
{
    return store_ && store_->saveJsonToLocal(platformRecord);
}

} // namespace pravelo::live
