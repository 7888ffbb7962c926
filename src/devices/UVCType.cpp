/*
 * Describes the packed byte layout of a control's value and converts between those bytes and text.
 * A type string such as "{S4 pan; S4 tilt}" is walked into fields with codes, and the constructor
 * turns the codes into byte offsets. Scanning takes user text, picks named, in-order or
 * single-value form, and hands each field to scanField, which tries keywords, then boolean words,
 * then numbers fitted to the camera's limits. Arithmetic is done in a 128-bit integer and
 * saturated on writing, so signed and unsigned 64-bit fields share one path. Printing reads the
 * same offsets back and gives named values for multi-field types.
 */
#include "devices/UVCType.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>

namespace pravelo::devices {

// Buffers hold host order and requests carry little-endian fields: on this host they are the
// same bytes, so the conversions below are the identity.
static_assert(std::endian::native == std::endian::little, "UVC buffers assume a little-endian host");

namespace {

using Wide = __int128; // holds every S8 and U8 value, with room for the arithmetic on them

// Size is the number of bytes in the buffer; 0 marks the invalid code.
struct FieldInfo {
    std::string_view token;
    std::string_view description;
    std::size_t size;
};

// Indexed by field code, so the rows must keep the order of the codes: invalid, boolean, then
// signed, unsigned and bitmap for each width from 1 to 8 bytes. walkTypeFields computes codes from
// that same pattern.
constexpr std::array<FieldInfo, 14> kFieldInfo{{
    {"<invalid>", "<invalid>", 0},
    {"B", "boolean", 1},
    {"S1", "signed 8-bit integer", 1},
    {"U1", "unsigned 8-bit integer", 1},
    {"M1", "unsigned 8-bit bitmap", 1},
    {"S2", "signed 16-bit integer", 2},
    {"U2", "unsigned 16-bit integer", 2},
    {"M2", "unsigned 16-bit bitmap", 2},
    {"S4", "signed 32-bit integer", 4},
    {"U4", "unsigned 32-bit integer", 4},
    {"M4", "unsigned 32-bit bitmap", 4},
    {"S8", "signed 64-bit integer", 8},
    {"U8", "unsigned 64-bit integer", 8},
    {"M8", "unsigned 64-bit bitmap", 8},
}};

// Relies on the codes being contiguous from boolean to the 8-byte bitmap; the invalid code lies
// outside.
bool validCode(int code) { return code >= kUVCBoolean && code <= kUVCBitmap8; }
bool isSigned(int code) { return code == kUVCSigned1 || code == kUVCSigned2 || code == kUVCSigned4 || code == kUVCSigned8; }
bool isBitmap(int code) { return code == kUVCBitmap1 || code == kUVCBitmap2 || code == kUVCBitmap4 || code == kUVCBitmap8; }

// ASCII classes of the C locale; never handed a negative char.
bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

std::string lowerCase(std::string_view text)
{
    std::string out(text);
    for (char &c : out)
        c = lower(c);
    return out;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

// The length test comes first, so a text shorter than the prefix is simply no match.
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && equalsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

// Returns text.size() when only white space is left, so callers must test the position before
// reading there.
std::size_t skipSpace(std::string_view text, std::size_t at)
{
    while (at < text.size() && isSpace(text[at]))
        ++at;
    return at;
}

// A text ends at its first NUL, as a C string would.
std::string_view cText(std::string_view text)
{
    const auto nul = text.find('\0');
    return nul == std::string_view::npos ? text : text.substr(0, nul);
}

// Unsigned, bitmap and boolean fields, and unknown codes, all start at 0.
Wide fieldMin(int code)
{
    switch (code) {
    case kUVCSigned1: return std::numeric_limits<std::int8_t>::min();
    case kUVCSigned2: return std::numeric_limits<std::int16_t>::min();
    case kUVCSigned4: return std::numeric_limits<std::int32_t>::min();
    case kUVCSigned8: return std::numeric_limits<std::int64_t>::min();
    default: return 0;
    }
}

// An unknown code gives 0 here as well as in fieldMin, so saturating for it yields 0.
Wide fieldMax(int code)
{
    switch (code) {
    case kUVCBoolean: return 1;
    case kUVCSigned1: return std::numeric_limits<std::int8_t>::max();
    case kUVCSigned2: return std::numeric_limits<std::int16_t>::max();
    case kUVCSigned4: return std::numeric_limits<std::int32_t>::max();
    case kUVCSigned8: return std::numeric_limits<std::int64_t>::max();
    case kUVCUnsigned1:
    case kUVCBitmap1: return std::numeric_limits<std::uint8_t>::max();
    case kUVCUnsigned2:
    case kUVCBitmap2: return std::numeric_limits<std::uint16_t>::max();
    case kUVCUnsigned4:
    case kUVCBitmap4: return std::numeric_limits<std::uint32_t>::max();
    case kUVCUnsigned8:
    case kUVCBitmap8: return std::numeric_limits<std::uint64_t>::max();
    default: return 0;
    }
}

// Clamps to what the field can store: 300 becomes 127 in an S1 field and -5 becomes 0 in a U2
// field.
Wide saturate(int code, Wide value)
{
    return value < fieldMin(code) ? fieldMin(code) : value > fieldMax(code) ? fieldMax(code) : value;
}

// A field's value from its little-endian bytes.
Wide readField(int code, const std::uint8_t *bytes)
{
    // Size is 0 for an invalid code, so no byte is read and the result is 0.
    const std::size_t size = uvcFieldSize(code);
    std::uint64_t raw = 0;
    for (std::size_t i = 0; i < size; ++i)
        raw |= std::uint64_t(bytes[i]) << (8 * i);
    // Sign extension for narrow fields: the S1 byte 0xFE is read as 254, its top bit is set, and
    // 254 - 256 gives -2.
    if (isSigned(code) && size < 8 && (raw >> (8 * size - 1)) & 1)
        return Wide(raw) - (Wide(1) << (8 * size));
    // All 64 bits are in use here, so reinterpreting them as signed gives the value directly.
    if (isSigned(code) && size == 8)
        return Wide(std::int64_t(raw));
    return Wide(raw);
}

// Stores a value, saturated to the field's range, as little-endian bytes.
void writeField(int code, std::uint8_t *bytes, Wide value)
{
    // The conversion to unsigned keeps the two's complement bits: -2 in an S2 field is stored as
    // FE FF.
    const auto raw = std::uint64_t(saturate(code, value));
    for (std::size_t i = 0; i < uvcFieldSize(code); ++i)
        bytes[i] = std::uint8_t(raw >> (8 * i));
}

// std::to_string has no 128-bit overload. Splitting on the sign covers the whole signed and
// unsigned 64-bit range; values beyond it would be cut.
std::string decimal(Wide value)
{
    return value < 0 ? std::to_string(std::int64_t(value)) : std::to_string(std::uint64_t(value));
}

// The WARNING and INFO lines of a scan, each written only under its flag.
struct ScanMessages {
    int flags;
    // A reference, so this object must not outlive the stream it was made with.
    std::ostream &out;
    void warning(const std::string &line) const
    {
        if (flags & kUVCScanWarnings)
            out << line;
    }
    void info(const std::string &line) const
    {
        if (flags & kUVCScanInfo)
            out << line;
    }
};

// Limits narrowed to one field: each pointer addresses that field's bytes inside a whole-value
// buffer. Null means the control does not report that limit.
struct FieldLimits {
    const std::uint8_t *minimum = nullptr;
    const std::uint8_t *maximum = nullptr;
    const std::uint8_t *stepSize = nullptr;
    const std::uint8_t *defaultValue = nullptr;
};

// A default-constructed result means failure. On success, `consumed` counts from the start of the
// text given to the scanner, and scanCString advances by it.
struct FieldScan {
    bool ok = false;
    std::size_t consumed = 0;
};

// The two member pointers let one entry serve both levels: `source` picks the limit for a single
// field, `typeSource` the same limit for the whole value.
struct Keyword {
    std::string_view word;
    const std::uint8_t *FieldLimits::*source;
    const std::uint8_t *UVCScanLimits::*typeSource;
    std::string_view requested;   // field rules, INFO
    std::string_view noneForField; // field rules, WARNING
    std::string_view copying;     // whole-type rules, INFO
    std::string_view noneForType; // whole-type rules, WARNING
};

constexpr std::array<Keyword, 3> kKeywords{{
    {"default", &FieldLimits::defaultValue, &UVCScanLimits::defaultValue, "INFO: Default value requested\n",
     "WARNING: Default value requested, none provided by control\n",
     "INFO: Copying default value provided by this control\n", "WARNING: No default value provided by this control\n"},
    {"minimum", &FieldLimits::minimum, &UVCScanLimits::minimum, "INFO: Minimum value requested\n",
     "WARNING: Minimum value requested, none provided by control\n",
     "INFO: Copying minimum value provided by this control\n", "WARNING: No minimum value provided by this control\n"},
    {"maximum", &FieldLimits::maximum, &UVCScanLimits::maximum, "INFO: Maximum value requested\n",
     "WARNING: Maximum value requested, none provided by control\n",
     "INFO: Copying maximum value provided by this control\n", "WARNING: No maximum value provided by this control\n"},
}};

// Matches a prefix, ignoring case, because the keyword is usually followed by a comma or a closing
// brace. The table is constexpr, so the returned pointer does not expire.
const Keyword *keywordAt(std::string_view text)
{
    for (const Keyword &keyword : kKeywords)
        if (startsWithIgnoringCase(text, keyword.word))
            return &keyword;
    return nullptr;
}

// Rounds to the nearest multiple of the step counted from the minimum, halves up; a value that
// would round up past the maximum rounds down instead, so the result stays in range.
Wide snapToStep(Wide value, Wide minimum, Wide maximum, Wide step)
{
    // Needs a positive step and a value that is not below the minimum; callers only come here with
    // step > 1. With range 0 to 10 and step 4, 6 leaves 2 and goes up to 8; 10 also leaves 2, but
    // 12 would exceed the maximum, so it goes down to 8.
    const Wide r = (value - minimum) % step;
    if (r == 0)
        return value;
    if (r < step / 2 || value + (step - r) > maximum)
        return value - r;
    return value + (step - r);
}

// The text at `at` as a decimal number: floating-point when it has an exponent or a decimal
// point followed by a digit. Nothing when it has two signs or two points.
enum class NumberForm { Integer, Floating, Malformed };

// Looks only at the characters up to the first one that cannot belong to a decimal number, so a
// later field's text has no say. "1.5" is floating, "1." stays an integer, and "0x1e" stops at the
// x as an integer before its e is reached.
NumberForm numberFormAt(std::string_view text)
{
    bool sign = false;
    bool point = false;
    for (std::size_t i = skipSpace(text, 0); i < text.size(); ++i) {
        const char c = text[i];
        if (isDigit(c)) {
            // The point alone does not decide; a digit after it does.
            if (point)
                return NumberForm::Floating;
        } else if (c == '+' || c == '-') {
            if (sign)
                return NumberForm::Malformed;
            sign = true;
        } else if (c == '.') {
            if (point)
                return NumberForm::Malformed;
            point = true;
        } else if (c == 'e' || c == 'E') {
            // The letter is enough, without looking for exponent digits; strtof later decides
            // whether there is a number to read.
            return NumberForm::Floating;
        } else {
            break;
        }
    }
    return NumberForm::Integer;
}

struct ReadNumber {
    Wide value = 0;
    std::size_t consumed = 0;
};

// Reads an integer as the field's C conversion would ("%i" forms take octal and hex, "%u" forms
// decimal), leading white space included in the count; a number too wide for 64 bits saturates
// there, and a minus sign in an unsigned field gives a negative value for the caller to
// saturate, where the C library would wrap it.
std::optional<ReadNumber> readInteger(int code, const std::string &text)
{
    // The strto functions need a terminated string, which is why this takes std::string and not a
    // view.
    const char *start = text.c_str();
    char *end = nullptr;
    errno = 0;
    Wide value = 0;
    if (code == kUVCBoolean || isSigned(code)) {
        // Base 0 picks the base from the prefix: "0x10" is 16 and "010" is 8.
        value = std::strtoll(start, &end, 0);
    } else {
        const std::size_t first = skipSpace(text, 0);
        // strtoull would wrap "-5" into a huge number that saturates to the field's maximum.
        // Reading it as signed keeps -5, which the caller clamps to 0.
        if (first < text.size() && text[first] == '-')
            value = std::strtoll(start, &end, 10);
        else
            value = std::strtoull(start, &end, 10);
    }
    // No character consumed means no number was there, which is different from reading a 0.
    if (end == start)
        return std::nullopt;
    return ReadNumber{value, std::size_t(end - start)};
}

// Converts a number in two ways. A floating-point text is a fraction of the control's range, an
// integer is the value itself, clamped to the field, then to the camera's limits, then fitted to
// the step. `destination` is written only on success.
FieldScan scanFieldNumber(int code, std::string_view text, std::uint8_t *destination, const FieldLimits &limits,
                          const ScanMessages &messages)
{
    const NumberForm form = numberFormAt(text);
    if (form == NumberForm::Malformed)
        return {};
    // The view may end in the middle of a longer text; the copy gives the C conversions a
    // terminator.
    const std::string owned(text);
    const bool bitmap = isBitmap(code);
    const bool hasStep = limits.stepSize != nullptr;
    // The step has two meanings: an increment for numbers, a mask of usable bits for bitmaps.
    const Wide step = hasStep ? readField(code, limits.stepSize) : 0;

    if (form == NumberForm::Floating) {
        messages.info("INFO: Floating-point value detected at '" + owned + "'\n");
        // A fraction has no meaning without both ends of the range, so the scan fails rather than
        // taking the number literally.
        if (!limits.minimum || !limits.maximum) {
            messages.warning("WARNING: No value range provided by control, floating-point input not available\n");
            return {};
        }
        char *end = nullptr;
        float fraction = std::strtof(owned.c_str(), &end);
        // NaN must be refused here because clamp would pass it on and its conversion to an integer
        // is undefined.
        if (end == owned.c_str() || std::isnan(fraction)) {
            messages.warning("WARNING: Unable to scan floating-point value at '" + owned + "'\n");
            return {};
        }
        // Fractions outside 0 to 1 end at the nearest limit: "1.5" selects the maximum.
        fraction = std::clamp(fraction, 0.0f, 1.0f);
        const Wide minimum = readField(code, limits.minimum);
        const Wide maximum = readField(code, limits.maximum);
        // With a range of 0 to 255, 0.5 scales to 127.5 and rounds to 128. Float cannot hold
        // 4294967295 and gives 4294967296; the 128-bit integer takes that and writeField saturates
        // it back.
        const float scaled = float(minimum) + fraction * (float(maximum) - float(minimum));
        Wide value = Wide(std::round(scaled));
        // A bitmap keeps only bits set in the step value; rounding it to a multiple would make no
        // sense.
        if (bitmap && hasStep)
            value &= step;
        else if (!bitmap && step > 1)
            value = snapToStep(value, minimum, maximum, step);
        if (code == kUVCBoolean)
            value = value != 0;
        writeField(code, destination, value);
        return {true, std::size_t(end - owned.c_str())};
    }

    messages.info("INFO: Defaulting to integer value at '" + owned + "'\n");
    const auto number = readInteger(code, owned);
    if (!number) {
        messages.warning(std::string(bitmap ? "WARNING: Unable to scan bitmap value at '"
                                            : "WARNING: Unable to scan integer value at '") +
                         owned + "'\n");
        return {};
    }
    Wide value = number->value;
    // Booleans skip the limits and the step: any nonzero integer, such as "2", is stored as 1.
    if (code == kUVCBoolean) {
        writeField(code, destination, value != 0);
        return {true, number->consumed};
    }
    // The order matters: with limits 10 to 100 in a U2 field, "-5" first becomes 0 and then 10.
    // Snapping comes last because it needs a value already inside the range.
    value = saturate(code, value);
    if (limits.minimum && value < readField(code, limits.minimum))
        value = readField(code, limits.minimum);
    if (limits.maximum && value > readField(code, limits.maximum))
        value = readField(code, limits.maximum);
    // Value 6 with a step mask of 5 leaves 4.
    if (bitmap && hasStep)
        value &= step;
    else if (!bitmap && limits.minimum && limits.maximum && step > 1)
        value = snapToStep(value, readField(code, limits.minimum), readField(code, limits.maximum), step);
    writeField(code, destination, value);
    return {true, number->consumed};
}

constexpr std::array<std::string_view, 5> kTrueWords{"y", "yes", "true", "t", "1"};
constexpr std::array<std::string_view, 5> kFalseWords{"n", "no", "false", "f", "0"};

// One field's text at the start of `text`: a keyword, a boolean word, or a number.
FieldScan scanField(int code, std::string_view text, std::uint8_t *destination, const FieldLimits &limits,
                    const ScanMessages &messages)
{
    if (!validCode(code))
        return {};
    // The caller must provide this many bytes at `destination`.
    const std::size_t size = uvcFieldSize(code);
    // Keywords come before other forms, and their value is copied as it stands, without clamping
    // or snapping, since it is the camera's own limit.
    if (const Keyword *keyword = keywordAt(text)) {
        messages.info(std::string(keyword->requested));
        const std::uint8_t *source = limits.*(keyword->source);
        if (!source) {
            messages.warning(std::string(keyword->noneForField));
            return {};
        }
        std::memcpy(destination, source, size);
        return {true, keyword->word.size()};
    }
    if (code == kUVCBoolean) {
        // The words are compared as prefixes because the rest of a braced text may follow.
        for (const auto &[words, value] : {std::pair{&kTrueWords, 1}, std::pair{&kFalseWords, 0}})
            for (std::string_view word : *words)
                if (startsWithIgnoringCase(text, word)) {
                    destination[0] = std::uint8_t(value);
                    return {true, word.size()};
                }
        // Only a warning: the text still goes on to the number scan, so a boolean given as "2" is
        // accepted.
        messages.warning("WARNING: Invalid boolean value at '" + std::string(text) + "'\n");
    }
    return scanFieldNumber(code, text, destination, limits, messages);
}

// Keeps a missing limit null; adding an offset to it would produce a non-null pointer that later
// checks would take for real data.
const std::uint8_t *offsetOrNull(const std::uint8_t *buffer, std::size_t offset)
{
    return buffer ? buffer + offset : nullptr;
}

// For type string errors, which are written regardless of any scan flags.
void warnAlways(std::ostream &out, const std::string &line) { out << line << '\n'; }

// One field of a type string: where its token was sought, its code and its name.
struct ParsedField {
    // Kept only for the repeated-name warning, which reports a text position although duplicates
    // are found after the walk.
    std::size_t soughtAt = 0;
    UVCField field;
};

// The walk over a type string's fields after its opening brace; none on a grammar error (with
// its warning). Every step checks the end of the text before it reads.
std::optional<std::vector<ParsedField>> walkTypeFields(std::string_view text, std::size_t at, std::ostream &out)
{
    std::vector<ParsedField> fields;
    const std::string whole(text);
    while (true) {
        const std::size_t soughtAt = at;
        // Anything before the next letter is skipped, even a closing brace. An empty "{}"
        // therefore runs to the end of the text and is rejected as invalid.
        while (at < text.size() && !isLetter(text[at]))
            ++at;
        int code = kUVCInvalid;
        // Boolean is the one token without a width digit, so it is handled before the
        // two-character tokens.
        if (at < text.size() && lower(text[at]) == 'b') {
            code = kUVCBoolean;
            at += 1;
        } else if (at + 1 < text.size()) {
            const char kind = lower(text[at]);
            const char width = text[at + 1];
            const int widthIndex = width == '1' ? 0 : width == '2' ? 1 : width == '4' ? 2 : width == '8' ? 3 : -1;
            const int kindIndex = kind == 's' ? 0 : kind == 'u' ? 1 : kind == 'm' ? 2 : -1;
            if (widthIndex >= 0 && kindIndex >= 0) {
                // Follows the layout of kFieldInfo: "U2" has width index 1 and kind index 1, which
                // is 4 past the S1 code and lands on the U2 row.
                code = kUVCSigned1 + 3 * widthIndex + kindIndex;
                at += 2;
            }
        }
        if (code == kUVCInvalid) {
            warnAlways(out, "WARNING: Invalid type string at " + std::to_string(soughtAt) + " in: " + whole);
            return std::nullopt;
        }
        at = skipSpace(text, at);
        if (at >= text.size()) {
            warnAlways(out, "WARNING: Early end to type string at " + std::to_string(at) + " in: " + whole);
            return std::nullopt;
        }
        // The name may be empty, as in "{B}", where the closing brace follows the token at once.
        const std::size_t nameStart = at;
        while (at < text.size() && (isLetter(text[at]) || isDigit(text[at]) || text[at] == '-'))
            ++at;
        // A name that reaches the end of the text has no separator or brace after it, so the type
        // string is incomplete.
        if (at >= text.size()) {
            warnAlways(out, "WARNING: Early end to type string at " + std::to_string(at) + " in: " + whole);
            return std::nullopt;
        }
        fields.push_back({soughtAt, {lowerCase(text.substr(nameStart, at - nameStart)), code}});
        // Separators are consumed before the end test, so a semicolon after the last field does
        // not start another one.
        while (at < text.size() && (text[at] == ';' || isSpace(text[at])))
            ++at;
        if (at >= text.size() || text[at] == '}')
            return fields;
    }
}

} // namespace

// An unknown code has size 0, which lets the read and write loops above do nothing for it.
std::size_t uvcFieldSize(int code) { return validCode(code) ? kFieldInfo[std::size_t(code)].size : 0; }

// Unlike uvcFieldSize, this accepts the invalid code and gives its "<invalid>" token; codes
// outside the table give an empty view.
std::string_view uvcFieldToken(int code)
{
    return code >= 0 && code <= kUVCBitmap8 ? kFieldInfo[std::size_t(code)].token : std::string_view();
}

std::string_view uvcFieldDescription(int code)
{
    return code >= 0 && code <= kUVCBitmap8 ? kFieldInfo[std::size_t(code)].description : std::string_view();
}

// Fields are packed without padding, in the order given. "{S4 pan; S4 tilt}" gets offsets 0, 4 and
// 8; the extra last entry is the total size.
UVCType::UVCType(std::vector<UVCField> fields) : fields_(std::move(fields))
{
    offsets_.reserve(fields_.size() + 1);
    for (const UVCField &field : fields_) {
        offsets_.push_back(byteSize_);
        byteSize_ += uvcFieldSize(field.code);
    }
    offsets_.push_back(byteSize_);
}

std::shared_ptr<const UVCType> UVCType::uvcTypeWithCString(std::string_view text)
{
    return uvcTypeWithCString(text, std::cerr);
}

// Parses in two passes: the walk checks the grammar, the loop below checks that names are unique.
// Returns null on an error, and text after the closing brace is ignored.
std::shared_ptr<const UVCType> UVCType::uvcTypeWithCString(std::string_view text, std::ostream &messages)
{
    text = cText(text);
    std::size_t at = skipSpace(text, 0);
    if (at >= text.size() || text[at] != '{') {
        warnAlways(messages, "WARNING: No opening brace found: " + std::string(text));
        return nullptr;
    }
    ++at;
    if (at >= text.size())
        return nullptr;
    const auto parsed = walkTypeFields(text, at, messages);
    if (!parsed)
        return nullptr;
    std::vector<UVCField> fields;
    for (const ParsedField &entry : *parsed) {
        // The walk has lower-cased the names, so a plain comparison catches "Pan" against "pan".
        // Two unnamed fields clash as well, since both names are empty: only a single-field type
        // can go without a name.
        for (const UVCField &earlier : fields)
            if (earlier.name == entry.field.name) {
                messages << "WARNING: Repeated use of type name at index " << entry.soughtAt << " in '" << text
                         << "'\n";
                return nullptr;
            }
        fields.push_back(entry.field);
    }
    return std::shared_ptr<const UVCType>(new UVCType(std::move(fields)));
}

// One invalid code rejects the whole list, as does an empty list. Names are lower-cased but not
// checked for repeats; a lookup finds the first of them.
std::shared_ptr<const UVCType> UVCType::uvcTypeWithFields(const std::vector<UVCField> &fields)
{
    std::vector<UVCField> copied;
    for (const UVCField &field : fields) {
        if (!validCode(field.code))
            return nullptr;
        copied.push_back({lowerCase(field.name), field.code});
    }
    if (copied.empty())
        return nullptr;
    return std::shared_ptr<const UVCType>(new UVCType(std::move(copied)));
}

// Here an invalid code ends the list instead of rejecting it: the fields before it are kept and
// those after it are ignored. If it comes first, nothing is left and the result is null.
std::shared_ptr<const UVCType> UVCType::uvcTypeWithFieldNamesAndTypes(std::initializer_list<UVCField> fields)
{
    std::vector<UVCField> kept;
    for (const UVCField &field : fields) {
        if (!validCode(field.code))
            break;
        kept.push_back(field);
    }
    return uvcTypeWithFields(kept);
}

std::optional<std::string> UVCType::fieldNameAtIndex(std::size_t index) const
{
    if (index >= fields_.size())
        return std::nullopt;
    return fields_[index].name;
}

int UVCType::fieldTypeAtIndex(std::size_t index) const
{
    return index < fields_.size() ? fields_[index].code : kUVCInvalid;
}

// Ignores case, so callers may pass a name as the user typed it. Gives -1 if no field matches.
long UVCType::indexOfFieldWithName(std::string_view name) const
{
    for (std::size_t i = 0; i < fields_.size(); ++i)
        if (equalsIgnoringCase(fields_[i].name, name))
            return long(i);
    return -1;
}

int UVCType::typeWithName(std::string_view name) const
{
    const long index = indexOfFieldWithName(name);
    return index < 0 ? kUVCInvalid : fields_[std::size_t(index)].code;
}

long UVCType::offsetToFieldWithName(std::string_view name) const
{
    const long index = indexOfFieldWithName(name);
    return index < 0 ? -1 : long(offsets_[std::size_t(index)]);
}

// The index one past the last field is valid and gives the total byte size, thanks to the extra
// entry the constructor adds.
long UVCType::offsetToFieldAtIndex(std::size_t index) const
{
    return index < offsets_.size() ? long(offsets_[index]) : -1;
}

void UVCType::byteSwapHostToUSBEndian(std::uint8_t *) const {}
void UVCType::byteSwapUSBToHostEndian(std::uint8_t *) const {}

bool UVCType::scanCString(std::string_view text, std::uint8_t *buffer, int flags, const UVCScanLimits &limits) const
{
    return scanCString(text, buffer, flags, limits, std::cerr);
}

// Without an opening brace the text is a keyword for the whole value or, for a one-field type,
// that field's value. With a brace it is a list of fields. Fields are written as they are scanned,
// so after a failure the buffer may hold some new and some old values.
bool UVCType::scanCString(std::string_view text, std::uint8_t *buffer, int flags, const UVCScanLimits &limits,
                          std::ostream &out) const
{
    const ScanMessages messages{flags, out};
    text = cText(text);
    if (fields_.empty() || !buffer)
        return false;
    // Shifts the whole-value limit buffers to one field: for the second S4 of pan-tilt-abs each
    // non-null pointer moves by 4.
    const auto limitsOfField = [&](std::size_t index) {
        const std::size_t offset = offsets_[index];
        return FieldLimits{offsetOrNull(limits.minimum, offset), offsetOrNull(limits.maximum, offset),
                           offsetOrNull(limits.stepSize, offset), offsetOrNull(limits.defaultValue, offset)};
    };

    std::size_t at = skipSpace(text, 0);
    if (at >= text.size() || text[at] != '{') {
        bool copied = false;
        // "default" for pan-tilt-abs copies all 8 bytes at once, so no field has to be named.
        if (const Keyword *keyword = keywordAt(text.substr(at))) {
            if (const std::uint8_t *source = limits.*(keyword->typeSource)) {
                messages.info(std::string(keyword->copying));
                std::memcpy(buffer, source, byteSize_);
                copied = true;
            } else {
                messages.warning(std::string(keyword->noneForType));
            }
        }
        // For a one-field type the field scan alone decides the result; a keyword copied above is
        // then copied once more from the same limit.
        if (fields_.size() == 1)
            return scanField(fields_[0].code, text.substr(at), buffer, limitsOfField(0), messages).ok;
        return copied;
    }

    ++at;
    // A single '=' anywhere after the brace switches the whole text to named form, so the two
    // forms cannot be mixed.
    const bool named = text.find('=', at) != std::string_view::npos;
    messages.info(std::string("INFO: Using ") + (named ? "named-value" : "in-order") + " field assignments\n");
    std::vector<bool> done(fields_.size(), false);
    std::size_t next = 0; // the next field, in order
    bool failed = false;
    // The in-order form stops once its fields are filled and ignores text beyond them; the named
    // form runs on to the closing brace or the end of the text.
    while (at < text.size() && text[at] != '}' && (named || next < fields_.size())) {
        messages.info("INFO: Processing substring '" + std::string(text.substr(at)) + "'\n");
        std::size_t index = next;
        if (named) {
            at = skipSpace(text, at);
            // Without a further '=' the rest of the text is taken as the name, which then normally
            // fails the lookup.
            const std::size_t equals = std::min(text.find('=', at), text.size());
            const std::string name = lowerCase(text.substr(at, equals - at));
            const long found = indexOfFieldWithName(name);
            if (found < 0) {
                messages.warning("WARNING: Field name '" + name + "' not defined for this type\n");
                return false;
            }
            index = std::size_t(found);
            at = std::min(equals + 1, text.size());
        }
        // In "{pan=3600,tilt=-3600}" the second value is written at buffer + 4, whichever order
        // the names come in.
        const FieldScan scan = scanField(fields_[index].code, text.substr(at), buffer + offsets_[index],
                                         limitsOfField(index), messages);
        if (!scan.ok) {
            failed = true;
            break;
        }
        // Scanners stop at the end of their own text, and the cap keeps later substr calls in
        // range regardless.
        at = std::min(at + scan.consumed, text.size());
        while (at < text.size() && (text[at] == ',' || isSpace(text[at])))
            ++at;
        // Named fields may come in any order, so each is marked by index; the in-order form only
        // needs a count.
        if (named)
            done[index] = true;
        else
            ++next;
    }

    bool ok = false;
    if (named) {
        // Fields that were not given are not filled from a default; one missing field is enough to
        // fail the scan.
        const auto missing = std::size_t(std::count(done.begin(), done.end(), false));
        ok = missing == 0;
        if (!ok)
            messages.warning("WARNING: " + std::to_string(missing) + " named field" + (missing > 1 ? "s" : "") + " " +
                             (missing > 1 ? "were" : "was") + " not provided\n");
    } else {
        ok = !failed && next == fields_.size();
    }
    if (ok)
        messages.info("INFO: Successfully scanned all fields for this type\n");
    return ok;
}

// Writes a form that scanCString reads back: a bare value for one field, otherwise named values
// such as "{pan=0,tilt=-3600}". The buffer must hold the type's full byte size.
std::optional<std::string> UVCType::stringFromBuffer(const std::uint8_t *buffer) const
{
    if (!buffer || fields_.empty())
        return std::nullopt;
    const auto fieldText = [&](std::size_t index) {
        const int code = fields_[index].code;
        const Wide value = readField(code, buffer + offsets_[index]);
        if (code == kUVCBoolean)
            return std::string(value != 0 ? "true" : "false");
        return decimal(value);
    };
    if (fields_.size() == 1) {
        // An invalid code has no bytes to show, so there is no text rather than a made-up 0.
        if (!validCode(fields_[0].code))
            return std::nullopt;
        return fieldText(0);
    }
    std::string text = "{";
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        if (i > 0)
            text += ',';
        text += fields_[i].name + "=" + fieldText(i);
    }
    return text + "}";
}

std::string UVCType::typeSummaryString() const
{
    if (fields_.size() == 1)
        return "    single value, " + std::string(uvcFieldDescription(fields_[0].code)) + "\n";
    std::string summary;
    for (const UVCField &field : fields_) {
        std::string description(uvcFieldDescription(field.code));
        // Pads short descriptions so that the names line up; the test keeps resize from cutting a
        // longer one.
        if (description.size() < 32)
            description.resize(32, ' ');
        summary += "    " + description + " " + field.name + ";\n";
    }
    return summary;
}

std::string UVCType::description() const
{
    char head[160];
    std::snprintf(head, sizeof head, "UVCType@%p { field-count: %lu; byte-size: %lu; needs-byte-swap: %s; fields: {",
                  static_cast<const void *>(this), static_cast<unsigned long>(fields_.size()),
                  static_cast<unsigned long>(byteSize_), "no");
    std::string text = head;
    for (const UVCField &field : fields_)
        text += " " + std::string(uvcFieldToken(field.code)) + " " + field.name + ";";
    return text + " } }";
}

// Compares layout only: types with the same codes in the same order are equal even when their
// field names differ.
bool UVCType::isEqual(const UVCType &other) const
{
    if (fields_.size() != other.fields_.size() || byteSize_ != other.byteSize_)
        return false;
    for (std::size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i].code != other.fields_[i].code)
            return false;
    return true;
}

} // namespace pravelo::devices
