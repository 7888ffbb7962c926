#pragma once
// One value of a UVC control: a buffer of exactly its type's byte size, laid out as the
// control request carries it (see UVCType.h). Values are mutable (requests read into them,
// scans write into them) and used by one thread at a time.

#include "devices/UVCType.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pravelo::devices {

class UVCValue;

// The optional limits of a scan, as values; one whose type differs from the scanned value's
// is ignored, so a buffer of another layout is never read.
struct UVCValueLimits {
    const UVCValue *minimum = nullptr;
    const UVCValue *maximum = nullptr;
    const UVCValue *stepSize = nullptr;
    const UVCValue *defaultValue = nullptr;
};

class UVCValue {
public:
    // A zero-filled value; none without a type.
    static std::optional<UVCValue> uvcValueWithType(std::shared_ptr<const UVCType> type);

    const std::shared_ptr<const UVCType> &valueType() const { return type_; }
    std::size_t byteSize() const { return bytes_.size(); }
    std::uint8_t *valuePtr() { return bytes_.data(); }
    const std::uint8_t *valuePtr() const { return bytes_.data(); }

    // The field's first byte in the buffer; null for an unknown name or an index past the end.
    std::uint8_t *pointerToFieldAtIndex(std::size_t index);
    std::uint8_t *pointerToFieldWithName(std::string_view name);

    bool isSwappedToUSBEndian() const { return swappedToUSBEndian_; }
    void byteSwapHostToUSBEndian();
    void byteSwapUSBToHostEndian();

    // Text into this value (UVCType::scanCString). YES when every field was assigned.
    bool scanCString(std::string_view text, int flags, const UVCValueLimits &limits, std::ostream &messages);
    bool scanCString(std::string_view text, int flags, const UVCValueLimits &limits = {});

    // The text form ("true", "-5", "{pan=10,tilt=-5}"); none for an invalid single field.
    std::optional<std::string> stringValue() const;

    // Copies the other value's bytes when the types are equal; otherwise changes nothing.
    void copyValue(const UVCValue &other);
    bool isEqual(const UVCValue &other) const;
    std::string description() const;

private:
    explicit UVCValue(std::shared_ptr<const UVCType> type);

    std::shared_ptr<const UVCType> type_;
    std::vector<std::uint8_t> bytes_;
    bool swappedToUSBEndian_ = false;
};

} // namespace pravelo::devices
