#pragma once
// The layout of a USB Video Class control value, written as a short type string:
//   "{S2}"                 one signed 16-bit field, unnamed
//   "{S4 pan; S4 tilt}"    two signed 32-bit fields, pan at offset 0 and tilt at offset 4
// Fields lie packed in declaration order with no padding; on the wire each is little-endian,
// which is also this host's order (checked at compile time in UVCType.cpp), so the byte-order
// conversions leave buffers unchanged.
//
// Field tokens, codes and sizes:
//   code  token  bytes  kind
//    1     B      1     boolean (1 true, 0 false)
//    2/3/4 S1 U1 M1 1   signed / unsigned / bitmap
//    5/6/7 S2 U2 M2 2
//    8/9/10 S4 U4 M4 4
//   11/12/13 S8 U8 M8 8
// Code 0 is the invalid field (size 0).
//
// Text to bytes (`scanCString`) reads a user's text such as "0.5", "default", "yes",
// "{pan=10, tilt=-5}" or "{10,-5}" into a buffer of this type, applying the control's range,
// step and default; `stringFromBuffer` gives the text form back ("true", "12",
// "{pan=10,tilt=-5}"). Both are pure functions over the text: no C-library scanf, no read past
// the text's end, numbers wider than their field saturate instead of wrapping.
//
// Types are immutable and shared (`std::shared_ptr<const UVCType>`); any thread may read one.

#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pravelo::devices {

enum UVCFieldCode : int {
    kUVCInvalid = 0,
    kUVCBoolean = 1,
    kUVCSigned1 = 2,
    kUVCUnsigned1 = 3,
    kUVCBitmap1 = 4,
    kUVCSigned2 = 5,
    kUVCUnsigned2 = 6,
    kUVCBitmap2 = 7,
    kUVCSigned4 = 8,
    kUVCUnsigned4 = 9,
    kUVCBitmap4 = 10,
    kUVCSigned8 = 11,
    kUVCUnsigned8 = 12,
    kUVCBitmap8 = 13,
};

// Size in bytes of a field code; 0 for codes outside 1..13.
std::size_t uvcFieldSize(int code);
// The type string token ("S2") and the description text ("signed 16-bit integer"); empty
// outside 0..13 (code 0 is "<invalid>" for both).
std::string_view uvcFieldToken(int code);
std::string_view uvcFieldDescription(int code);

// Which lines a scan writes: WARNING lines with 1, INFO lines with 2.
inline constexpr int kUVCScanWarnings = 1;
inline constexpr int kUVCScanInfo = 2;

// The optional limits a scan applies, each a buffer of the scanned type (or null).
struct UVCScanLimits {
    const std::uint8_t *minimum = nullptr;
    const std::uint8_t *maximum = nullptr;
    const std::uint8_t *stepSize = nullptr;
    const std::uint8_t *defaultValue = nullptr;
};

struct UVCField {
    std::string name; // lower case; may be empty
    int code = kUVCInvalid;
};

class UVCType {
public:
    // Parses a type string; none on any error. Grammar warnings go to `messages` whatever the
    // flags of later scans.
    static std::shared_ptr<const UVCType> uvcTypeWithCString(std::string_view text, std::ostream &messages);
    static std::shared_ptr<const UVCType> uvcTypeWithCString(std::string_view text);
    // The fields in order; none when a code is not 1..13. Names are lower-cased.
    static std::shared_ptr<const UVCType> uvcTypeWithFields(const std::vector<UVCField> &fields);
    // A literal list {{"pan", kUVCSigned4}, {"tilt", kUVCSigned4}}; the list stops early at a
    // code outside 1..13; none when no field is left.
    static std::shared_ptr<const UVCType> uvcTypeWithFieldNamesAndTypes(std::initializer_list<UVCField> fields);

    std::size_t fieldCount() const { return fields_.size(); }
    std::optional<std::string> fieldNameAtIndex(std::size_t index) const;
    int fieldTypeAtIndex(std::size_t index) const;
    // Names compare without regard to case; -1 / 0 / -1 when absent.
    long indexOfFieldWithName(std::string_view name) const;
    int typeWithName(std::string_view name) const;
    long offsetToFieldWithName(std::string_view name) const;

    std::size_t byteSize() const { return byteSize_; }
    // The index equal to the field count gives the byte size; a larger one -1.
    long offsetToFieldAtIndex(std::size_t index) const;

    // Every constructor records that this host needs no byte swap (little-endian).
    bool needsNoByteSwap() const { return needsNoByteSwap_; }
    void byteSwapHostToUSBEndian(std::uint8_t *buffer) const;
    void byteSwapUSBToHostEndian(std::uint8_t *buffer) const;

    // Text into a buffer of byteSize() bytes. YES when every field was assigned; on NO the
    // fields scanned so far stay in the buffer. Lines selected by `flags` go to `messages`.
    bool scanCString(std::string_view text, std::uint8_t *buffer, int flags, const UVCScanLimits &limits,
                     std::ostream &messages) const;
    bool scanCString(std::string_view text, std::uint8_t *buffer, int flags, const UVCScanLimits &limits = {}) const;

    // The text form of a buffer of this type; none for a single invalid field.
    std::optional<std::string> stringFromBuffer(const std::uint8_t *buffer) const;

    std::string typeSummaryString() const;
    std::string description() const;
    // Same field count, byte size and codes in order; names are not compared.
    bool isEqual(const UVCType &other) const;

private:
    explicit UVCType(std::vector<UVCField> fields);

    std::vector<UVCField> fields_;
    std::vector<std::size_t> offsets_; // fieldCount() + 1 entries; the last is the byte size
    std::size_t byteSize_ = 0;
    bool needsNoByteSwap_ = true;
};

} // namespace pravelo::devices
