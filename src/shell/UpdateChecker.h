#pragma once
// The in-application update check. It fetches the update feed over HTTPS, finds the newest
// version the feed lists and reports whether it is newer than the running one. It never
// downloads or runs anything else: telling the user is all it leads to.
//
// The feed is a small XML document; every <item> element with a <version> child is a release:
//
//   <rss version="2.0"><channel>
//     <item><title>Pravelo 1.2.0</title><version>1.2.0</version>
//           <link>https://example.org/pravelo/1.2.0</link></item>
//   </channel></rss>
//
// Main thread only (it lives on the main event loop like every network service here).

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QVersionNumber>

#include <chrono>
#include <optional>

namespace pravelo::shell {

// One release named by the feed.
struct UpdateInfo {
    QVersionNumber version;
    QString versionText; // as the feed wrote it
    QString title;
    QUrl link; // the release's web page, when the feed gives one
};

struct UpdateCheckResult {
    enum class Outcome { updateAvailable, upToDate, failed };
    Outcome outcome = Outcome::failed;
    bool userInitiated = false;
    UpdateInfo newest;   // set unless failed
    QString error;       // set when failed
};

class UpdateChecker : public QObject {
    Q_OBJECT
public:
    // The user-defaults key holding the feed's address, and its value when none is stored.
    static constexpr const char *kFeedURLKey = "updateFeedURL";
    static constexpr const char *kDefaultFeedURL = "https://update.tovan.example:8443/Pravelo/macOS_Pravelo_Update.xml";
    // A feed is a few kilobytes; anything past this is not a feed.
    static constexpr qint64 kMaxFeedBytes = 1 << 20;
    static constexpr std::chrono::seconds kDefaultCheckInterval{86400};

    explicit UpdateChecker(const QVersionNumber &currentVersion, QObject *parent = nullptr);
    ~UpdateChecker() override;

    // Automatic checks repeat every check interval while on.
    void setAutomaticallyChecksForUpdates(bool on);
    bool automaticallyChecksForUpdates() const { return automatic_; }
    void setUpdateCheckInterval(std::chrono::milliseconds interval);
    std::chrono::milliseconds updateCheckInterval() const { return interval_; }

    // An https address with a host; anything else (http included) leaves the feed unset (no
    // check can run).
    void setFeedURL(const QUrl &url);
    QUrl feedURL() const { return feedURL_; }
    // The feed address as a text: parsed strictly; an unparsable text gives no feed.
    static QUrl feedURLFromText(const QString &text);

    // A check the user did not ask for: reported through checkFinished() like any other, but
    // the shell only speaks up when a newer version exists.
    void checkForUpdatesInBackground();
    // A check the user asked for: every outcome is reported to the user.
    void checkForUpdates();
    bool isChecking() const { return reply_ != nullptr; }

    const QVersionNumber &currentVersion() const { return currentVersion_; }

    // The newest release a feed lists; none when it lists no readable version or is not XML.
    static std::optional<UpdateInfo> newestInFeed(const QByteArray &feed);

signals:
    void checkFinished(const UpdateCheckResult &result);

private:
    void startCheck(bool userInitiated);
    void finishCheck();
    void report(UpdateCheckResult result);

    QVersionNumber currentVersion_;
    QNetworkAccessManager network_;
    QTimer scheduler_;
    QUrl feedURL_;
    std::chrono::milliseconds interval_ = kDefaultCheckInterval;
    bool automatic_ = false;
    QPointer<QNetworkReply> reply_;
    bool userInitiated_ = false; // of the running check
};

} // namespace pravelo::shell
