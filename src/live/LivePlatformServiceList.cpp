/*
 * Turns the delivered JSON of streaming services into the rows of a list and searches those rows.
 * Parsing keeps the sound services and notes one problem text instead of failing as a whole; the
 * loader logs that text and passes the services on. Building then sorts them, puts the fixed
 * entries in front and drops what a camera streaming by itself cannot use. Nothing is remembered
 * between calls, and the search works on the built rows, so its results keep their order.
 */
#include "live/LivePlatformServiceList.h"

#include "live/LivePlatformChoseInfo.h"
#include "platform/Log.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace pravelo::live::LivePlatformServiceList {

namespace {

LivePlatformListInfo loginEntry(const char *type, const char *icon)
{
    LivePlatformListInfo entry;
    entry.type = QString::fromLatin1(type);
    entry.name = QString::fromLatin1(type);
    entry.platformIcon = QString::fromLatin1(icon);
    return entry;
}

// A service that lists no servers counts as reachable. One server with "rtmps" in its address
// rules out the whole service, even if its other servers are plain rtmp.
bool reachableByCamera(const LivePlatformListInfo &service)
{
    if (!service.servers)
        return true;
    return std::none_of(service.servers->begin(), service.servers->end(), [](const LivePlatformListInfo &server) {
        return server.url && server.url->contains(QLatin1String("rtmps"));
    });
}

} // namespace

Loaded parseServices(const QByteArray &text)
{
    Loaded loaded;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    // A JSON array parses without an error, so the root's kind needs its own check.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        loaded.problem = QStringLiteral("the services text is not a JSON object");
        return loaded;
    }
    // A missing key yields an undefined value, so the array test covers both an absent list and
    // one of the wrong kind.
    const QJsonValue list = document.object().value(QLatin1String("services"));
    if (!list.isArray()) {
        loaded.problem = QStringLiteral("the services text has no \"services\" list");
        return loaded;
    }
    int nameless = 0;
    for (const QJsonValue &value : list.toArray()) {
        LivePlatformListInfo service = LivePlatformListInfo::fromJson(value.toObject());
        if (!service.name) {
            ++nameless;
            continue;
        }
        loaded.services.push_back(std::move(service));
    }
    if (nameless > 0)
        loaded.problem = QStringLiteral("%1 service(s) without a name left out").arg(nameless);
    return loaded;
}

std::vector<LivePlatformListInfo> loadDeliveredServices()
{
    QFile file(QString::fromLatin1(kServicesResource));
    if (!file.open(QIODevice::ReadOnly)) {
        PV_LOG_ERROR("streaming services: cannot read {}", kServicesResource);
        return {};
    }
    Loaded loaded = parseServices(file.readAll());
    if (!loaded.problem.isEmpty())
        PV_LOG_ERROR("streaming services: {}", loaded.problem.toStdString());
    // The services are a member of a local, which a plain return would copy; the move hands the
    // list over.
    return std::move(loaded.services);
}

std::vector<LivePlatformListInfo> buildEntries(std::vector<LivePlatformListInfo> services, bool deviceLiving,
                                               const QString &customName)
{
    // Only the sort key is composed, the name itself stays as delivered: "é" as one code point and
    // as "e" plus an accent compare equal.
    const auto key = [](const LivePlatformListInfo &s) { return s.name.value_or(QString()).normalized(QString::NormalizationForm_C); };
    std::stable_sort(services.begin(), services.end(), [&](const LivePlatformListInfo &a, const LivePlatformListInfo &b) {
        // Code points, not UTF-16 units: a name past the basic plane sorts after every other letter.
        const auto ua = key(a).toUcs4();
        const auto ub = key(b).toUcs4();
        return std::lexicographical_compare(ua.begin(), ua.end(), ub.begin(), ub.end());
    });

    std::vector<LivePlatformListInfo> entries;
    if (!deviceLiving) {
        entries.push_back(loginEntry(LivePlatformChoseInfo::kFacebook, "live_platform_fcbk"));
        entries.push_back(loginEntry(LivePlatformChoseInfo::kYouTube, "live_platform_youtube"));
        entries.push_back(loginEntry(LivePlatformChoseInfo::kTwitch, "live_platform_twich"));
    }
    // This entry is present in both modes, after any login entries and before the services.
    LivePlatformListInfo custom;
    custom.type = QString::fromLatin1(LivePlatformChoseInfo::kRtmp);
    custom.name = customName;
    entries.push_back(std::move(custom));

    for (LivePlatformListInfo &service : services) {
        // This must come after the sort, which needs the space (U+0020, before every letter) to
        // pin the service. One space goes: two leading spaces leave one.
        if (service.name && service.name->startsWith(QLatin1Char(' ')))
            service.name->remove(0, 1);
        if (deviceLiving && !reachableByCamera(service))
            continue;
        entries.push_back(std::move(service));
    }
    return entries;
}

std::vector<LivePlatformListInfo> search(const std::vector<LivePlatformListInfo> &entries, const QString &text)
{
    if (text.isEmpty())
        return entries;
    std::vector<LivePlatformListInfo> found;
    const QString wanted = text.toLower();
    // An entry without a name matches no text but is still returned for an empty one.
    for (const LivePlatformListInfo &entry : entries)
        if (entry.name && entry.name->toLower().contains(wanted))
            found.push_back(entry);
    return found;
}

} // namespace pravelo::live::LivePlatformServiceList
