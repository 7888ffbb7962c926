/*
 * Wraps one camera control around a cached current value and the limits read when it is made. The
 * factory asks the controller for capabilities and type, builds the object, then lets the
 * controller fill in the limits. Later reads and writes pass through currentValue_: text is
 * scanned into it and sent by a separate call, while a read overwrites it. Resetting to the
 * default goes straight to the controller and bypasses it.
 */
#include "devices/UVCControl.h"

#include "devices/UVCController.h"

#include <cstdio>
#include <iostream>

namespace pravelo::devices {

namespace {

// A missing value and one without a text form both become an empty string, so the texts below need
// no checks of their own.
std::string textOf(const std::optional<UVCValue> &value)
{
    return value ? value->stringValue().value_or("") : std::string();
}

} // namespace

// The type must not be null; initControlWithName() checks it first. The four limits start as blank
// values of that type, so their being present does not mean the camera reported them: the
// capability bits tell that.
UVCControl::UVCControl(std::string name, UVCController *parent, int index, std::uint32_t capabilities,
                       const std::shared_ptr<const UVCType> &type)
    : parentController_(parent),
      controlIndex_(index),
      controlName_(std::move(name)),
      capabilities_(capabilities),
      currentValue_(*UVCValue::uvcValueWithType(type)),
      minimum_(UVCValue::uvcValueWithType(type)),
      maximum_(UVCValue::uvcValueWithType(type)),
      stepSize_(UVCValue::uvcValueWithType(type)),
      defaultValue_(UVCValue::uvcValueWithType(type))
{
}

std::unique_ptr<UVCControl> UVCControl::initControlWithName(std::string_view name, UVCController *parentController,
                                                            int controlIndex)
{
    if (!parentController)
        return nullptr;
    std::uint32_t capabilities = 0;
    if (!parentController->capabilities(&capabilities, controlIndex))
        return nullptr;
    // A table type that does not parse is ruled out by a test; at run time the control is
    // simply not there.
    const auto type = UVCController::typeForControlIndex(controlIndex);
    if (!type)
        return nullptr;
    // The constructor is private, so std::make_unique cannot reach it.
    std::unique_ptr<UVCControl> control(
        new UVCControl(std::string(name), parentController, controlIndex, capabilities, type));
    // Passes the members' own addresses, capabilities included, for the controller to fill. The
    // control is returned whatever comes of this.
    parentController->getLowValue(&control->minimum_, &control->maximum_, &control->stepSize_,
                                  &control->defaultValue_, &control->capabilities_, controlIndex);
    return control;
}

// The pointer is to the control's own member: a later read or scan changes what it shows, and it
// ends with the control.
const UVCValue *UVCControl::currentValue() { return readIntoCurrentValue() ? &currentValue_ : nullptr; }

bool UVCControl::readIntoCurrentValue() { return parentController_->getValue(currentValue_, controlIndex_); }

// Sends whatever currentValue_ holds, so call it after a successful scan; a read in between would
// replace the scanned value.
bool UVCControl::writeFromCurrentValue() { return parentController_->setValue(currentValue_, controlIndex_); }

bool UVCControl::setCurrentValueFromCString(std::string_view text, int flags)
{
    return setCurrentValueFromCString(text, flags, std::cerr);
}

bool UVCControl::setCurrentValueFromCString(std::string_view text, int flags, std::ostream &messages)
{
    // Takes the optional by reference so that the pointer is to the member itself, not to a copy;
    // an absent limit becomes null.
    const auto limit = [](const std::optional<UVCValue> &value) { return value ? &*value : nullptr; };
    return currentValue_.scanCString(
        text, flags, {limit(minimum_), limit(maximum_), limit(stepSize_), limit(defaultValue_)}, messages);
}

bool UVCControl::resetToDefaultValue()
{
    // Both tests are needed: the optional is filled from construction on, and only the capability
    // bit shows that a default is known.
    if (!hasDefaultValue() || !defaultValue_)
        return false;
    return parentController_->setValue(*defaultValue_, controlIndex_);
}

std::string UVCControl::description() const
{
    char head[64];
    // The text opens with the bracket that closes the name. The name can be of any length and is
    // joined outside this fixed buffer, where snprintf would cut it off.
    std::snprintf(head, sizeof head, "]@%p { capabilities: %012x, byte-size: %lu", static_cast<const void *>(this),
                  capabilities_, static_cast<unsigned long>(currentValue_.byteSize()));
    std::string text = "UVCControl[" + controlName_ + head;
    if (hasRange())
        text += "; range: [" + textOf(minimum_) + "," + textOf(maximum_) + "]";
    if (hasStepSize())
        text += "; step-size: " + textOf(stepSize_);
    if (hasDefaultValue())
        text += "; default-value: " + textOf(defaultValue_);
    return text + " }";
}

// Not const, unlike description(), because it reads the camera for the current value. If that read
// fails, the line is left out and the rest is still returned.
std::string UVCControl::summaryString()
{
    std::string text = controlName_ + " {\n  type-description: {\n" + currentValue_.valueType()->typeSummaryString() +
                       "  },";
    if (hasRange())
        text += "\n  minimum: " + textOf(minimum_) + "\n  maximum: " + textOf(maximum_);
    if (hasStepSize())
        text += "\n  step-size: " + textOf(stepSize_);
    if (hasDefaultValue())
        text += "\n  default-value: " + textOf(defaultValue_);
    if (const UVCValue *current = currentValue())
        text += "\n  current-value: " + current->stringValue().value_or("");
    return text + "\n}";
}

} // namespace pravelo::devices
