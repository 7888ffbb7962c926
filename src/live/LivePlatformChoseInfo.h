#pragma once
// The one record of the live side, at two levels: a platform record (one per platform type, held
// by the live-platform manager, whose `account` list holds the accounts) and an account record
// (a signed-in account or page, or a custom RTMP target). Records are shared by reference: every
// holder sees the same object.
//
// The JSON form is the stored form without the secrets: token, refreshToken, streamKey and url
// never appear in it (LivePlatformStore keeps them in the secret store). livingInfo is run-time
// state and is never written; every record read gets a fresh one.
//
// Threads: records are changed and read on the GUI thread only. Other threads get copies
// (LivePlatformsManager::allPlatforms).

#include "live/ServiceRecords.h"
#include "media/push/QVLivingInfos.h"

#include <QJsonObject>
#include <set>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace pravelo::live {

class LivePlatformChoseInfo;
using LivePlatformChoseInfoPtr = std::shared_ptr<LivePlatformChoseInfo>;

// The members that are secrets: kept in the secret store, never in the JSON text or the log.
enum class SecretField { Token, RefreshToken, StreamKey, Url };
inline constexpr SecretField kSecretFields[] = {SecretField::Token, SecretField::RefreshToken,
                                                SecretField::StreamKey, SecretField::Url};
const char *secretFieldName(SecretField field);

class LivePlatformChoseInfo {
public:
    static constexpr const char *kFacebook = "Facebook";
    static constexpr const char *kYouTube = "YouTube";
    static constexpr const char *kTwitch = "Twitch";
    static constexpr const char *kRtmp = "RTMP";

    LivePlatformChoseInfo();

    static LivePlatformChoseInfoPtr make(const QString &type = {});
    // A new custom RTMP target with a generated id, so its secrets have a key of their own.
    static LivePlatformChoseInfoPtr makeCustomTarget();

    const std::optional<QString> &type() const { return type_; }
    const std::optional<QString> &typeName() const { return typeName_; }
    // Also sets typeName: the two are kept equal.
    void setType(const std::optional<QString> &type);

    std::optional<QString> titleName;
    std::vector<LivePlatformChoseInfoPtr> account;
    std::optional<QString> url;
    std::optional<QString> serviceUrl;
    std::optional<QString> streamKey;
    bool isSelected = false;
    bool isCustom = false;
    std::shared_ptr<media::QVLivingInfos> livingInfo;
    std::optional<QString> userId;
    std::optional<QString> token;
    std::optional<QString> refreshToken;
    qint64 maxSupported = 0;
    qint64 accountType = 0;
    QString name;
    QString content;
    QString privacy = QStringLiteral("EVERYONE");
    bool unInsert = true;
    QString age = QStringLiteral("13");
    std::vector<FacebookCountryInfo> country;
    std::optional<QString> liveId;
    qint64 audienceNum = 0;
    std::optional<QString> viewAddress;
    std::optional<LivePlatformListInfo> platformModel;
    bool chosen = false;

    // Secrets that the keyring could not give when the record was read (run-time only): an
    // account that needs one of them cannot go live until it is signed in or edited again.
    std::set<SecretField> unreadableSecrets;

    std::optional<QString> &secret(SecretField field);
    const std::optional<QString> &secret(SecretField field) const;

    // The record and its accounts without secrets and without livingInfo.
    QJsonObject toJson() const;
    // A new record: defaults, then every member the object holds with the right type. Secret
    // members in the object (text written by an older program) are read too, so they can be
    // moved to the secret store.
    static LivePlatformChoseInfoPtr fromJson(const QJsonObject &object);

    // The name shown for the account in messages: name, else content, else the user id.
    QString displayName() const;

private:
    std::optional<QString> type_;
    std::optional<QString> typeName_;
};

} // namespace pravelo::live
