#pragma once
// The choice of the one Facebook target: the user's timeline or one of the pages they manage.
// The list starts with the timeline (the stored account itself when it is the timeline, else a new
// record from the signed-in user's id, name and token) and takes the pages as they arrive; a
// stored page that the pages list names again is shown as the stored record, chosen, with its
// settings. Confirming leaves the Facebook record with the chosen target alone and stores it.
//
// Late pages only update records the list already holds. Threads: GUI thread only.

#include "live/LivePlatformChoseInfo.h"

#include <vector>

namespace pravelo::live {

class LivePlatformsManager;

class FacebookUserChoice {
public:
    explicit FacebookUserChoice(LivePlatformsManager &manager);

    const std::vector<LivePlatformChoseInfoPtr> &userInfos() const { return userInfos_; }
    const LivePlatformChoseInfoPtr &choseModel() const { return choseModel_; }

    // Appends the pages in order; a page already listed is not added twice.
    void addPages(const std::vector<LivePlatformChoseInfoPtr> &pages);
    // Makes entry `index` the chosen one (clicking the chosen one keeps it).
    void choose(int index);
    // Without a chosen entry: false and nothing changes. Else the Facebook record holds the chosen
    // target alone, stored; false when storing failed (the old list is then kept).
    bool confirm();

private:
    LivePlatformsManager &manager_;
    LivePlatformChoseInfoPtr previous_;
    std::vector<LivePlatformChoseInfoPtr> userInfos_;
    LivePlatformChoseInfoPtr choseModel_;
};

} // namespace pravelo::live
