#pragma once
// The pages a signed-in Facebook user manages: GET <graph>/v18.0/<userId>/accounts with the
// user's token in an "Authorization: Bearer" header (never in the address), following
// "paging.next" on the same origin for at most kMaxPages result pages. Entries without a text
// "access_token", "id" and "name" are skipped. A reply that fails, is not JSON or has no "data"
// list ends the walk with what came before, logged with the road's texts.
//
// Owned by the view that shows the pages: when it goes, late replies are dropped.
//
// Threads: GUI thread only.

#include "live/LivePlatformChoseInfo.h"

#include <QObject>
#include <QUrl>

#include <functional>
#include <vector>

namespace pravelo::live {

class PlatformHttpClient;
struct PlatformReply;

class FacebookPagesRequest : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxPages = 10;
    // The page targets (accountType 1, id, name, page token), in reply order.
    using Done = std::function<void(std::vector<LivePlatformChoseInfoPtr> pages)>;

    FacebookPagesRequest(PlatformHttpClient &http, QObject *parent = nullptr);

    // `graph` is the Graph origin; `done` runs once, unless this object goes first.
    void start(const QUrl &graph, const QString &userId, const QString &userToken, Done done);

private:
    void fetch(const QUrl &url, int page);
    void finish();
    // True when the walk goes on with the next result page.
    bool read(const PlatformReply &reply);

    PlatformHttpClient &http_;
    QUrl origin_;
    QString token_;
    Done done_;
    std::vector<LivePlatformChoseInfoPtr> pages_;
    QUrl next_;
};

} // namespace pravelo::live
