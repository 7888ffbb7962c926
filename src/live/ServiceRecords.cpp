/*
 * Converts the two record types between JSON objects and structs whose optional members tell a
 * missing key from a present one. Reading starts from a default record and fills it field by
 * field; writing goes through the same keys in the other direction. Both types can hold lists of
 * their own type, so a single call may convert a whole tree.
 */
#include "live/ServiceRecords.h"

#include "live/JsonFields.h"

namespace pravelo::live {

LivePlatformListInfo LivePlatformListInfo::fromJson(const QJsonObject &o)
{
    LivePlatformListInfo r;
    r.services = json::records<LivePlatformListInfo>(o, "services");
    r.platformIcon = json::text(o, "platformIcon");
    r.name = json::text(o, "name");
    r.url = json::text(o, "url");
    r.common = json::flag(o, "common");
    r.isCustom = json::flag(o, "isCustom");
    r.moreInfoLink = json::text(o, "moreInfoLink");
    // This field starts with a default link, unlike the other optional ones. Assigning the result
    // directly would overwrite that default with nullopt when the key is missing.
    if (auto link = json::text(o, "stream_key_link"))
        r.stream_key_link = link;
    r.customURL = json::flag(o, "customURL");
    r.type = json::text(o, "type");
    r.servers = json::records<LivePlatformListInfo>(o, "servers");
    const QJsonValue recommended = o.value(QLatin1String("recommended"));
    // Anything but an object leaves the pointer null. The call recurses once for each nested
    // "recommended" object and ends at the first record without one.
    if (recommended.isObject())
        r.recommended = std::make_shared<LivePlatformListInfo>(fromJson(recommended.toObject()));
    r.supportedResolutions = json::texts(o, "supportedResolutions");
    r.maxFps = json::integer(o, "maxFps");
    r.maxVideoBitrate = json::integer(o, "maxVideoBitrate");
    r.maxAudioBitrate = json::integer(o, "maxAudioBitrate");
    r.x264opts = json::text(o, "x264opts");
    return r;
}

QJsonObject LivePlatformListInfo::toJson() const
{
    QJsonObject o;
    // An empty list that is present still writes its key, which keeps it apart from a list that
    // was never there.
    if (services)
        o.insert(QLatin1String("services"), json::array(*services));
    json::put(o, "platformIcon", platformIcon);
    json::put(o, "name", name);
    json::put(o, "url", url);
    json::put(o, "common", common);
    json::put(o, "isCustom", isCustom);
    json::put(o, "moreInfoLink", moreInfoLink);
    json::put(o, "stream_key_link", stream_key_link);
    json::put(o, "customURL", customURL);
    json::put(o, "type", type);
    if (servers)
        o.insert(QLatin1String("servers"), json::array(*servers));
    if (recommended)
        o.insert(QLatin1String("recommended"), recommended->toJson());
    json::put(o, "supportedResolutions", supportedResolutions);
    json::put(o, "maxFps", maxFps);
    json::put(o, "maxVideoBitrate", maxVideoBitrate);
    json::put(o, "maxAudioBitrate", maxAudioBitrate);
    json::put(o, "x264opts", x264opts);
    return o;
}

FacebookCountryInfo FacebookCountryInfo::fromJson(const QJsonObject &o)
{
    FacebookCountryInfo r;
    r.data = json::records<FacebookCountryInfo>(o, "data");
    r.name = json::text(o, "name");
    r.key = json::text(o, "key");
    r.type = json::text(o, "type");
    r.countryCode = json::text(o, "countryCode");
    // These three flags are plain bools, so a missing key and an explicit false become the same
    // value.
    r.supportsRegion = json::flag(o, "supportsRegion").value_or(false);
    r.supportsCity = json::flag(o, "supportsCity").value_or(false);
    r.selected = json::flag(o, "selected").value_or(false);
    r.cellTag = json::integer(o, "cellTag");
    return r;
}

QJsonObject FacebookCountryInfo::toJson() const
{
    QJsonObject o;
    if (data)
        o.insert(QLatin1String("data"), json::array(*data));
    json::put(o, "name", name);
    json::put(o, "key", key);
    json::put(o, "type", type);
    json::put(o, "countryCode", countryCode);
    // Written whether or not the source had them: a record read from {} comes back with all three
    // flags as false.
    o.insert(QLatin1String("supportsRegion"), supportsRegion);
    o.insert(QLatin1String("supportsCity"), supportsCity);
    o.insert(QLatin1String("selected"), selected);
    json::put(o, "cellTag", cellTag);
    return o;
}

} // namespace pravelo::live
