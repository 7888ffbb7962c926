#pragma once
// The two small records carried inside a live-platform record and read from the delivered
// resources: one entry of the streaming-service list, and one country of the Facebook audience
// restriction. JSON keys are the field names; a missing key keeps the field's default, and a
// member of the wrong type counts as missing.

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace pravelo::live {

struct LivePlatformListInfo {
    // Where the user gets a stream key when the service names no page of its own.
    static constexpr const char *kDefaultStreamKeyLink = "https://example.invalid/stream-key";

    std::optional<std::vector<LivePlatformListInfo>> services;
    std::optional<QString> platformIcon;
    std::optional<QString> name;
    std::optional<QString> url;
    std::optional<bool> common;
    std::optional<bool> isCustom;
    std::optional<QString> moreInfoLink;
    std::optional<QString> stream_key_link = QString::fromLatin1(kDefaultStreamKeyLink);
    std::optional<bool> customURL;
    std::optional<QString> type;
    std::optional<std::vector<LivePlatformListInfo>> servers;
    std::shared_ptr<LivePlatformListInfo> recommended; // one level of nesting, owned
    std::optional<QStringList> supportedResolutions;
    std::optional<qint64> maxFps;
    std::optional<qint64> maxVideoBitrate;
    std::optional<qint64> maxAudioBitrate;
    std::optional<QString> x264opts;

    static LivePlatformListInfo fromJson(const QJsonObject &object);
    QJsonObject toJson() const;
};

struct FacebookCountryInfo {
    std::optional<std::vector<FacebookCountryInfo>> data;
    std::optional<QString> name;
    std::optional<QString> key;
    std::optional<QString> type;
    std::optional<QString> countryCode;
    bool supportsRegion = false;
    bool supportsCity = false;
    bool selected = false;
    std::optional<qint64> cellTag;

    static FacebookCountryInfo fromJson(const QJsonObject &object);
    QJsonObject toJson() const;
};

} // namespace pravelo::live
