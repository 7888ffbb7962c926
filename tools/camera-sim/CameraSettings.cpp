/*
 * Answers the commands that read or change the camera's stored settings, working directly on the
 * CameraSettings passed in. settingsAnswer() offers a command to three helpers in turn, for
 * table-driven integers, ranged image values and lights, and then handles the power and
 * open-stream commands itself. Nothing returned means the command belongs elsewhere, while a
 * refusal is a real answer and ends the search. Each set command checks its input before it
 * writes, so a refused command leaves the settings as they were.
 */
#include "camera-sim/CameraSettings.h"

#include "camera-sim/ControlReplies.h"

#include <QJsonValue>

namespace pravelo::camsim {

namespace {

QJsonObject ok(QJsonObject body = {})
{
    body.insert(QStringLiteral("code"), kSuccess);
    return body;
}

// Callers return this as a filled optional, so a refusal is not mistaken for a command that nobody
// here knows.
QJsonObject refused() { return QJsonObject{{QStringLiteral("code"), kFailure}}; }

// A setting kept as one integer, read with "get_<name>" and written with "set_<name>" under one
// member of the message.
struct Switch {
    // Null for a setting that has no get command of its own; such a value is reported as part of a
    // larger answer.
    const char *getter;
    const char *setter;
    const char *member;
    // A member pointer, so one table serves whichever CameraSettings object is passed in.
    int CameraSettings::*field;
};

// Several entries share the member "state", so only the command name tells them apart. A new
// integer setting without a range needs just a field and a row here.
constexpr Switch kSwitches[] = {
    {"get_filter", "set_filter", "filterType", &CameraSettings::filterType},
    {"get_hdr", "set_hdr", "state", &CameraSettings::hdr},
    {"get_horizontal_flip", "set_horizontal_flip", "state", &CameraSettings::horizontalFlip},
    {"get_vertical_flip", "set_vertical_flip", "state", &CameraSettings::verticalFlip},
    {"get_auto_flip", "set_auto_flip", "state", &CameraSettings::autoFlip},
    {"get_power_line_frequency", "set_power_line_frequency", "value", &CameraSettings::powerLineFrequency},
    {"get_exposure_metering", "set_exposure_metering", "metering", &CameraSettings::metering},
    {"get_white_balance_mode", "set_white_balance_mode", "mode", &CameraSettings::whiteBalanceMode},
    {"get_action_on_power_button", "set_action_on_power_button", "action", &CameraSettings::powerButtonAction},
    {nullptr, "set_power_external_usb_devices", "on", &CameraSettings::powerExternal},
    {nullptr, "set_startup_by_usb_cable", "on", &CameraSettings::startupByUsbCable},
    {nullptr, "set_mic", "index", &CameraSettings::mic},
};

std::optional<int> intOf(const QJsonObject &value, const char *member)
{
    const QJsonValue v = value.value(QLatin1String(member));
    // A number sent as text, or a missing member, gives nothing rather than 0, so callers can
    // refuse it instead of storing a zero.
    if (!v.isDouble())
        return std::nullopt;
    return v.toInt();
}

// A brightness may carry a fraction; the light keeps the whole part.
std::optional<int> levelOf(const QJsonObject &value, const char *member)
{
    const QJsonValue v = value.value(QLatin1String(member));
    if (!v.isDouble())
        return std::nullopt;
    // The cast drops the fraction, so 40.7 becomes 40. intOf() would not do here:
    // QJsonValue::toInt() falls back to its default, 0, for a number that is not whole.
    return static_cast<int>(v.toDouble());
}

std::optional<QJsonObject> switchAnswer(const QString &command, const QJsonObject &value, CameraSettings &s)
{
    for (const Switch &entry : kSwitches) {
        // The null check keeps entries without a getter out of the comparison.
        if (entry.getter && command == QLatin1String(entry.getter))
            return ok({{QLatin1String(entry.member), s.*entry.field}});
        if (command == QLatin1String(entry.setter)) {
            const std::optional<int> set = intOf(value, entry.member);
            if (!set)
                return refused();
            s.*entry.field = *set;
            return ok();
        }
    }
    return std::nullopt;
}

std::optional<QJsonObject> imageAnswer(const QString &command, const QJsonObject &value, CameraSettings &s)
{
    const bool get = command.startsWith(QLatin1String("get_"));
    if (!get && !command.startsWith(QLatin1String("set_")))
        return std::nullopt;
    // Both prefixes are four characters long, so "set_hue" looks up "hue". A name missing from the
    // map is passed on, since many other commands also begin with "get_" or "set_".
    const auto it = s.images.find(command.mid(4));
    if (it == s.images.end())
        return std::nullopt;
    if (get) {
        return ok({{QStringLiteral("value"), it->value},
                   {QStringLiteral("defaultValue"), it->defaultValue},
                   {QStringLiteral("minValue"), it->minValue},
                   {QStringLiteral("maxValue"), it->maxValue}});
    }
    const std::optional<int> set = intOf(value, "value");
    // Both limits are allowed values: with hue's range of 2800 to 6500, 6500 is stored and 6501 is
    // refused, not clamped.
    if (!set || *set < it->minValue || *set > it->maxValue)
        return refused();
    it->value = *set;
    return ok();
}

std::optional<QJsonObject> lightAnswer(const QString &command, const QJsonObject &value, CameraSettings &s)
{
    const bool mode = command.endsWith(QLatin1String("_led_mode"));
    if (!mode && !command.endsWith(QLatin1String("_led_brightness")))
        return std::nullopt;
    const std::optional<int> index = intOf(value, "ledIndex");
    // The index must be checked before it selects an array element below. This applies to reads as
    // well as writes.
    if (!index || *index < 0 || *index > 1)
        return refused();
    const char *member = mode ? "mode" : "brightness";
    // A reference to the chosen element, so the read and the write below share one path for either
    // light and either property.
    int &field = mode ? s.ledMode[static_cast<size_t>(*index)] : s.ledBrightness[static_cast<size_t>(*index)];
    if (command.startsWith(QLatin1String("get_")))
        return ok({{QLatin1String(member), field}});
    const std::optional<int> set = mode ? intOf(value, member) : levelOf(value, member);
    if (!set)
        return refused();
    field = *set;
    return ok();
}

} // namespace

std::optional<QJsonObject> settingsAnswer(const QString &command, const QJsonObject &value, CameraSettings &s)
{
    if (auto answer = switchAnswer(command, value, s))
        return answer;
    if (auto answer = imageAnswer(command, value, s))
        return answer;
    if (auto answer = lightAnswer(command, value, s))
        return answer;
    if (command == QLatin1String("get_power_mode")) {
        return ok({{QStringLiteral("autoTurnOff"), s.autoTurnOff},
                   {QStringLiteral("standbyTime"), s.standbyTime},
                   {QStringLiteral("powerExternal"), s.powerExternal},
                   {QStringLiteral("startupByUsbCable"), s.startupByUsbCable}});
    }
    if (command == QLatin1String("set_auto_turn_off")) {
        const std::optional<int> on = intOf(value, "on");
        const std::optional<int> standby = intOf(value, "standbyTime");
        // Both members must be present before either is stored, so the pair never ends up half
        // changed.
        if (!on || !standby)
            return refused();
        s.autoTurnOff = *on;
        s.standbyTime = *standby;
        return ok();
    }
    if (command == QLatin1String("get_open_stream_state")) {
        return ok({{QStringLiteral("openStreamState"), s.openStreamState},
                   {QStringLiteral("openStreamAddress"), s.openStreamAddress}});
    }
    if (command == QLatin1String("set_open_stream_state")) {
        const std::optional<int> state = intOf(value, "openStreamState");
        const QJsonValue address = value.value(QLatin1String("openStreamAddress"));
        if (!state || !address.isString())
            return refused();
        s.openStreamState = *state;
        s.openStreamAddress = address.toString();
        return ok();
    }
    return std::nullopt;
}

} // namespace pravelo::camsim
