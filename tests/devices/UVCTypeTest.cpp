/*
 * Checks how type strings become field layouts and how value texts are scanned into the bytes of
 * such a layout. A type string is parsed into a UVCType, a UVCValue is made from it, and
 * scanCString fills the value under optional limits and message flags. Most cases sit in tables
 * that run through the scan helper, which returns the result, the text form afterwards and the
 * messages. The last test sends randomly edited texts down the same path and checks no results.
 */
#include "devices/UVCType.h"
#include "devices/UVCValue.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace pravelo::devices;

namespace {

// Returns null for a broken type string. Warnings go to a local stream, so they stay out of the
// test output and can be compared when the caller passes a string.
std::shared_ptr<const UVCType> parse(const std::string &text, std::string *warnings = nullptr)
{
    std::ostringstream out;
    auto type = UVCType::uvcTypeWithCString(text, out);
    if (warnings)
        *warnings = out.str();
    return type;
}

// Builds a value without limits or messages. The type must not be null, since no value is made for
// a null type and the result is dereferenced here.
UVCValue valueOf(const std::shared_ptr<const UVCType> &type, const std::string &text)
{
    auto value = UVCValue::uvcValueWithType(type);
    EXPECT_TRUE(value->scanCString(text, 0)) << text;
    return *value;
}

// Limits given as text ("" for none), the way a control reports them.
struct Limits {
    std::string minimum, maximum, step, defaultValue;
};

// Outcome of one scan. A failed scan still has a text, because fields read before the failure keep
// their new values.
struct Scan {
    bool ok;
    std::optional<std::string> text; // the value's text form afterwards
    std::string messages;
};

// The default flags of 3 turn on both kinds of message: 1 is for warnings and 2 for info lines.
Scan scan(const std::string &typeString, const Limits &limits, const std::string &input, int flags = 3)
{
    const auto type = parse(typeString);
    EXPECT_TRUE(type) << typeString;
    // The limits are passed on as pointers, so these slots must stay alive until the scan has
    // returned.
    std::optional<UVCValue> minimum, maximum, step, defaultValue;
    const auto make = [&](const std::string &text, std::optional<UVCValue> &slot) {
        // An empty text leaves the slot unset and the scan gets a null pointer, which means that
        // the control reports no such limit.
        if (!text.empty())
            slot = valueOf(type, text);
    };
    make(limits.minimum, minimum);
    make(limits.maximum, maximum);
    make(limits.step, step);
    make(limits.defaultValue, defaultValue);
    auto value = UVCValue::uvcValueWithType(type);
    std::ostringstream out;
    const bool ok = value->scanCString(input, flags,
                                       {minimum ? &*minimum : nullptr, maximum ? &*maximum : nullptr,
                                        step ? &*step : nullptr, defaultValue ? &*defaultValue : nullptr},
                                       out);
    return {ok, value->stringValue(), out.str()};
}

} // namespace

TEST(UVCType, ParsesTypeStringsAndLaysOutFields)
{
    const auto boolean = parse("{B}");
    ASSERT_TRUE(boolean);
    EXPECT_EQ(boolean->fieldCount(), 1u);
    EXPECT_EQ(boolean->fieldTypeAtIndex(0), kUVCBoolean);
    // A single field may go without a name; its name is then the empty string, not a missing one.
    EXPECT_EQ(boolean->fieldNameAtIndex(0), "");
    EXPECT_EQ(boolean->byteSize(), 1u);

    const auto panTilt = parse("  {S4 pan; S4 tilt}");
    ASSERT_TRUE(panTilt);
    EXPECT_EQ(panTilt->byteSize(), 8u);
    // Fields are packed without gaps, so tilt starts right after pan's four bytes.
    EXPECT_EQ(panTilt->offsetToFieldWithName("tilt"), 4);
    // The index just past the last field is accepted and gives the total size; one further is -1.
    // Name and type lookups do not share this and already fail at index 2.
    EXPECT_EQ(panTilt->offsetToFieldAtIndex(2), 8);
    EXPECT_EQ(panTilt->offsetToFieldAtIndex(3), -1);
    EXPECT_EQ(panTilt->fieldNameAtIndex(2), std::nullopt);
    EXPECT_EQ(panTilt->fieldTypeAtIndex(2), kUVCInvalid);

    const auto window = parse("{U2 window-top; U2 window-left; U2 window-bottom; U2 window-right; U2 num-steps; "
                              "M2 num-steps-units}");
    ASSERT_TRUE(window);
    // Five 2-byte numbers and one 2-byte bitmap make 12 bytes.
    EXPECT_EQ(window->byteSize(), 12u);
    EXPECT_EQ(window->typeWithName("NUM-STEPS-UNITS"), kUVCBitmap2);

    const auto level = parse("{s2 Level}");
    ASSERT_TRUE(level);
    // Names are stored in lower case and looked up without regard to case.
    EXPECT_EQ(level->fieldNameAtIndex(0), "level");
    EXPECT_EQ(level->indexOfFieldWithName("LEVEL"), 0);
    EXPECT_EQ(level->indexOfFieldWithName("roll"), -1);
    EXPECT_EQ(level->typeWithName("roll"), kUVCInvalid);
    EXPECT_EQ(level->offsetToFieldWithName("roll"), -1);
}

