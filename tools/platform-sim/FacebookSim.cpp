/*
 * Plays the login dialog and the Graph calls with which a studio signs in, lists pages and runs
 * live videos, holding all state in memory. A dialog visit issues a code, exchange spends it for a
 * short-lived token, and longLived trades that for a lasting one. Later calls look their token up
 * in issued_, which maps it to the user or page it belongs to, and in revoked_. Fixed paths have
 * their own routes, while paths that contain an id arrive through graphFallback. One counter,
 * serial_, numbers codes, tokens and videos. Fields such as dialog and tokenReply select the
 * failure to play.
 */
#include "platform-sim/FacebookSim.h"

#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <QUrl>

namespace pravelo::platformsim {

namespace {

// Gives the first value under the name, fully decoded, and an empty string when there is none, so
// callers can't tell a missing item from an empty one; where that matters they use hasQueryItem.
QString value(const QUrlQuery &query, const char *name)
{
    return query.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded);
}

// All refusals made here share status 400 and the type; a client can tell them apart by code and
// message, such as 190 for a bad token.
SimResponse graphError(const char *message, int code)
{
    return SimResponse::json({{"error", QJsonObject{{"message", message}, {"type", "OAuthException"}, {"code", code}}}},
                             400);
}

QString htmlEscaped(const QString &text)
{
    return text.toHtmlEscaped();
}

} // namespace

// The routes capture this object, so it has to outlive any request the sims still deliver. Without
// a separate dialog sim, both the dialog and the Graph calls are served by the one sim.
FacebookSim::FacebookSim(PlatformSim &sim, PlatformSim *dialogSim) : sim_(sim)
{
    PlatformSim &dialogHost = dialogSim ? *dialogSim : sim;
    dialogHost.setRoute("GET", QString::fromLatin1(kVersion) + QStringLiteral("/dialog/oauth"),
                        [this, &dialogHost](const SimRequest &r) { return dialogPage(r, dialogHost.origin()); });
    // The landing page of the OtherHost dialog, registered on the dialog's own sim because
    // dialogPage builds the address from that origin.
    dialogHost.setRoute("GET", QStringLiteral("/elsewhere"), [](const SimRequest &) {
        SimResponse page;
        page.contentType = "text/html";
        page.body = "<html><body><p>Another site</p></body></html>";
        return page;
    });
    sim.setRoute("GET", QString::fromLatin1(kVersion) + QStringLiteral("/oauth/access_token"),
                 [this](const SimRequest &r) { return exchange(r); });
    sim.setRoute("POST", QString::fromLatin1(kVersion) + QStringLiteral("/me"),
                 [this](const SimRequest &r) { return profile(r); });
    sim.setFallback([this](const SimRequest &r) { return graphFallback(r); });
}

QStringList FacebookSim::secretsHandedOut() const
{
    // Codes come from allCodes_ because codes_ loses each one when it is exchanged. Revoked tokens
    // are included too, since revoking leaves them in issued_.
    QStringList out = allCodes_ + issued_.keys();
    for (const LiveVideo &video : liveVideos_)
        out.append(video.streamKey);
    out.append(clientSecret);
    return out;
}

