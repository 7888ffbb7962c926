#pragma once
// Typed readers and writers of JSON members for the live records: a member that is missing, null
// or of another type reads as nothing, so a stored text written by an older or damaged program
// still loads with its defaults.

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace pravelo::live::json {

std::optional<QString> text(const QJsonObject &o, const char *key);
std::optional<bool> flag(const QJsonObject &o, const char *key);
// Only whole numbers that fit 64 bits; 3.5 or "3" read as nothing.
std::optional<qint64> integer(const QJsonObject &o, const char *key);
std::optional<QStringList> texts(const QJsonObject &o, const char *key);

template <typename Record>
std::optional<std::vector<Record>> records(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isArray())
        return std::nullopt;
    std::vector<Record> out;
    for (const QJsonValue &item : v.toArray())
        if (item.isObject())
            out.push_back(Record::fromJson(item.toObject()));
    return out;
}

template <typename Record> QJsonArray array(const std::vector<Record> &items)
{
    QJsonArray out;
    for (const Record &item : items)
        out.append(item.toJson());
    return out;
}

// Writers leave an absent optional out of the object.
template <typename T> void put(QJsonObject &o, const char *key, const std::optional<T> &value)
{
    if (value)
        o.insert(QLatin1String(key), *value);
}
void put(QJsonObject &o, const char *key, const std::optional<QStringList> &value);

} // namespace pravelo::live::json