TEST(UVCType, RejectsBrokenTypeStringsWithTheirWarnings)
{
    // A warning's number is the offset of the offending character. In '{U1; U2}' both fields have
    // the empty name, so the second one, at offset 5, counts as a repeat. In '{S2 a; S2 A}' the
    // names differ in case alone and clash at offset 7. An early end reports the length of the
    // text, 9 for '{U1 level'.
    const struct {
        const char *text;
        const char *warning; // "" for a silent failure
    } cases[] = {
        {"{U1; U2}", "WARNING: Repeated use of type name at index 5 in '{U1; U2}'\n"},
        {"{U3}", "WARNING: Invalid type string at 1 in: {U3}\n"},
        {"U2", "WARNING: No opening brace found: U2\n"},
        {"", "WARNING: No opening brace found: \n"},
        {"   ", "WARNING: No opening brace found:    \n"},
        {"{U1 level", "WARNING: Early end to type string at 9 in: {U1 level\n"},
        {"{U1 ", "WARNING: Early end to type string at 4 in: {U1 \n"},
        {"{S", "WARNING: Invalid type string at 1 in: {S\n"},
        {"{", ""},
        {"{ ;; }", "WARNING: Invalid type string at 1 in: { ;; }\n"},
        {"{S2 a; S2 A}", "WARNING: Repeated use of type name at index 7 in '{S2 a; S2 A}'\n"},
    };
    for (const auto &c : cases) {
        std::string warnings;
        EXPECT_FALSE(parse(c.text, &warnings)) << c.text;
        // The whole text is compared, so a second warning or a missing line end fails too.
        EXPECT_EQ(warnings, c.warning) << c.text;
    }
}

TEST(UVCType, OtherConstructorsAndEquality)
{
    const auto listed = UVCType::uvcTypeWithFieldNamesAndTypes({{"Pan", kUVCSigned4}, {"tilt", kUVCSigned4}});
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->fieldNameAtIndex(0), "pan");
    // The list stops at the first code outside 1..13; nothing left is no type.
    const auto stopped = UVCType::uvcTypeWithFieldNamesAndTypes({{"a", kUVCUnsigned1}, {"b", 0}, {"c", kUVCUnsigned2}});
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->fieldCount(), 1u);
    EXPECT_FALSE(UVCType::uvcTypeWithFieldNamesAndTypes({{"a", 14}}));
    // Here a bad code rejects the whole list, unlike the call above, which keeps the fields before
    // it.
    EXPECT_FALSE(UVCType::uvcTypeWithFields({{"a", kUVCUnsigned1}, {"b", 14}}));

    // Equality ignores names but not codes or their order.
    EXPECT_TRUE(listed->isEqual(*parse("{S4 x; S4 y}")));
    // S4 and U4 have the same size but read their bytes differently, so they are not equal.
    EXPECT_FALSE(listed->isEqual(*parse("{S4 x; U4 y}")));
    EXPECT_FALSE(listed->isEqual(*parse("{S4}")));
}

