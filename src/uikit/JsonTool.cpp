/*
 * Reads JSON text or an already parsed value into the object or array that the class templates
 * hand to a model's fromJson. For lists, no value means the input was absent, while an empty array
 * means it was there but had an unusable shape.
 */
#include "uikit/JsonTool.h"

#include "platform/Log.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>

namespace pravelo::uikit {

std::optional<QJsonObject> JsonTool::parseObject(const QString &text)
{
    if (text.isEmpty()) {
        PV_LOG_ERROR("jsonToModel:字符串为空");
        return std::nullopt;
    }
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

std::optional<QJsonArray> JsonTool::objectList(const QJsonValue &value)
{
    if (value.isUndefined() || value.isNull()) {
        PV_LOG_ERROR("jsonArrayToModel:jsonArray字符串为空");
        return std::nullopt;
    }
    QJsonArray list;
    if (value.isString()) {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(value.toString().toUtf8(), &error);
        if (error.error != QJsonParseError::NoError) {
            // The text itself may carry private data: only the parser's verdict is logged.
            PV_LOG_ERROR("jsonArrayToModel: the text is not JSON ({} at {})",
                         error.errorString().toStdString(), error.offset);
            return QJsonArray();
        }
        // array() on a document that holds an object is empty, so the text {"a":1} ends as the
        // empty list.
        list = document.array();
    } else if (value.isArray()) {
        list = value.toArray();
    }
    // One item of another kind drops the whole list: [{}, 1] gives no entries, not one.
    const bool allObjects = std::all_of(list.begin(), list.end(), [](const QJsonValue &item) { return item.isObject(); });
    return allObjects ? list : QJsonArray();
}

} // namespace pravelo::uikit
