// Numbers in composite formatting: the standard formats, custom formats and
// the rounding of decimal digits (half away from zero, after a double is
// taken to 15 significant digits and a float to 7).

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "Managed/VelmoEngine/Formatting.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "tests/ScriptingBindings/BindingsTestSupport.h"

namespace
{
struct FormatCase
{
    const char* pattern;
    const char* text;
};

class NumberFormatting : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartBindingsRuntime();
        const XentraCoreClasses& core = xentra_core_classes();
        const double doubles[] = {1234.5, -1234.5, 0.125, 2.5, 1.005, 0.1 + 0.2, 0.0, -0.001, 1.0 / 3.0, 1e16, -0.0};
        const float floats[] = {0.25f, 0.1f, 1.0f / 3.0f};
        const int32_t ints[] = {125, -1234567};
        const int64_t longMin = std::numeric_limits<int64_t>::min();
        const uint64_t ulongMax = std::numeric_limits<uint64_t>::max();
        for (double d : doubles)
            Keep(xentra_value_box(core.doubleClass, &d));
        for (float f : floats)
            Keep(xentra_value_box(core.single, &f));
        for (int32_t i : ints)
            Keep(xentra_value_box(core.int32, &i));
        Keep(xentra_value_box(core.int64, &longMin));
        Keep(xentra_value_box(core.uint64, &ulongMax));
    }

    // The vector's storage is not the collector's to scan: each box is held
    // by a strong handle from the moment it is made (the next box's
    // allocation may collect) for the test's length.
    void Keep(XentraObject* box)
    {
        m_Handles.push_back(xentra_gchandle_new(box, false));
        m_Args.push_back(box);
    }

    void TearDown() override
    {
        for (XentraGCHandle handle : m_Handles)
            xentra_gchandle_free(handle);
    }

    void Expect(const FormatCase& c)
    {
        core::string out;
        core::string error;
        EXPECT_TRUE(FormatComposite(core::string(c.pattern), m_Args.data(), static_cast<int32_t>(m_Args.size()), out, error))
            << c.pattern << ": " << error.c_str();
        EXPECT_EQ(std::string(out.c_str()), c.text) << c.pattern;
    }

    // Arguments: 0 1234.5, 1 -1234.5, 2 0.125, 3 2.5, 4 1.005, 5 0.1 + 0.2,
    // 6 0.0, 7 -0.001, 8 1/3, 9 1e16, 10 -0.0 (doubles); 11 0.25f, 12 0.1f,
    // 13 1/3f (floats); 14 125, 15 -1234567 (Int32); 16 Int64 minimum,
    // 17 UInt64 maximum.
    std::vector<XentraObject*> m_Args;
    std::vector<XentraGCHandle> m_Handles;
};

TEST_F(NumberFormatting, RoundsDecimalDigitsHalfAwayFromZero)
{
    const FormatCase cases[] = {
        {"{3:F0}|{2:F2}|{0:N0}|{11:F1}|{4:F2}|{1:F0}", "3|0.13|1,235|0.3|1.01|-1235"},
        // A negative value that rounds to zero has no sign; nor has -0.0.
        {"{7:F2}|{7:N1}|{10}|{10:E1}", "0.00|0.0|0|0.0E+000"},
        // Integers round the same way where a format drops digits.
        {"{14:E2}|{14:E1}|{15:E0}|{15:G2}", "1.25E+002|1.3E+002|-1E+006|-1.2E+06"},
        // Beyond 15 significant digits of a double (7 of a float) come zeros.
        {"{5:F17}|{5}|{12:F9}|{8:E16}", "0.30000000000000000|0.3|0.100000000|3.3333333333333300E-001"},
    };
    for (const FormatCase& c : cases)
        Expect(c);
}

TEST_F(NumberFormatting, WritesCurrencyPercentAndRoundTripFormats)
{
    const FormatCase cases[] = {
        {"{0:C}|{1:C}|{2:C1}|{14:C0}", "\xC2\xA4" "1,234.50|(\xC2\xA4" "1,234.50)|\xC2\xA4" "0.1|\xC2\xA4" "125"},
        {"{2:P}|{2:P0}|{1:P0}|{14:p1}", "12.50 %|13 %|-123,450 %|12,500.0 %"},
        {"{5:R}|{0:R}|{9:R}|{9:r}|{12:R}|{13:R}", "0.30000000000000004|1234.5|1E+16|1e+16|0.1|0.33333334"},
        {"{17:N0}|{16:N0}|{14:R}", "18,446,744,073,709,551,615|-9,223,372,036,854,775,808|125"},
    };
    for (const FormatCase& c : cases)
        Expect(c);
}

TEST_F(NumberFormatting, WritesCustomFormats)
{
    const FormatCase cases[] = {
        // Digit placeholders, the point and grouping.
        {"{0:#,##0.00}|{2:0.##}|{3:00.0}|{14:00000}|{14:#####}|{2:#.#}|{6:#.##}|{0:0}",
         "1,234.50|0.13|02.5|00125|125|.1||1235"},
        // Commas before the point scale by a thousand each; "%" and the per
        // mille sign scale by a hundred and a thousand.
        {"{15:#,##0,}|{15:0,,}|{2:0%}|{2:0.0\xE2\x80\xB0}", "-1,235|-1|13%|125.0\xE2\x80\xB0"},
        // Sections for positive, negative and zero values; a value rounded
        // to zero takes the zero section, an empty section the first.
        {"{1:#,##0.00;(#,##0.00)}|{6:0.0;-0.0;zero}|{7:0.0;(0.0);zero}|{1:0;;zero}", "(1,234.50)|zero|zero|-1235"},
        // Exponents, escapes and literal strings.
        {"{0:0.00E+00}|{14:0.0e0}|{14:0.0E-00}|{14:'#'0\\#\"x\"}|{14:E}", "1.23E+03|1.3e2|1.3E02|#125#x|1.250000E+002"},
        // More digits than a precision has make a custom format; a format
        // without placeholders writes the sign and its characters.
        {"{14:D999}|{15:abc}|{8:0.00000000000000000000}|{16:#,#}", "D999|-abc|0.33333333333333300000|-9,223,372,036,854,775,808"},
    };
    for (const FormatCase& c : cases)
        Expect(c);
}

TEST_F(NumberFormatting, RefusesALetterThatIsNoFormatOfTheType)
{
    for (const char* bad : {"{14:Z3}", "{14:Q}", "{0:D}", "{11:X4}"})
    {
        core::string out;
        core::string error;
        EXPECT_FALSE(FormatComposite(core::string(bad), m_Args.data(), static_cast<int32_t>(m_Args.size()), out, error)) << bad;
        EXPECT_EQ(std::string(error.c_str()), "Format specifier was invalid.") << bad;
    }
}
} // namespace
