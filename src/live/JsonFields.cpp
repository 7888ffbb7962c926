/*
 * Reads single members of a QJsonObject, checking the JSON type before the value is taken, so that
 * a caller gets nothing instead of a converted value and can pick its own default.
 */
#include "live/JsonFields.h"

#include <cmath>
#include <limits>

namespace pravelo::live::json {

std::optional<QString> text(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

std::optional<bool> flag(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isBool())
        return std::nullopt;
    return v.toBool();
}

std::optional<qint64> integer(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    constexpr double kLimit = 9223372036854775808.0;
    // The lower bound is inclusive because -2^63 itself fits, while 2^63 does not; the trunc test
    // turns 3.5 away.
    if (!std::isfinite(d) || std::trunc(d) != d || d >= kLimit || d < -kLimit)
        return std::nullopt;
    return v.toInteger();
}

std::optional<QStringList> texts(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isArray())
        return std::nullopt;
    QStringList out;
    // Items of other types are skipped, so ["a", 1, "b"] gives a and b.
    for (const QJsonValue &item : v.toArray())
        if (item.isString())
            out.append(item.toString());
    return out;
}

void put(QJsonObject &o, const char *key, const std::optional<QStringList> &value)
{
    // An empty list is still written as []; only an absent one is left out.
    if (value)
        o.insert(QLatin1String(key), QJsonArray::fromStringList(*value));
}

} // namespace pravelo::live::json