TEST(UVCType, ScanAppliesRangeStepDefaultAndSaturation)
{
    // Each row is one scan with its expected result and text. A number first saturates to the
    // field's type, is then held within the range and last snapped to the step, so -1 in an
    // unsigned field with range 10 to 20 becomes 0 and then 10.
    const struct {
        // The type decides how digits are read: 010 is octal 8 in a signed field but decimal 10 in
        // an unsigned one. A boolean is true for any number but zero, so 256 is true although its
        // low byte is 0.
        const char *type;
        // Steps count from the minimum. With range 0 to 100 and step 10, 35 is 3.5 steps and
        // rounds up to 40. With maximum 95, 9.5 steps would round to 100, so the result falls back
        // to 90, the last step inside the range.
        Limits limits;
        // A number with a point is a fraction of the range: 0.5 of 0 to 255 is 127.5 and becomes
        // 128, and 0.25 of -64 to 64 is -64 + 32 = -32. It needs both limits, so 0.5 without a
        // range fails.
        const char *input;
        // False also covers a scan that filled some of the fields, as with {10} for a type with
        // two.
        bool ok;
        // The text form after the scan. Fields come out in type order whatever the input's order,
        // and a field named twice keeps the last value.
        const char *text;
    } cases[] = {
        // A fraction of the range, rounded half away from zero.
        {"{U2}", {"0", "255", "1", ""}, "0.5", true, "128"},
        {"{U2}", {"0", "255", "", ""}, "2.0", true, "255"},
        {"{S2}", {"-64", "64", "", ""}, "0.25", true, "-32"},
        // Snapping to the step from the minimum; the maximum is never passed.
        {"{U2}", {"0", "100", "10", ""}, "37", true, "40"},
        {"{U2}", {"0", "100", "10", ""}, "35", true, "40"},
        {"{U2}", {"0", "100", "10", ""}, "34", true, "30"},
        {"{U2}", {"0", "100", "10", ""}, "150", true, "100"},
        {"{U2}", {"0", "95", "10", ""}, "94", true, "90"},
        {"{U2}", {"0", "95", "10", ""}, "95", true, "90"},
        {"{U2}", {"0", "95", "10", ""}, "1.0", true, "90"},
        {"{U2}", {"5", "100", "10", ""}, "0", true, "5"},
        // Saturation instead of wrapping.
        {"{S1}", {}, "300", true, "127"},
        {"{S1}", {}, "-300", true, "-128"},
        {"{U1}", {"0", "255", "", ""}, "300", true, "255"},
        {"{U1}", {}, "-1", true, "0"},
        {"{U2}", {"10", "20", "", ""}, "-1", true, "10"},
        {"{S8}", {}, "99999999999999999999999", true, "9223372036854775807"},
        {"{U8}", {}, "18446744073709551615", true, "18446744073709551615"},
        {"{U4}", {}, "99999999999", true, "4294967295"},
        // The forms "%i" reads, and the decimal-only unsigned reads.
        {"{S2}", {}, "0x10", true, "16"},
        {"{S2}", {}, "010", true, "8"},
        {"{U2}", {}, "010", true, "10"},
        // Bitmaps are masked with the step.
        {"{M1}", {"", "", "6", ""}, "7", true, "6"},
        {"{M1}", {"0", "3", "", ""}, "7", true, "3"},
        // Booleans: words first, then any number.
        {"{B}", {}, "yes", true, "true"},
        {"{B}", {}, "No", true, "false"},
        {"{B}", {}, "TRUE", true, "true"},
        {"{B}", {}, "256", true, "true"},
        {"{B}", {}, "maybe", false, "false"},
        // Keywords.
        {"{S2}", {"", "", "", "7"}, "default", true, "7"},
        {"{S2}", {"", "", "", "7"}, "  DEFAULT", true, "7"},
        {"{S2}", {}, "default", false, "0"},
        {"{S2}", {"-5", "9", "", ""}, "minimum", true, "-5"},
        {"{S2}", {"-5", "9", "", ""}, "Maximum", true, "9"},
        // Malformed numbers.
        {"{S2}", {}, "1-2", true, "1"},
        {"{S2}", {}, "1-2-3", false, "0"},
        {"{S2}", {"0", "9", "", ""}, "1..2", false, "0"},
        {"{S2}", {}, "0.5", false, "0"},
        {"{S2}", {}, "", false, "0"},
        // Several fields.
        {"{S4 pan; S4 tilt}", {}, "{pan=10, tilt=-5}", true, "{pan=10,tilt=-5}"},
        {"{S4 pan; S4 tilt}", {}, "{TILT=-5,pan=10}", true, "{pan=10,tilt=-5}"},
        {"{S4 pan; S4 tilt}", {}, "{10,-5}", true, "{pan=10,tilt=-5}"},
        {"{S4 pan; S4 tilt}", {}, "{pan=1, pan=2, tilt=3}", true, "{pan=2,tilt=3}"},
        {"{S4 pan; S4 tilt}", {}, "{10}", false, "{pan=10,tilt=0}"},
        {"{S4 pan; S4 tilt}", {}, "{pan=10}", false, "{pan=10,tilt=0}"},
        {"{S4 pan; S4 tilt}", {}, "{roll=1}", false, "{pan=0,tilt=0}"},
        {"{S4 pan; S4 tilt}", {}, "10, -5", false, "{pan=0,tilt=0}"},
        {"{S4 pan; S4 tilt}", {"", "", "", "{3,4}"}, "default", true, "{pan=3,tilt=4}"},
        {"{S4 pan; S4 tilt}", {"", "", "", "{3,4}"}, "{pan=default, tilt=9}", true, "{pan=3,tilt=9}"},
        {"{S1 a; U1 b}", {"{0,0}", "{10,10}", "", ""}, "{a=0.5, b=99}", true, "{a=5,b=10}"},
        // Texts that end early.
        {"{S4 pan; S4 tilt}", {}, "{", false, "{pan=0,tilt=0}"},
        {"{S4 pan; S4 tilt}", {}, "{pan", false, "{pan=0,tilt=0}"},
        {"{S4 pan; S4 tilt}", {}, "{pan=", false, "{pan=0,tilt=0}"},
        {"{S4 pan; S4 tilt}", {}, "{pan=1, tilt", false, "{pan=1,tilt=0}"},
    };
    for (const auto &c : cases) {
        // Flags 0 keep the scan silent; the messages have a test of their own.
        const Scan result = scan(c.type, c.limits, c.input, 0);
        EXPECT_EQ(result.ok, c.ok) << c.type << " <- '" << c.input << "'";
        EXPECT_EQ(result.text, c.text) << c.type << " <- '" << c.input << "'";
    }
}

