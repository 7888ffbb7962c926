#include "uikit/L10n.h"

#include <QCoreApplication>

#include <algorithm>

namespace pravelo::uikit {

namespace {
// The translation context that every key of the table lives in (see resources/translations).
constexpr const char *kContext = "L10n";
} // namespace

QString LocalizedString::text() const
{
    return localized(lookupKey);
}

QString LocalizedString::text(int count) const
{
    return QCoreApplication::translate(kContext, lookupKey, nullptr, std::max(count, 0));
}

QString localized(const char *key)
{
    if (key == nullptr || *key == '\0')
        return QString();
    // A key without an entry comes back unchanged, which the interface relies on for texts
    // such as the counter "0/200" that pass through the lookup without being keys.
    return QCoreApplication::translate(kContext, key);
}

QString localized(const QString &key)
{
    return localized(key.toUtf8().constData());
}

} // namespace pravelo::uikit
