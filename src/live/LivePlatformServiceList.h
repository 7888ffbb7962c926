#pragma once
// The entries of the streaming-service list: the delivered services read, sorted and filtered,
// with the login and custom entries in front, and the search over them. Plain data, no widgets.
//
// Order: services by name, compared code point by code point after canonical composition (no
// locale: every capital ASCII letter before every small one), equal names keeping their order in
// the file; one leading space pins a service near the top and is then removed. In device-living
// mode the login entries are left out, and so is every service with a server whose address
// contains "rtmps" (case-sensitive), because a camera streaming by itself cannot reach it.

#include "live/ServiceRecords.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace pravelo::live {

namespace LivePlatformServiceList {

// The resource delivered with the studio.
inline constexpr const char *kServicesResource = ":/live/services.json";

struct Loaded {
    std::vector<LivePlatformListInfo> services; // as in the file, nameless services left out
    QString problem;                            // empty when the text was sound
};

// Reads the root object's "services". Text that is not a JSON object, a root without a
// "services" list, or a service without a text "name" is a problem; the sound services are kept.
Loaded parseServices(const QByteArray &text);
// parseServices of the delivered resource; a problem is logged (once per call).
std::vector<LivePlatformListInfo> loadDeliveredServices();

// The whole list in display order; `customName` is the custom entry's name.
std::vector<LivePlatformListInfo> buildEntries(std::vector<LivePlatformListInfo> services, bool deviceLiving,
                                               const QString &customName);

// The entries whose name contains `text` in any letter case, in list order; all for empty text.
std::vector<LivePlatformListInfo> search(const std::vector<LivePlatformListInfo> &entries, const QString &text);

} // namespace LivePlatformServiceList

} // namespace pravelo::live
