#pragma once
// JSON helpers of the camera protocol: the compact text every message is written in, and the
// lenient number readers the cameras' answers need (their numbers sometimes travel as text).

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <cstdint>

namespace pravelo::devices {

// The compact JSON text of an object (no spaces, no line breaks), UTF-8 when encoded. A
// QJsonObject holds only JSON values, so there is no object that cannot be written.
QString toJsonString(const QJsonObject &object);

// A member's integer value: numbers are truncated towards zero and clamped to the type's range,
// numeric text is read like a C integer prefix ("12abc" gives 12, "abc" 0), true is 1; anything
// else gives 0.
std::int32_t int32Value(const QJsonValue &value);
std::int64_t int64Value(const QJsonValue &value);

// Whether an answer carries the success code: member "code" with the integer value 32.
bool isSuccessAnswer(const QJsonObject &answer);

// The protocol's success code.
inline constexpr std::int32_t kSuccessCode = 32;

} // namespace pravelo::devices
