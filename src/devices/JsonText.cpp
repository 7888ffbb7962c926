/*
 * Writes protocol objects as compact text and reads integers from loosely typed JSON values.
 * int64Value picks the conversion by JSON type, int32Value narrows its result, and isSuccessAnswer
 * builds on that, so a code sent as the text "32" also counts as success.
 */
#include "devices/JsonText.h"

#include <QJsonDocument>

#include <cmath>
#include <limits>

namespace pravelo::devices {

QString toJsonString(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

namespace {

std::int64_t clampToInt64(double d)
{
    if (std::isnan(d))
        return 0;
    // 2^63 is exactly representable; anything at or beyond it would overflow the conversion.
    constexpr double kLimit = 9223372036854775808.0;
    if (d >= kLimit)
        return std::numeric_limits<std::int64_t>::max();
    // -2^63 itself fits the type, so only values below it are clamped here.
    if (d < -kLimit)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(d);
}

std::int64_t parseIntegerPrefix(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    std::int64_t result = 0;
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            break;
        const int digit = c.unicode() - '0';
        // Tested before multiplying, since signed overflow is undefined. With digit 8 the bound is
        // 922337203685477579, so 9223372036854775808 clamps to the maximum; with a minus sign it
        // gives the minimum, which is then the exact value.
        if (result > (kMax - digit) / 10)
            return negative ? std::numeric_limits<std::int64_t>::min() : kMax;
        result = result * 10 + digit;
    }
    return negative ? -result : result;
}

} // namespace

std::int64_t int64Value(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Double: return clampToInt64(value.toDouble());
    case QJsonValue::String: return parseIntegerPrefix(value.toString());
    case QJsonValue::Bool: return value.toBool() ? 1 : 0;
    default: return 0;
    }
}

std::int32_t int32Value(const QJsonValue &value)
{
    const std::int64_t v = int64Value(value);
    // Clamped, because a plain cast would wrap: 4294967328 would become 32 and pass for the
    // success code.
    if (v > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (v < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

bool isSuccessAnswer(const QJsonObject &answer)
{
    return answer.contains(QLatin1String("code")) && int32Value(answer.value(QLatin1String("code"))) == kSuccessCode;
}

} // namespace pravelo::devices
