/*
 * Keeps the candidate list and the single marked record in step: the constructor seeds the list,
 * addPages extends it, choose moves the mark and confirm hands the marked record to the manager.
 * Entries are shared pointers, so a chosen flag set here shows at once in the stored account too,
 * before confirm runs.
 */
#include "live/FacebookUserChoice.h"

#include "live/LivePlatformsManager.h"

#include <algorithm>

namespace pravelo::live {

FacebookUserChoice::FacebookUserChoice(LivePlatformsManager &manager) : manager_(manager)
{
    const LivePlatformChoseInfoPtr &facebook = manager_.liveInfoFacebook;
    if (!facebook->account.empty())
        previous_ = facebook->account.front();
    if (previous_ && previous_->userId == facebook->userId) {
        choseModel_ = previous_;
        choseModel_->chosen = true;
        userInfos_.push_back(previous_);
        return;
    }
    auto timeline = LivePlatformChoseInfo::make();
    timeline->accountType = facebook->accountType;
    timeline->name = facebook->name;
    timeline->userId = facebook->userId;
    timeline->token = facebook->token;
    userInfos_.push_back(timeline);
}

void FacebookUserChoice::addPages(const std::vector<LivePlatformChoseInfoPtr> &pages)
{
    for (const auto &page : pages) {
        const bool listed = std::any_of(userInfos_.begin(), userInfos_.end(),
                                        [&](const auto &entry) { return entry->userId == page->userId; });
        if (listed)
            continue;
        if (previous_ && previous_->userId == page->userId) {
            // The stored page keeps its name, token and settings.
            choseModel_ = previous_;
            choseModel_->chosen = true;
            userInfos_.push_back(previous_);
        } else {
            userInfos_.push_back(page);
        }
    }
}

void FacebookUserChoice::choose(int index)
{
    if (index < 0 || index >= static_cast<int>(userInfos_.size()))
        return;
    // Clear first, then set: if `index` names the current choice, the reverse order would leave it
    // unmarked.
    if (choseModel_)
        choseModel_->chosen = false;
    choseModel_ = userInfos_[static_cast<std::size_t>(index)];
    choseModel_->chosen = true;
}

bool FacebookUserChoice::confirm()
{
    if (!choseModel_ || !choseModel_->chosen)
        return false;
    const LivePlatformChoseInfoPtr &facebook = manager_.liveInfoFacebook;
    // The list is emptied before updataAccounts runs, so this copy is the way back. With [A]
    // stored and B chosen, a failed store puts [A] back.
    const auto before = facebook->account;
    facebook->account.clear();
    if (!manager_.updataAccounts(facebook, choseModel_)) {
        facebook->account = before;
        return false;
    }
    return true;
}

} // namespace pravelo::live