// Checks the client, issues a code, builds the callback address for the chosen dialog outcome, and
// returns a page that leads there by link or by itself.
SimResponse FacebookSim::dialogPage(const SimRequest &request, const QString &origin)
{
    const QUrlQuery query(request.query);
    if (value(query, "client_id") != clientId || value(query, "redirect_uri") != redirectUri)
        return graphError("Invalid client or redirect", 191);
    lastState_ = value(query, "state");
    // Issued before the outcome is chosen, so even the Error dialog registers a code, though its
    // callback doesn't carry it.
    const QString code = QStringLiteral("fb-code-%1-AQD").arg(++serial_);
    codes_.insert(code);
    allCodes_.append(code);
    QUrlQuery back;
    switch (dialog) {
    case Dialog::Code:
    case Dialog::OtherHost:
        back.addQueryItem(QStringLiteral("code"), code);
        back.addQueryItem(QStringLiteral("state"), lastState_);
        break;
    case Dialog::WrongState:
        back.addQueryItem(QStringLiteral("code"), code);
        // One added character guarantees a state that differs from the one sent.
        back.addQueryItem(QStringLiteral("state"), lastState_ + QStringLiteral("0"));
        break;
    case Dialog::TwoCodes:
        back.addQueryItem(QStringLiteral("code"), code);
        // Only the first code was registered; the one ending in "b" would be refused by exchange.
        back.addQueryItem(QStringLiteral("code"), code + QStringLiteral("b"));
        back.addQueryItem(QStringLiteral("state"), lastState_);
        break;
    case Dialog::Error:
        back.addQueryItem(QStringLiteral("error"), QStringLiteral("access_denied"));
        back.addQueryItem(QStringLiteral("state"), lastState_);
        break;
    }
    QUrl next(redirectUri);
    next.setQuery(back);
    if (dialog == Dialog::OtherHost) {
        // Same sim, but reached as "localhost": another host whose query quotes the callback.
        QUrl other(origin + QStringLiteral("/elsewhere"));
        other.setHost(QStringLiteral("localhost"));
        // Encoding the whole callback keeps its own "&" and "=" inside the single value of "next";
        // otherwise its code and state would become parameters of this address.
        other.setQuery(QStringLiteral("next=") + QString::fromLatin1(QUrl::toPercentEncoding(next.toString())));
        next = other;
    }
    // The address goes into HTML attributes, so its "&" must be escaped; the browser turns it back
    // before following the link.
    const QString target = htmlEscaped(next.toString(QUrl::FullyEncoded));
    SimResponse page;
    page.contentType = "text/html; charset=utf-8";
    // A refresh after 0 seconds takes the browser on without a click. The link is on the page in
    // either case.
    const QString refresh = autoContinue ? QStringLiteral("<meta http-equiv=\"refresh\" content=\"0;url=%1\">").arg(target)
                                         : QString();
    // The three texts are filled in by one arg call on purpose: it replaces all markers in a
    // single pass. Chained calls would take percent codes in the address, such as "%3A", for
    // further markers and damage it.
    page.body = QStringLiteral("<html><head>%1</head><body style=\"background:#fff;font-family:sans-serif\">"
                               "<h2>Log in to continue</h2><p>Platform peer: sign in as %2</p>"
                               "<a id=\"next\" href=\"%3\">Continue</a></body></html>")
                    .arg(refresh, user.name.toHtmlEscaped(), target)
                    .toUtf8();
    return page;
}

// Serves two grants on one path: a long-lived request branches off first, anything else is treated
// as the exchange of a code.
SimResponse FacebookSim::exchange(const SimRequest &request)
{
    const QUrlQuery query(request.query);
    if (value(query, "grant_type") == QLatin1String("fb_exchange_token"))
        return longLived(query);
    // Counts refused attempts as well, but not the long-lived requests, which have their own
    // counter.
    ++exchanges_;
    const QString code = value(query, "code");
    if (value(query, "client_id") != clientId || value(query, "client_secret") != clientSecret ||
        value(query, "redirect_uri") != redirectUri)
        return graphError("Error validating client", 1);
    // Removing is both the test and the spending, so a second use of a code fails. It comes after
    // the client check, so a request with a wrong client leaves the code usable.
    if (!codes_.remove(code))
        return graphError("This authorization code has been used or is unknown", 100);
    // The code is already spent here: after a NotJson or NoToken reply the client can't repeat the
    // request with it and needs a new dialog.
    switch (tokenReply) {
    case TokenReply::NotJson: {
        SimResponse r;
        r.contentType = "text/html";
        r.body = "<html>maintenance</html>";
        return r;
    }
    case TokenReply::NoToken:
        return SimResponse::json({{"token_type", "bearer"}});
    case TokenReply::Token:
        break;
    }
    // The code gives a short-lived token; the client exchanges it for a long-lived one.
    const QString token = QStringLiteral("EAAfbUserToken%1x9Z").arg(++serial_);
    issued_.insert(token, user.id);
    shortLived_.insert(token);
    // user.token follows the newest token, so it changes again at the long-lived exchange.
    user.token = token;
    return SimResponse::json({{"access_token", token}, {"token_type", "bearer"}, {"expires_in", 3600}});
}