// Compares the full message text, including the order in which warnings and info lines mix.
TEST(UVCType, ScanWritesWarningAndInfoLinesUnderTheirFlags)
{
    const struct {
        const char *type;
        Limits limits;
        const char *input;
        // Bit 1 lets warnings through and bit 2 info lines. The result of the scan does not depend
        // on them.
        int flags;
        // The messages show the path taken. A word that is no boolean is tried as an integer next,
        // so 'maybe' gives two warnings under flag 1 and one info line under flag 2. Info lines
        // quote the whole remaining text, '1,2}', not just the current field. Several fields
        // without an opening brace fail with no message.
        const char *messages;
    } cases[] = {
        {"{B}", {}, "maybe", 1,
         "WARNING: Invalid boolean value at 'maybe'\nWARNING: Unable to scan integer value at 'maybe'\n"},
        {"{B}", {}, "maybe", 2, "INFO: Defaulting to integer value at 'maybe'\n"},
        {"{B}", {}, "maybe", 0, ""},
        {"{M2}", {}, "x", 1, "WARNING: Unable to scan bitmap value at 'x'\n"},
        {"{S4 pan; S4 tilt}", {}, "{pan=10}", 1, "WARNING: 1 named field was not provided\n"},
        {"{S4 pan; S4 tilt; S4 roll}", {}, "{pan=10}", 1, "WARNING: 2 named fields were not provided\n"},
        {"{S4 pan; S4 tilt}", {}, "{roll=1}", 1, "WARNING: Field name 'roll' not defined for this type\n"},
        {"{S4 pan; S4 tilt}", {}, "10, -5", 3, ""},
        {"{S2}", {}, "0.5", 1, "WARNING: No value range provided by control, floating-point input not available\n"},
        {"{S2}", {}, "default", 3,
         "WARNING: No default value provided by this control\nINFO: Default value requested\n"
         "WARNING: Default value requested, none provided by control\n"},
        {"{S2}", {"", "", "", "4"}, "default", 2,
         "INFO: Copying default value provided by this control\nINFO: Default value requested\n"},
        {"{S4 pan; S4 tilt}", {"{1,1}", "", "", ""}, "minimum", 2,
         "INFO: Copying minimum value provided by this control\n"},
        {"{S4 pan; S4 tilt}", {}, "{1,2}", 2,
         "INFO: Using in-order field assignments\nINFO: Processing substring '1,2}'\n"
         "INFO: Defaulting to integer value at '1,2}'\nINFO: Processing substring '2}'\n"
         "INFO: Defaulting to integer value at '2}'\nINFO: Successfully scanned all fields for this type\n"},
        {"{U2}", {"0", "10", "", ""}, "0.5", 2, "INFO: Floating-point value detected at '0.5'\n"},
    };
    for (const auto &c : cases) {
        const Scan result = scan(c.type, c.limits, c.input, c.flags);
        // The flags are part of the failure text because the same type and input appear in several
        // rows.
        EXPECT_EQ(result.messages, c.messages) << c.type << " <- '" << c.input << "' flags " << c.flags;
    }
}

