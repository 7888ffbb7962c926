/*
 * Collects a user's pages by following a chain of result pages, one request at a time. A start
 * resets the state, each reply is read into the list and decides whether another fetch follows,
 * and the end hands the whole list over. The list, the next address and the callback are members
 * shared by all steps, so one object serves one walk at a time.
 */
#include "live/FacebookPagesRequest.h"

#include "live/JsonFields.h"
#include "live/PlatformHttpClient.h"
#include "platform/Log.h"

#include <QJsonArray>
#include <QPointer>

namespace pravelo::live {

FacebookPagesRequest::FacebookPagesRequest(PlatformHttpClient &http, QObject *parent) : QObject(parent), http_(http) {}

void FacebookPagesRequest::start(const QUrl &graph, const QString &userId, const QString &userToken, Done done)
{
    // Kept for the comparison with every "next" address that a reply names.
    origin_ = graph;
    token_ = userToken;
    done_ = std::move(done);
    pages_.clear();
    QUrl first = graph;
    first.setPath(QStringLiteral("/v18.0/") + userId + QStringLiteral("/accounts"));
    fetch(first, 1);
}

void FacebookPagesRequest::fetch(const QUrl &url, int page)
{
    // The pointer turns null when this object is destroyed, which the reply handler tests before
    // it touches any member.
    QPointer<FacebookPagesRequest> self(this);
    const PlatformHttpClient::Headers headers{{"Authorization", "Bearer " + token_.toUtf8()}};
    http_.request("GET", url, {}, headers, 0, [self, page](const PlatformReply &reply) {
        if (!self)
            return; // the view that asked has gone
        // read comes first in the condition, so the entries of the tenth page are still kept
        // although no eleventh is fetched.
        if (self->read(reply) && page < kMaxPages)
            self->fetch(self->next_, page + 1);
        else
            self->finish();
    });
}

bool FacebookPagesRequest::read(const PlatformReply &reply)
{
    if (!reply.answered()) {
        PV_LOG_ERROR("页面数据获取 error: {}", reply.transferError.toStdString());
        return false;
    }
    const auto object = reply.object();
    if (!object) {
        PV_LOG_ERROR("页面数据获取 Failed to extract data from JSON");
        return false;
    }
    const QJsonValue data = object->value(QLatin1String("data"));
    if (!data.isArray()) {
        PV_LOG_ERROR("页面数据获取 JSON 中没有 'data' 键");
        return false;
    }
    for (const QJsonValue &item : data.toArray()) {
        const QJsonObject entry = item.toObject();
        const auto token = json::text(entry, "access_token");
        const auto id = json::text(entry, "id");
        const auto name = json::text(entry, "name");
        // An empty name passes, while an empty token or id does not.
        if (!token || token->isEmpty() || !id || id->isEmpty() || !name)
            continue;
        auto page = LivePlatformChoseInfo::make();
        page->token = *token;
        page->userId = *id;
        page->name = *name;
        page->accountType = 1;
        PV_LOG_INFO("获取到的用户信息：{} {}", id->toStdString(), name->toStdString());
        pages_.push_back(page);
    }
    // The next result page, only on the Graph origin: a reply must not send the token elsewhere.
    const QUrl next(object->value(QLatin1String("paging")).toObject().value(QLatin1String("next")).toString());
    if (next.isEmpty())
        return false;
    // port() is -1 when the address names none, so an explicit ":443" does not match an origin
    // written without a port.
    if (next.scheme() != origin_.scheme() || next.host() != origin_.host() || next.port() != origin_.port()) {
        PV_LOG_ERROR("页面数据获取: the next result page is on another host; not followed");
        return false;
    }
    next_ = next;
    return true;
}

void FacebookPagesRequest::finish()
{
    if (done_) {
        // The callback is taken out of the member before it runs, so it may call start again
        // without its new callback being wiped afterwards.
        Done done = std::move(done_);
        done_ = nullptr;
        done(std::move(pages_));
    }
}

} // namespace pravelo::live