// Trades a short-lived token for a new one with the same owner. The old token stays valid until
// expireShortLivedTokens runs, and the new one isn't entered in shortLived_, so it can't be traded
// again.
SimResponse FacebookSim::longLived(const QUrlQuery &query)
{
    const QString shortToken = value(query, "fb_exchange_token");
    if (value(query, "client_id") != clientId || value(query, "client_secret") != clientSecret)
        return graphError("Error validating client", 1);
    if (!shortLived_.contains(shortToken) || revoked_.contains(shortToken))
        return graphError("Error validating access token: The session has been invalidated", 190);
    ++longLivedExchanges_;
    const QString token = QStringLiteral("EAAfbLongLived%1x9Z").arg(++serial_);
    issued_.insert(token, issued_.value(shortToken));
    user.token = token;
    return SimResponse::json({{"access_token", token}, {"token_type", "bearer"}, {"expires_in", 5183944}});
}

// Marks the tokens as revoked but leaves them in issued_, which is why the checks elsewhere ask
// both maps. Long-lived and page tokens are untouched.
void FacebookSim::expireShortLivedTokens()
{
    for (const QString &token : shortLived_)
        revoked_.insert(token, issued_.value(token));
}

QString FacebookSim::tokenOf(const SimRequest &request) const
{
    return value(formOf(request), "access_token");
}

SimResponse FacebookSim::profile(const SimRequest &request)
{
    const QString token = tokenOf(request);
    if (!issued_.contains(token) || revoked_.contains(token))
        return graphError("Invalid OAuth access token", 190);
    QJsonObject me{{"id", issued_.value(token)}};
    // Lets a test see how the client copes with a profile that has only an id.
    if (!profileWithoutName)
        me.insert(QStringLiteral("name"), user.name);
    return SimResponse::json(me);
}

// The new token belongs to the page's id, not to the user, so it opens live videos on that page
// but can't list the user's pages. It is returned and also handed out in the accounts reply.
QString FacebookSim::addPage(const QString &id, const QString &name)
{
    const QString token = QStringLiteral("EAApage%1Token%2").arg(id).arg(++serial_);
    issued_.insert(token, id);
    pageEntries.append({{"id", id}, {"name", name}, {"access_token", token}, {"category", "Media"}});
    return token;
}

// Lists the pages in portions. The token must come in the bearer header and belong to the node in
// the path; one in the query is refused even when the header is right.
SimResponse FacebookSim::accounts(const QString &node, const SimRequest &request)
{
    const QByteArray bearer = request.headers.value("authorization");
    const QString token = QString::fromLatin1(bearer.mid(7));
    // An unknown token yields an empty owner, which never equals the node because the path pattern
    // demands at least one character.
    if (!bearer.startsWith("Bearer ") || issued_.value(token) != node || revoked_.contains(token) ||
        request.query.contains(QLatin1String("access_token")))
        return graphError("Invalid OAuth access token", 190);
    // A body set by the test replaces the list as it stands, but only after the token was
    // accepted.
    if (!accountsBody.isEmpty()) {
        SimResponse raw;
        raw.body = accountsBody;
        return raw;
    }
    // A missing position counts as 0. With five pages and pagesPerReply 2, the replies hold
    // entries 0-1, 2-3 and 4; the first two point on to after=2 and after=4, and the last has no
    // "paging", which ends the client's loop.
    const int after = value(QUrlQuery(request.query), "after").toInt();
    QJsonArray data;
    for (int i = after; i < pageEntries.size() && i < after + pagesPerReply; ++i)
        data.append(pageEntries[i]);
    QJsonObject out{{"data", data}};
    if (after + pagesPerReply < pageEntries.size())
        out.insert(QStringLiteral("paging"),
                   QJsonObject{{"next", sim_.origin() + request.path + QStringLiteral("?after=%1").arg(after + pagesPerReply)}});
    return SimResponse::json(out);
}

