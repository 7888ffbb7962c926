/*
 * Looks up a camera control by name, turns its text values into integers for reading and passes
 * integers through text for writing. The named calls all go through control(), which gives null
 * when there is no controller, and they answer a null control with zeros or false.
 */
#include "devices/QVUvcHelper.h"

#include <limits>
#include <optional>
#include <string>

namespace pravelo::devices {

namespace {

// The text's leading decimal integer: optional blanks and sign, then digits; 0 without one.
std::int32_t leadingInteger(const std::optional<std::string> &text)
{
    if (!text)
        return 0;
    std::size_t at = 0;
    while (at < text->size() && ((*text)[at] == ' ' || (*text)[at] == '\t'))
        ++at;
    bool negative = false;
    if (at < text->size() && ((*text)[at] == '-' || (*text)[at] == '+'))
        negative = (*text)[at++] == '-';
    std::int64_t value = 0;
    // The negative limit is one larger, 2147483648 against 2147483647. Capping after each digit
    // keeps the 64-bit value from overflowing however long the text is: "-3000000000" ends as
    // -2147483648.
    const std::int64_t limit = negative ? -std::int64_t(std::numeric_limits<std::int32_t>::min())
                                        : std::numeric_limits<std::int32_t>::max();
    // Stops at the first character that is not a digit, so " -12abc" gives -12 and "{1,2}" gives
    // 0.
    for (; at < text->size() && (*text)[at] >= '0' && (*text)[at] <= '9'; ++at)
        value = std::min<std::int64_t>(value * 10 + ((*text)[at] - '0'), limit);
    return std::int32_t(negative ? -value : value);
}

std::optional<std::string> textOf(const std::optional<UVCValue> &value)
{
    return value ? value->stringValue() : std::nullopt;
}

// A boolean text gives 1 or 0; any other text its leading integer.
std::int32_t integerOrBoolean(const std::optional<std::string> &text)
{
    // A missing text equals neither word and falls through to leadingInteger(), which gives 0.
    if (text == "true")
        return 1;
    if (text == "false")
        return 0;
    return leadingInteger(text);
}

} // namespace

QVUvcHelper::QVUvcHelper(std::unique_ptr<UVCController> controller) : uvcController_(std::move(controller)) {}

std::unique_ptr<QVUvcHelper> QVUvcHelper::UvcHelperWithDevice(const QVBaseDevice &device, const UvcSystem &system)
{
    return UvcHelperWithLocationId(device.locationID(), system);
}

std::unique_ptr<QVUvcHelper> QVUvcHelper::UvcHelperWithLocationId(std::uint32_t locationId, const UvcSystem &system)
{
    return std::make_unique<QVUvcHelper>(UVCController::uvcControllerWithLocationId(locationId, system));
}

UVCControl *QVUvcHelper::control(std::string_view name)
{
    return uvcController_ ? uvcController_->controlWithName(name) : nullptr;
}

QVUvcValue QVUvcHelper::controlGetValue(UVCControl *control)
{
    QVUvcValue value;
    if (!control)
        return value;
    const UVCValue *current = control->currentValue();
    // The range is read as numbers only, so a limit given as "true" becomes 0, unlike the default
    // and current value below.
    value.maxValue = leadingInteger(textOf(control->maximum()));
    value.minValue = leadingInteger(textOf(control->minimum()));
    value.defValue = integerOrBoolean(textOf(control->defaultValue()));
    // A null current value gives 0 here and leaves the other three fields as read.
    value.curValue = integerOrBoolean(current ? current->stringValue() : std::nullopt);
    return value;
}

QVUvcValue QVUvcHelper::getValueWithName(std::string_view name) { return controlGetValue(control(name)); }

bool QVUvcHelper::setValueWithName(std::string_view name, std::int32_t value)
{
    UVCControl *target = control(name);
    if (!target)
        return false;
    // The scan changes only the control object; the camera is reached by the write below, so a
    // failed scan sends nothing.
    if (!target->setCurrentValueFromCString(std::to_string(value), kUVCScanInfo))
        return false;
    return target->writeFromCurrentValue();
}

bool QVUvcHelper::resetWithName(std::string_view name)
{
    UVCControl *target = control(name);
    return target && target->resetToDefaultValue();
}

bool QVUvcHelper::supportsGetValueWithName(std::string_view name)
{
    UVCControl *target = control(name);
    return target && target->supportsGetValue();
}

bool QVUvcHelper::supportsSetValueWithName(std::string_view name)
{
    UVCControl *target = control(name);
    return target && target->supportsSetValue();
}

} // namespace pravelo::devices
