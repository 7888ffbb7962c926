#pragma once
// One named image control of one camera (see UVCController.h): its capabilities, the range,
// step and default the camera reports (read once, when the control is made) and its current
// value (read again at every currentValue()). All requests go through the controller that
// made and owns the control.
//
// capabilities: the GET_INFO byte in the low 8 bits (bit 0 GET, bit 1 SET) and 0x100 range
// known, 0x200 step known, 0x400 default known.

#include "devices/UVCValue.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace pravelo::devices {

class UVCController;

inline constexpr std::uint32_t kUVCCapabilityRange = 0x100;
inline constexpr std::uint32_t kUVCCapabilityStepSize = 0x200;
inline constexpr std::uint32_t kUVCCapabilityDefault = 0x400;

class UVCControl {
public:
    // Null when GET_INFO fails or the row's type is missing.
    static std::unique_ptr<UVCControl> initControlWithName(std::string_view name, UVCController *parentController,
                                                           int controlIndex);

    bool supportsGetValue() const { return capabilities_ & 0x01; }
    bool supportsSetValue() const { return capabilities_ & 0x02; }
    bool hasRange() const { return capabilities_ & kUVCCapabilityRange; }
    bool hasStepSize() const { return capabilities_ & kUVCCapabilityStepSize; }
    bool hasDefaultValue() const { return capabilities_ & kUVCCapabilityDefault; }

    const std::string &controlName() const { return controlName_; }
    int controlIndex() const { return controlIndex_; }
    std::uint32_t capabilities() const { return capabilities_; }
    UVCController *parentController() const { return parentController_; }
    const std::optional<UVCValue> &minimum() const { return minimum_; }
    const std::optional<UVCValue> &maximum() const { return maximum_; }
    const std::optional<UVCValue> &stepSize() const { return stepSize_; }
    const std::optional<UVCValue> &defaultValue() const { return defaultValue_; }

    // Reads the camera (GET_CUR) into the current value; null when the read fails.
    const UVCValue *currentValue();
    bool readIntoCurrentValue();
    bool writeFromCurrentValue();
    // Scans text into the current value with this control's range, step and default; nothing
    // is sent. YES when every field was scanned.
    bool setCurrentValueFromCString(std::string_view text, int flags, std::ostream &messages);
    bool setCurrentValueFromCString(std::string_view text, int flags);
    // SET_CUR with the default when the camera reported one; NO without a request otherwise.
    bool resetToDefaultValue();

    std::string description() const;
    std::string summaryString();

private:
    UVCControl(std::string name, UVCController *parent, int index, std::uint32_t capabilities,
               const std::shared_ptr<const UVCType> &type);

    UVCController *parentController_;
    int controlIndex_;
    std::string controlName_;
    std::uint32_t capabilities_;
    UVCValue currentValue_;
    std::optional<UVCValue> minimum_;
    std::optional<UVCValue> maximum_;
    std::optional<UVCValue> stepSize_;
    std::optional<UVCValue> defaultValue_;
};

} // namespace pravelo::devices