// Sorts requests by method and path shape. The patterns are anchored and an id can't contain a
// slash, so a path matches just one of them.
SimResponse FacebookSim::graphFallback(const SimRequest &request)
{
    static const QRegularExpression pagesPath(QStringLiteral("^/v18\\.0/([^/]+)/accounts$"));
    static const QRegularExpression liveVideos(QStringLiteral("^/v18\\.0/([^/]+)/live_videos$"));
    if (request.method == "GET") {
        if (const auto m = pagesPath.match(request.path); m.hasMatch())
            return accounts(m.captured(1), request);
        if (const auto m = liveVideos.match(request.path); m.hasMatch())
            return listLiveVideos(m.captured(1), request);
    }
    // This and the next pattern differ only in the final slash: a POST to "/v18.0/771/" reads
    // fields, while one to "/v18.0/771" changes that live video.
    static const QRegularExpression node(QStringLiteral("^/v18\\.0/([^/]+)/$"));
    static const QRegularExpression video(QStringLiteral("^/v18\\.0/([^/]+)$"));
    static const QRegularExpression picture(QStringLiteral("^/v18\\.0/([^/]+)/picture$"));
    if (request.method == "POST") {
        if (const auto m = liveVideos.match(request.path); m.hasMatch())
            return createLiveVideo(m.captured(1), request);
        if (const auto m = video.match(request.path); m.hasMatch())
            return changeLiveVideo(m.captured(1), request);
        if (const auto m = node.match(request.path); m.hasMatch()) {
            const QString token = tokenOf(request);
            // Any valid token may read any id here; neither ownership nor the existence of the
            // object is checked.
            if (!issued_.contains(token) || revoked_.contains(token))
                return graphError("Invalid OAuth access token", 190);
            const QString fields = value(QUrlQuery(request.query), "fields");
            QJsonObject out{{"id", m.captured(1)}};
            // One field is answered per request; other values of "fields" get the id alone.
            if (fields == QLatin1String("live_views"))
                out.insert(QStringLiteral("live_views"), liveViews);
            else if (fields == QLatin1String("permalink_url"))
                out.insert(QStringLiteral("permalink_url"), permalink);
            return SimResponse::json(out);
        }
    }
    // Pictures need no token, and each id gets the same image.
    if (request.method == "GET" && picture.match(request.path).hasMatch()) {
        // A 1 x 1 PNG.
        SimResponse png;
        png.contentType = "image/png";
        png.body = QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==");
        return png;
    }
    // Here "error" is a plain string with status 404, unlike the object graphError sends, so an
    // unexpected path stands out from a refusal.
    return SimResponse::json({{"error", "no such route"}}, 404);
}

int FacebookSim::liveNowCount() const
{
    return static_cast<int>(std::count_if(liveVideos_.begin(), liveVideos_.end(),
                                          [](const LiveVideo &v) { return v.status == QLatin1String("LIVE_NOW"); }));
}

// Counts videos that are live or still waiting to be published. Ended ones have the status VOD and
// drop out.
int FacebookSim::openCount() const
{
    return static_cast<int>(std::count_if(liveVideos_.begin(), liveVideos_.end(), [](const LiveVideo &v) {
        return v.status == QLatin1String("LIVE_NOW") || v.status == QLatin1String("UNPUBLISHED");
    }));
}

// Ends a video, publishes it or changes its description. All checks for the matching video come
// before the first change, so a refused request leaves it as it was.
SimResponse FacebookSim::changeLiveVideo(const QString &id, const SimRequest &request)
{
    const QUrlQuery form = formOf(request);
    const QString token = value(form, "access_token");
    if (!issued_.contains(token) || revoked_.contains(token))
        return graphError("Invalid OAuth access token", 190);
    const bool end = form.hasQueryItem(QStringLiteral("end_live_video"));
    const QString status = value(form, "status");
    // Three forms pass: end_live_video with exactly "true", status LIVE_NOW, or a description,
    // which may be empty.
    if ((end && value(form, "end_live_video") != QLatin1String("true")) ||
        (!end && status != QLatin1String("LIVE_NOW") && !form.hasQueryItem(QStringLiteral("description"))))
        return graphError("Invalid parameter", 100);
    for (LiveVideo &video : liveVideos_) {
        if (video.id != id)
            continue;
        // Only the very token stored with the video may change it; another valid token of the same
        // page is refused too.
        if (video.token != token)
            return graphError("Unsupported post request", 100);
        // Ending takes precedence over other fields in the request, and ending a video twice
        // succeeds both times.
        if (end) {
            video.status = QStringLiteral("VOD");
            return SimResponse::json({{"id", id}});
        }
        if (status == QLatin1String("LIVE_NOW") && publishRefused)
            return graphError("An unknown error occurred", 1);
        // Publishing a live video again is accepted, but one that has ended can't come back.
        if (status == QLatin1String("LIVE_NOW") && video.status != QLatin1String("UNPUBLISHED") &&
            video.status != QLatin1String("LIVE_NOW"))
            return graphError("The live video can no longer be published", 100);
        // A request with only a description leaves the status alone.
        if (!status.isEmpty())
            video.status = status;
        if (form.hasQueryItem(QStringLiteral("description")))
            video.description = form.queryItemValue(QStringLiteral("description"), QUrl::FullyDecoded);
        return SimResponse::json({{"id", id}});
    }
    return graphError("Unsupported post request. Object does not exist", 100);
}

