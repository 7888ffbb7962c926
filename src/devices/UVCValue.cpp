/*
 * Pairs a shared, immutable type with a byte buffer sized from it, and leaves layout, parsing,
 * formatting and swapping to that type. Text is scanned straight into the buffer and formatted
 * back from it. Operations taking a second value first check that the types are equal, so buffers
 * of different layouts are never mixed.
 */
#include "devices/UVCValue.h"

#include <cstdio>
#include <iostream>

namespace pravelo::devices {

// `type_` is declared before `bytes_`, so it is already set when the size is read; the parameter
// has been moved from by then.
UVCValue::UVCValue(std::shared_ptr<const UVCType> type) : type_(std::move(type)), bytes_(type_->byteSize(), 0) {}

std::optional<UVCValue> UVCValue::uvcValueWithType(std::shared_ptr<const UVCType> type)
{
    // The constructor dereferences the type, so null must stop here.
    if (!type)
        return std::nullopt;
    return UVCValue(std::move(type));
}

std::uint8_t *UVCValue::pointerToFieldAtIndex(std::size_t index)
{
    // An index equal to the field count must be refused here: the type answers it with the byte
    // size, which would give a pointer just past the buffer.
    if (index >= type_->fieldCount())
        return nullptr;
    return bytes_.data() + type_->offsetToFieldAtIndex(index);
}

std::uint8_t *UVCValue::pointerToFieldWithName(std::string_view name)
{
    const long offset = type_->offsetToFieldWithName(name);
    return offset < 0 ? nullptr : bytes_.data() + offset;
}

void UVCValue::byteSwapHostToUSBEndian()
{
    // The flag makes a repeated call do nothing, so bytes are not swapped back by accident.
    if (swappedToUSBEndian_)
        return;
    type_->byteSwapHostToUSBEndian(bytes_.data());
    swappedToUSBEndian_ = true;
}

void UVCValue::byteSwapUSBToHostEndian()
{
    if (!swappedToUSBEndian_)
        return;
    type_->byteSwapUSBToHostEndian(bytes_.data());
    swappedToUSBEndian_ = false;
}

bool UVCValue::scanCString(std::string_view text, int flags, const UVCValueLimits &limits)
{
    return scanCString(text, flags, limits, std::cerr);
}

bool UVCValue::scanCString(std::string_view text, int flags, const UVCValueLimits &limits, std::ostream &messages)
{
    const auto bufferOf = [this](const UVCValue *limit) -> const std::uint8_t * {
        // Equality ignores field names, so a limit of type "{S4 a; S4 b}" applies to a "{S4 pan;
        // S4 tilt}" value.
        return limit && limit->type_->isEqual(*type_) ? limit->bytes_.data() : nullptr;
    };
    const UVCScanLimits buffers{bufferOf(limits.minimum), bufferOf(limits.maximum), bufferOf(limits.stepSize),
                                bufferOf(limits.defaultValue)};
    return type_->scanCString(text, bytes_.data(), flags, buffers, messages);
}

std::optional<std::string> UVCValue::stringValue() const { return type_->stringFromBuffer(bytes_.data()); }

void UVCValue::copyValue(const UVCValue &other)
{
    if (other.type_->isEqual(*type_))
        bytes_ = other.bytes_;
}

bool UVCValue::isEqual(const UVCValue &other) const
{
    return other.type_->isEqual(*type_) && other.bytes_ == bytes_;
}

std::string UVCValue::description() const
{
    char head[48];
    std::snprintf(head, sizeof head, "UVCValue@%p { type: ", static_cast<const void *>(this));
    std::string text = head + type_->description() + "; bytes: [";
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
        char byte[4];
        // Two hex digits and the terminator fit in four chars; bytes 10 and 255 print as "0a:ff".
        std::snprintf(byte, sizeof byte, "%02hhx", bytes_[i]);
        text += (i > 0 ? ":" : "") + std::string(byte);
    }
    return text + "] }";
}

} // namespace pravelo::devices