TEST(UVCType, YesConsumesOneCharacter)
{
    // In order, "yes" is taken as "y": the rest of the word is then the next field's text.
    EXPECT_EQ(scan("{B a; B b}", {}, "{yes}", 0).text, "{a=true,b=false}");
    // After the y, field b is given 'es}', which is neither a boolean word nor a number, so the
    // scan fails with a already set.
    EXPECT_FALSE(scan("{B a; B b}", {}, "{yes}", 0).ok);
    // With one letter per field the comma follows at once and both fields are read.
    EXPECT_EQ(scan("{B a; B b}", {}, "{y,n}", 0).text, "{a=true,b=false}");
    EXPECT_TRUE(scan("{B a; B b}", {}, "{y,n}", 0).ok);
}

TEST(UVCValue, TextFormsDescriptionsAndCopies)
{
    const auto word = parse("{U2}");
    auto value = *UVCValue::uvcValueWithType(word);
    EXPECT_EQ(value.byteSize(), 2u);
    // Writes the raw bytes directly. On a little-endian host 12 34 is the number 0x3412, which is
    // 13330, the text expected further down.
    value.valuePtr()[0] = 0x12;
    value.valuePtr()[1] = 0x34;
    const std::string description = value.description();
    EXPECT_EQ(description.rfind("UVCValue@", 0), 0u);
    EXPECT_NE(description.find("{ type: UVCType@"), std::string::npos);
    EXPECT_NE(description.find("{ field-count: 1; byte-size: 2; needs-byte-swap: no; fields: { U2 ; } }"),
              std::string::npos);
    // Bytes are listed in hex in memory order, not as one number.
    EXPECT_NE(description.find("; bytes: [12:34] }"), std::string::npos);

    const auto panTilt = parse("{S4 pan; S4 tilt}");
    // Named fields get a line each with the name in a column; a lone unnamed field is called a
    // single value instead.
    EXPECT_EQ(panTilt->typeSummaryString(), "    signed 32-bit integer            pan;\n"
                                            "    signed 32-bit integer            tilt;\n");
    EXPECT_EQ(parse("{B}")->typeSummaryString(), "    single value, boolean\n");
    EXPECT_NE(panTilt->description().find("fields: { S4 pan; S4 tilt; } }"), std::string::npos);

    // Copies only between equal types; the value of another layout is left alone.
    auto signedWord = *UVCValue::uvcValueWithType(parse("{S2}"));
    // Both types are two bytes wide, but signed and unsigned differ, so nothing is copied and the
    // text stays 0.
    signedWord.copyValue(value);
    EXPECT_EQ(signedWord.stringValue(), "0");
    auto other = *UVCValue::uvcValueWithType(parse("{U2 level}"));
    // The field name level does not matter for the copy, since type equality looks at codes and
    // their order.
    other.copyValue(value);
    EXPECT_EQ(other.stringValue(), "13330");
    EXPECT_TRUE(other.isEqual(value));
    auto pan = valueOf(panTilt, "{10,-5}");
    // Eight bytes would not fit into this two-byte value; the type check stops the copy and the
    // old number stays.
    other.copyValue(pan);
    EXPECT_EQ(other.stringValue(), "13330");

    EXPECT_EQ(pan.pointerToFieldWithName("TILT"), pan.valuePtr() + 4);
    EXPECT_EQ(pan.pointerToFieldAtIndex(0), pan.valuePtr());
    // Index 2 has no field, so there is no pointer, although offsetToFieldAtIndex accepts the same
    // index as the end of the layout.
    EXPECT_EQ(pan.pointerToFieldAtIndex(2), nullptr);
    EXPECT_EQ(pan.pointerToFieldWithName("roll"), nullptr);

    // The byte-order flag turns only once in each direction; the bytes stay as they are.
    pan.byteSwapHostToUSBEndian();
    // The repeated call must do nothing. If it turned the value back, the flag or the text below
    // would be wrong.
    pan.byteSwapHostToUSBEndian();
    EXPECT_TRUE(pan.isSwappedToUSBEndian());
    // On a little-endian host USB order equals host order, so the text reads the same while the
    // flag is set.
    EXPECT_EQ(pan.stringValue(), "{pan=10,tilt=-5}");
    pan.byteSwapUSBToHostEndian();
    EXPECT_FALSE(pan.isSwappedToUSBEndian());
    // Without a type there is no layout to size the bytes by, so no value is made.
    EXPECT_FALSE(UVCValue::uvcValueWithType(nullptr));
}