// Creates a live video for the node that owns the token and returns its id and ingest addresses.
SimResponse FacebookSim::createLiveVideo(const QString &nodeId, const SimRequest &request)
{
    const QUrlQuery form = formOf(request);
    const QString token = value(form, "access_token");
    if (!issued_.contains(token) || revoked_.contains(token) || issued_.value(token) != nodeId)
        return graphError("Error validating access token: The session has been invalidated", 190);
    const bool privacy = form.hasQueryItem(QStringLiteral("privacy[value]"));
    const bool targeting = form.hasQueryItem(QStringLiteral("targeting[age_min]"));
    const QString status = value(form, "status");
    // Equal flags mean that both or neither were sent; exactly one of privacy and targeting is
    // required, along with a title, which may be empty.
    if (privacy == targeting || !form.hasQueryItem(QStringLiteral("title")) ||
        !(status.isEmpty() || status == QLatin1String("LIVE_NOW") || status == QLatin1String("UNPUBLISHED")))
        return graphError("Invalid parameter", 100);
    LiveVideo video;
    video.node = nodeId;
    video.token = token;
    video.form = form;
    // A request without a status creates an unpublished video, which changeLiveVideo can publish
    // later.
    video.status = status == QLatin1String("LIVE_NOW") ? status : QStringLiteral("UNPUBLISHED");
    video.description = form.queryItemValue(QStringLiteral("description"), QUrl::FullyDecoded);
    // The number is raised here and reused for the key below: serial 12 gives id "7712" and key
    // "FB-12-streamkey-abc".
    video.id = QStringLiteral("77%1").arg(++serial_);
    video.streamKey = QStringLiteral("FB-%1-streamkey-abc").arg(serial_);
    // Cut to whole seconds in UTC, because the listing prints no fraction and a fixed "+0000".
    video.created = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
    liveVideos_.append(video);
    QJsonObject out{{"id", video.id}, {"stream_url", rtmpBase + QLatin1Char('/') + video.streamKey}};
    // The secure address is left out altogether when no base is set, so a client can be tested
    // with the plain one only.
    if (!rtmpsBase.isEmpty())
        out.insert(QStringLiteral("secure_stream_url"), rtmpsBase + QLatin1Char('/') + video.streamKey);
    return SimResponse::json(out);
}

} // namespace pravelo::platformsim

namespace pravelo::platformsim {

// Adds a video as if made outside the studio, marked foreign. The status is stored unchecked, so a
// test can place a video in whatever state it needs.
QString FacebookSim::addForeignLiveVideo(const QString &node, const QString &title, const QString &status)
{
    LiveVideo video;
    video.status = status;
    video.node = node;
    // Looks up a token by its owner, so the page should have been added first; changeLiveVideo
    // will accept only the token found here.
    video.token = issued_.key(node);
    video.form.addQueryItem(QStringLiteral("title"), title);
    video.id = QStringLiteral("66%1").arg(++serial_);
    video.streamKey = QStringLiteral("FB-%1-phone-abc").arg(serial_);
    video.created = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
    video.foreign = true;
    liveVideos_.append(video);
    return video.id;
}

// Lists the node's videos in the order they were added, including foreign and ended ones, in a
// single reply without paging. As in accounts, a token in the query is refused.
SimResponse FacebookSim::listLiveVideos(const QString &node, const SimRequest &request)
{
    // The token in a bearer header, as the studio sends it on a GET.
    const QString token = bearerOf(request);
    if (!issued_.contains(token) || revoked_.contains(token) || issued_.value(token) != node ||
        request.query.contains(QLatin1String("access_token")))
        return graphError("Invalid OAuth access token", 190);
    QJsonArray data;
    for (const LiveVideo &video : liveVideos_) {
        if (video.node != node)
            continue;
        QJsonObject entry{{"id", video.id},
                          {"status", video.status},
                          {"title", video.form.queryItemValue(QStringLiteral("title"), QUrl::FullyDecoded)},
                          {"creation_time", video.created.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss+0000"))}};
        if (!video.description.isEmpty()) // the platform leaves an empty one out
            entry.insert(QStringLiteral("description"), video.description);
        data.append(entry);
    }
    return SimResponse::json({{"data", data}});
}

} // namespace pravelo::platformsim
