/*
 * Turns a camera's JSON replies into fields of QVDeviceImageInfo. Each row of a constant table
 * pairs a request code with a store function, so a caller can walk imageQueries(), send each code
 * and hand the reply to that row's store. All number reading goes through integerMember. The
 * stores don't look at "code", so the caller has to ask replySucceeded first; otherwise a failure
 * reply without values would set most fields to 0.
 */
#include "camerasettings/SettingReplies.h"

#include <QJsonValue>

#include <cmath>
#include <limits>

namespace pravelo::camerasettings {

using devices::ImageFilterType;
using devices::QVDeviceImageInfo;

std::optional<int> integerMember(const QJsonObject &reply, const char *member)
{
    const QJsonValue value = reply.value(QLatin1String(member));
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // The range test comes before the cast because converting an out-of-range double to int is
    // undefined. 3.0 passes as 3, while 3.5 and 2147483648 count as absent.
    if (std::trunc(number) != number || number < std::numeric_limits<int>::min() ||
        number > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(number);
}

// An empty optional never equals a number, so a reply with no "code", or with the text "32", is a
// failure.
bool replySucceeded(const QJsonObject &reply) { return integerMember(reply, "code") == kSuccessCode; }

namespace {

// A member with a default: absent (or not an integer) stores 0.
int orZero(const QJsonObject &reply, const char *member) { return integerMember(reply, member).value_or(0); }

// A member without a default: absent leaves the field as it was.
void ifPresent(const QJsonObject &reply, const char *member, std::intptr_t &field)
{
    // Tests the optional, not the number, so a reported 0 is stored too.
    if (const std::optional<int> value = integerMember(reply, member))
        field = *value;
}

// Writes all four fields every time: a reply holding just "value": 50 gives 50, 0, 0, 0 and drops
// the earlier limits. Other fields of the setting stay.
void range(ImageFilterType &into, const QJsonObject &reply)
{
    into.value = orZero(reply, "value");
    into.defaultValue = orZero(reply, "defaultValue");
    into.maxValue = orZero(reply, "maxValue");
    into.minValue = orZero(reply, "minValue");
}

// Taking the member as a template argument makes each instance a plain function, which fits
// ImageQuery's function pointer; a capturing lambda would not.
template <ImageFilterType QVDeviceImageInfo::*Setting>
void storeRange(QVDeviceImageInfo &info, const QJsonObject &reply)
{
    range(info.*Setting, reply);
}

template <std::intptr_t QVDeviceImageInfo::*Field>
void storeState(QVDeviceImageInfo &info, const QJsonObject &reply)
{
    info.*Field = orZero(reply, "state");
}

// Codes 6043 and 6011 both write info.white, but different fields of it, so neither undoes the
// other.
constexpr ImageQuery kImageQueries[] = {
    {6039, [](QVDeviceImageInfo &info, const QJsonObject &reply) { ifPresent(reply, "filterType", info.filterType); }},
    {6029, storeState<&QVDeviceImageInfo::hdr>},
    {6019, storeRange<&QVDeviceImageInfo::exposure>},
    {6001, storeRange<&QVDeviceImageInfo::highLight>},
    {6118, storeRange<&QVDeviceImageInfo::shadow>},
    {6051, storeState<&QVDeviceImageInfo::hFlip>},
    {6053, storeState<&QVDeviceImageInfo::vFlip>},
    {6121, storeState<&QVDeviceImageInfo::autoFlip>},
    {6015, [](QVDeviceImageInfo &info, const QJsonObject &reply) { ifPresent(reply, "value", info.powerFrequence); }},
    {6041, storeRange<&QVDeviceImageInfo::sharpen>},
    {6003, storeRange<&QVDeviceImageInfo::contrast>},
    {6007, storeRange<&QVDeviceImageInfo::saturation>},
    {6005, storeRange<&QVDeviceImageInfo::hue>},
    {6013, storeRange<&QVDeviceImageInfo::backLight>},
    {6043, [](QVDeviceImageInfo &info, const QJsonObject &reply) { info.white.autoWhite = orZero(reply, "mode"); }},
    {6011, storeRange<&QVDeviceImageInfo::white>},
    {6109,
     [](QVDeviceImageInfo &info, const QJsonObject &reply) { ifPresent(reply, "metering", info.exposureMetering); }},
};

} // namespace

// The span points into the static table, so it stays valid for the whole run.
std::span<const ImageQuery> imageQueries() { return kImageQueries; }

} // namespace pravelo::camerasettings