TEST(UVCValue, LimitsOfAnotherTypeAreNeverRead)
{
    const auto word = parse("{U2}");
    const auto narrow = parse("{U1}");
    // A valid 3, but one byte wide. Reading it as a two-byte limit would run past its end.
    auto bound = valueOf(narrow, "3");
    auto value = *UVCValue::uvcValueWithType(word);
    std::ostringstream out;
    // A one-byte maximum for a two-byte value: ignored, so the text is not clamped.
    EXPECT_TRUE(value.scanCString("1000", 0, {nullptr, &bound, nullptr, nullptr}, out));
    EXPECT_EQ(value.stringValue(), "1000");
    // A default of another type counts as no default, so the keyword fails.
    EXPECT_FALSE(value.scanCString("default", 0, {nullptr, nullptr, nullptr, &bound}, out));
}

// Random and cut-down texts through every parser and scanner; the sanitizers judge the result.
TEST(UVCType, MalformedTextsRunClean)
{
    // The fixed seed makes the run repeatable.
    std::mt19937 random(20261214);
    // The length is given because the text contains a zero byte; without it the string would end
    // there and lose the keyword letters.
    const std::string alphabet = std::string("{}; =,-+.eE0123456789xXbBsSuUmMyYnN\t\0defaultminmaxpantilt", 57);
    const std::vector<std::string> seeds = {
        "{S4 pan; S4 tilt}", "{pan=10, tilt=-5}", "{U2 a; M2 b; B c}", "default", "0.5e3", "{10,-5}", "{B}",
    };
    // Mixes a signed number, a bitmap, a boolean and an 8-byte unsigned field, 15 bytes in all.
    const auto target = parse("{S4 pan; M2 mask; B flag; U8 big}");
    ASSERT_TRUE(target);
    // The limits are built from the target type itself, because limits of another type are ignored
    // and their code would then not be run.
    auto low = valueOf(target, "{-100, 0, 0, 0}");
    auto high = valueOf(target, "{100, 255, 1, 1000}");
    auto step = valueOf(target, "{7, 15, 1, 3}");
    auto value = *UVCValue::uvcValueWithType(target);
    // Collects the messages, so that building them is part of the run as well.
    std::ostringstream sink;
    for (int round = 0; round < 3000; ++round) {
        std::string text = seeds[random() % seeds.size()];
        // 0 to 5 edits; with 0 the seed text goes through unchanged.
        const int edits = int(random() % 6);
        // The loop ends once the text is empty, since size() - 1 in the erase case would wrap
        // around.
        for (int e = 0; e < edits && !text.empty(); ++e) {
            // The position may equal the length. That is valid for insert and resize, while erase
            // pulls it back to the last character.
            const std::size_t at = random() % (text.size() + 1);
            const char c = alphabet[random() % alphabet.size()];
            switch (random() % 3) {
            case 0: text.insert(at, 1, c); break;
            case 1: text.erase(std::min(at, text.size() - 1), 1); break;
            // Cuts the text at the position, which gives inputs that end in the middle of a name,
            // number or brace.
            default: text.resize(at); break;
            }
        }
        (void)UVCType::uvcTypeWithCString(text, sink);
        (void)value.scanCString(text, 3, {&low, &high, &step, &low}, sink);
        (void)value.stringValue();
        // This form writes straight to the given memory, so the buffer must be large enough. The
        // widest type here, M8, needs 8 of the 15 bytes behind value.
        for (const char *single : {"{B}", "{S1}", "{M8}", "{U4}"})
            (void)parse(single)->scanCString(text, value.valuePtr(), 3, {}, sink);
    }
    SUCCEED();
}
