/*
 * Fetches the feed, picks its highest version and compares that with the running one. The timer
 * and the user's request both lead into startCheck, which keeps a single reply in reply_;
 * finishCheck turns that reply into a result, and report logs it and emits checkFinished. Until a
 * usable feed address is set, a check ends at once as failed, without touching the network.
 */
#include "shell/UpdateChecker.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QXmlStreamReader>

#include "platform/Log.h"

namespace pravelo::shell {

namespace {
constexpr int kTransferTimeoutMs = 30000;
} // namespace

UpdateChecker::UpdateChecker(const QVersionNumber &currentVersion, QObject *parent)
    : QObject(parent), currentVersion_(currentVersion)
{
    scheduler_.setInterval(interval_);
    connect(&scheduler_, &QTimer::timeout, this, &UpdateChecker::checkForUpdatesInBackground);
}

UpdateChecker::~UpdateChecker()
{
    // abort() emits finished at once; without disconnecting first, finishCheck would run and
    // signal a result out of a checker that is being destroyed.
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
    }
}

void UpdateChecker::setAutomaticallyChecksForUpdates(bool on)
{
    automatic_ = on;
    if (on)
        scheduler_.start();
    else
        scheduler_.stop();
}

void UpdateChecker::setUpdateCheckInterval(std::chrono::milliseconds interval)
{
    // A zero interval would make the timer fire on every turn of the event loop.
    interval_ = std::max(interval, std::chrono::milliseconds(1));
    scheduler_.setInterval(interval_);
    if (automatic_)
        scheduler_.start(); // the next automatic check is one interval from now
}

QUrl UpdateChecker::feedURLFromText(const QString &text)
{
    // Strict parsing yields an invalid URL for malformed text rather than a repaired one, and
    // setFeedURL then turns it down.
    return QUrl(text.trimmed(), QUrl::StrictMode);
}

void UpdateChecker::setFeedURL(const QUrl &url)
{
    // Only https: the feed says which release is the newest and links to it, so a network that
    // could rewrite a plain http answer could point the user at a release of its own.
    const bool usable = url.isValid() && !url.host().isEmpty() && url.scheme().toLower() == QLatin1String("https");
    if (!usable && !url.isEmpty())
        PV_LOG_WARN("UpdateChecker::setFeedURL: unusable feed address {}", url.toString().toStdString());
    // An unusable address replaces the earlier one with nothing; an empty one does the same
    // without a warning.
    feedURL_ = usable ? url : QUrl();
}

void UpdateChecker::checkForUpdatesInBackground()
{
    startCheck(false);
}

void UpdateChecker::checkForUpdates()
{
    startCheck(true);
}

void UpdateChecker::startCheck(bool userInitiated)
{
    if (reply_) {
        // One fetch at a time; a user's request during a background check gets its answer.
        userInitiated_ = userInitiated_ || userInitiated;
        return;
    }
    if (feedURL_.isEmpty()) {
        report({UpdateCheckResult::Outcome::failed, userInitiated, {}, QStringLiteral("no update feed is set")});
        return;
    }
    userInitiated_ = userInitiated;
    QNetworkRequest request(feedURL_);
    request.setTransferTimeout(kTransferTimeoutMs);
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QStringLiteral("Pravelo/%1").arg(currentVersion_.toString()));
    reply_ = network_.get(request);
    connect(reply_, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64) {
        // The limit is 1048576 bytes. Aborting emits finished, so an oversized feed still ends in
        // finishCheck and is reported as failed.
        if (received > kMaxFeedBytes && reply_)
            reply_->abort();
    });
    connect(reply_, &QNetworkReply::finished, this, &UpdateChecker::finishCheck);
    PV_LOG_INFO("UpdateChecker: checking {}", feedURL_.toString().toStdString());
}

void UpdateChecker::finishCheck()
{
    QNetworkReply *reply = reply_;
    // Cleared before reporting, so a receiver of checkFinished sees no check running and may start
    // another.
    reply_ = nullptr;
    if (!reply)
        return;
    // The reply is still emitting finished, so it must not be deleted directly.
    reply->deleteLater();

    UpdateCheckResult result;
    result.userInitiated = userInitiated_;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError) {
        result.error = reply->errorString();
    } else if (status != 200) {
        result.error = QStringLiteral("HTTP status %1").arg(status);
    } else if (reply->bytesAvailable() > kMaxFeedBytes) {
        result.error = QStringLiteral("feed too large");
    } else if (auto newest = newestInFeed(reply->readAll())) {
        result.newest = *newest;
        // Segments compare as numbers: 1.10.0 is newer than 1.9.0. An equal or older version in
        // the feed counts as up to date.
        result.outcome = QVersionNumber::compare(newest->version, currentVersion_) > 0
                             ? UpdateCheckResult::Outcome::updateAvailable
                             : UpdateCheckResult::Outcome::upToDate;
    } else {
        result.error = QStringLiteral("the feed names no version");
    }
    report(std::move(result));
}

void UpdateChecker::report(UpdateCheckResult result)
{
    switch (result.outcome) {
    case UpdateCheckResult::Outcome::updateAvailable:
        PV_LOG_INFO("UpdateChecker: version {} is available (running {})", result.newest.versionText.toStdString(),
                    currentVersion_.toString().toStdString());
        break;
    case UpdateCheckResult::Outcome::upToDate:
        PV_LOG_INFO("UpdateChecker: up to date ({})", currentVersion_.toString().toStdString());
        break;
    case UpdateCheckResult::Outcome::failed:
        PV_LOG_WARN("UpdateChecker: check failed: {}", result.error.toStdString());
        break;
    }
    emit checkFinished(result);
}

// Reads the feed in one pass, collecting each release into item and judging it at its end tag, so
// the order of its children does not matter. With items 1.2.0, 1.10.0 and 1.9.0 the result is
// 1.10.0; of two equal versions the first one listed stays.
std::optional<UpdateInfo> UpdateChecker::newestInFeed(const QByteArray &feed)
{
    std::optional<UpdateInfo> newest;
    QXmlStreamReader xml(feed);
    UpdateInfo item;
    bool inItem = false;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QStringView name = xml.name();
            if (name == QLatin1String("item")) {
                inItem = true;
                item = UpdateInfo();
            } else if (inItem && name == QLatin1String("version")) {
                item.versionText = xml.readElementText().trimmed();
                // Text after the leading number is ignored, so "1.2.0-beta" reads as 1.2.0; text
                // without a leading number gives a null version, and the item is dropped at its
                // end tag.
                item.version = QVersionNumber::fromString(item.versionText);
            } else if (inItem && name == QLatin1String("title")) {
                item.title = xml.readElementText().trimmed();
            } else if (inItem && name == QLatin1String("link")) {
                item.link = QUrl(xml.readElementText().trimmed(), QUrl::StrictMode);
            }
        } else if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("item")) {
            inItem = false;
            if (!item.version.isNull() && (!newest || QVersionNumber::compare(item.version, newest->version) > 0))
                newest = item;
        }
    }
    // One XML error discards the releases already found, so a feed cut short is not taken for a
    // complete one.
    if (xml.hasError()) {
        PV_LOG_WARN("UpdateChecker: unreadable feed: {}", xml.errorString().toStdString());
        return std::nullopt;
    }
    return newest;
}

} // namespace pravelo::shell
