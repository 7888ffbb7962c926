#pragma once
// JSON texts into model objects, with one rule for bad input. A model type offers
// `static std::optional<T> fromJson(const QJsonObject &)`.

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace pravelo::uikit {

class JsonTool {
public:
    // One model from a whole JSON text. The empty text logs one line; a text that is no JSON
    // object, or an object the model refuses, gives nothing without a log line.
    template <typename T>
    static std::optional<T> jsonToModel(const QString &text)
    {
        const std::optional<QJsonObject> object = parseObject(text);
        if (!object)
            return std::nullopt;
        return T::fromJson(*object);
    }

    // One entry per JSON object of a list, each a model or empty, in the list's order. `value`
    // is a JSON text or an already parsed list; an absent (undefined or null) value logs one
    // line and gives nothing. Any other shape (an object, a list holding non-objects) gives the
    // empty list; a text that does not parse gives the empty list and logs one line.
    template <typename T>
    static std::optional<QList<std::optional<T>>> jsonArrayToModel(const QJsonValue &value)
    {
        const std::optional<QJsonArray> objects = objectList(value);
        if (!objects)
            return std::nullopt;
        QList<std::optional<T>> models;
        models.reserve(objects->size());
        for (const QJsonValue &object : *objects)
            models.append(T::fromJson(object.toObject()));
        return models;
    }

private:
    static std::optional<QJsonObject> parseObject(const QString &text);
    static std::optional<QJsonArray> objectList(const QJsonValue &value);
};

} // namespace pravelo::uikit
