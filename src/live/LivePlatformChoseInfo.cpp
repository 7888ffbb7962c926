/*
 * Builds the platform and account records and carries them to and from their JSON form. An account
 * is the same type as the platform that holds it, so toJson and fromJson call themselves for the
 * entries of the account list, and such a tree must not contain a loop. The two are not mirror
 * images: toJson leaves the secrets out, while fromJson takes them if present. Code that handles
 * secrets one by one can go through secret and secretFieldName, which map a SecretField to its
 * member and its name.
 */
#include "live/LivePlatformChoseInfo.h"

#include "live/JsonFields.h"

#include <QUuid>

namespace pravelo::live {

const char *secretFieldName(SecretField field)
{
    switch (field) {
    case SecretField::Token:
        return "token";
    case SecretField::RefreshToken:
        return "refreshToken";
    case SecretField::StreamKey:
        return "streamKey";
    case SecretField::Url:
        return "url";
    }
    // No enumerator gets here; the return covers a value cast from outside the enumeration, and
    // secret falls back to the same field.
    return "token";
}

LivePlatformChoseInfo::LivePlatformChoseInfo() : livingInfo(std::make_shared<media::QVLivingInfos>()) {}

LivePlatformChoseInfoPtr LivePlatformChoseInfo::make(const QString &type)
{
    auto record = std::make_shared<LivePlatformChoseInfo>();
    // An empty type leaves both type members absent instead of storing an empty text, so toJson
    // writes neither.
    if (!type.isEmpty())
        record->setType(type);
    return record;
}

LivePlatformChoseInfoPtr LivePlatformChoseInfo::makeCustomTarget()
{
    auto record = make(QString::fromLatin1(kRtmp));
    record->userId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return record;
}

void LivePlatformChoseInfo::setType(const std::optional<QString> &type)
{
    type_ = type;
    typeName_ = type;
}

// Returns the member itself, not a copy, so a loop over kSecretFields can fill or clear each
// secret through it.
std::optional<QString> &LivePlatformChoseInfo::secret(SecretField field)
{
    switch (field) {
    case SecretField::Token:
        return token;
    case SecretField::RefreshToken:
        return refreshToken;
    case SecretField::StreamKey:
        return streamKey;
    case SecretField::Url:
        return url;
    }
    return token;
}

const std::optional<QString> &LivePlatformChoseInfo::secret(SecretField field) const
{
    // The cast only reuses the switch above; that overload changes nothing and the result is const
    // again.
    return const_cast<LivePlatformChoseInfo *>(this)->secret(field);
}

QJsonObject LivePlatformChoseInfo::toJson() const
{
    QJsonObject o;
    json::put(o, "type", type_);
    json::put(o, "typeName", typeName_);
    json::put(o, "titleName", titleName);
    QJsonArray accounts;
    // Null entries are skipped, so the stored list can be shorter than account.
    for (const auto &a : account)
        if (a)
            accounts.append(a->toJson());
    o.insert(QLatin1String("account"), accounts);
    json::put(o, "serviceUrl", serviceUrl);
    o.insert(QLatin1String("isSelected"), isSelected);
    o.insert(QLatin1String("isCustom"), isCustom);
    json::put(o, "userId", userId);
    o.insert(QLatin1String("maxSupported"), maxSupported);
    o.insert(QLatin1String("accountType"), accountType);
    o.insert(QLatin1String("name"), name);
    o.insert(QLatin1String("content"), content);
    o.insert(QLatin1String("privacy"), privacy);
    o.insert(QLatin1String("unInsert"), unInsert);
    o.insert(QLatin1String("age"), age);
    o.insert(QLatin1String("country"), json::array(country));
    json::put(o, "liveId", liveId);
    o.insert(QLatin1String("audienceNum"), audienceNum);
    json::put(o, "viewAddress", viewAddress);
    if (platformModel)
        o.insert(QLatin1String("platformModel"), platformModel->toJson());
    o.insert(QLatin1String("chosen"), chosen);
    return o;
}

LivePlatformChoseInfoPtr LivePlatformChoseInfo::fromJson(const QJsonObject &o)
{
    auto r = make();
    // typeName follows type; a stored typeName alone is still kept.
    if (auto t = json::text(o, "typeName"))
        r->typeName_ = t;
    // Must come after typeName, because setType overwrites both: type "Twitch" with typeName "X"
    // gives Twitch twice, while typeName alone leaves type absent.
    if (auto t = json::text(o, "type"))
        r->setType(t);
    r->titleName = json::text(o, "titleName");
    const QJsonValue accounts = o.value(QLatin1String("account"));
    if (accounts.isArray())
        for (const QJsonValue &a : accounts.toArray())
            if (a.isObject())
                r->account.push_back(fromJson(a.toObject()));
    r->url = json::text(o, "url");
    r->serviceUrl = json::text(o, "serviceUrl");
    r->streamKey = json::text(o, "streamKey");
    r->isSelected = json::flag(o, "isSelected").value_or(false);
    r->isCustom = json::flag(o, "isCustom").value_or(false);
    r->userId = json::text(o, "userId");
    r->token = json::text(o, "token");
    r->refreshToken = json::text(o, "refreshToken");
    // A missing or mistyped value becomes 0, so "5" stored as text reads as 0 and not as 5.
    r->maxSupported = json::integer(o, "maxSupported").value_or(0);
    r->accountType = json::integer(o, "accountType").value_or(0);
    r->name = json::text(o, "name").value_or(QString());
    r->content = json::text(o, "content").value_or(QString());
    // The fallbacks here and below repeat the member initialisers in the class, because the
    // assignment replaces them; change both together.
    r->privacy = json::text(o, "privacy").value_or(QStringLiteral("EVERYONE"));
    r->unInsert = json::flag(o, "unInsert").value_or(true);
    r->age = json::text(o, "age").value_or(QStringLiteral("13"));
    r->country = json::records<FacebookCountryInfo>(o, "country").value_or(std::vector<FacebookCountryInfo>{});
    r->liveId = json::text(o, "liveId");
    r->audienceNum = json::integer(o, "audienceNum").value_or(0);
    r->viewAddress = json::text(o, "viewAddress");
    const QJsonValue model = o.value(QLatin1String("platformModel"));
    if (model.isObject())
        r->platformModel = LivePlatformListInfo::fromJson(model.toObject());
    r->chosen = json::flag(o, "chosen").value_or(false);
    return r;
}

QString LivePlatformChoseInfo::displayName() const
{
    if (!name.isEmpty())
        return name;
    if (!content.isEmpty())
        return content;
    // Empty when the record has no user id either.
    return userId.value_or(QString());
}

} // namespace pravelo::live
