/*
 * Checks colour maths, from ambient and directional light held as spherical harmonics, through
 * byte colours, HTML colour text, colour temperature and half floats, to gradients. Each test
 * builds its own inputs and shares no state with the others. Many comparisons are exact, so a
 * change in rounding, or in the order of float operations, can fail a test even when the result is
 * as accurate as before. The gradient tests follow keys from the setters into their sorted 16-bit
 * times, then through evaluation and the lookup table.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Math/FloatToHalf.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Math/SphericalHarmonics.h"

TEST(SphericalHarmonics, AmbientAndShaderConstants)
{
    SphericalHarmonicsL2 sh;
    sh.SetZero();
    sh.AddAmbient(ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f));
    const float expected[3] = {1.0f, 0.5f, 0.25f};
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 9; ++k)
            EXPECT_EQ(k == 0 ? expected[c] : 0.0f, sh.GetCoefficient(c, k));
    // With ambient light alone, only the w parts of the constants carry the colour: red 1 goes to
    // v[0].w and green 0.5 to v[1].w.
    Vector4f v[7];
    sh.GetShaderConstants(v);
    EXPECT_EQ(Vector4f(0, 0, 0, 1), v[0]);
    EXPECT_EQ(Vector4f(0, 0, 0, 0.5f), v[1]);
    EXPECT_EQ(Vector4f(0, 0, 0, 1), v[6]);

    SphericalHarmonicsL2 before = sh;
    // A zero weight must leave all 27 values exactly as they were, while the plain Add below
    // doubles them: 1 + 1 = 2.
    sh.AddWeighted(before, 0.0f);
    for (int i = 0; i < 27; ++i)
        EXPECT_EQ(before.sh[i], sh.sh[i]);
    sh.Add(before);
    EXPECT_EQ(2.0f, sh.GetCoefficient(0, 0));
}

TEST(SphericalHarmonics, DirectionalLightAlongZ)
{
    SphericalHarmonicsL2 sh;
    sh.SetZero();
    sh.AddDirectionalLight(Vector3f(0, 0, 1), ColorRGBAf(1, 1, 1, 1));
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 9; ++k)
        {
            // For a light along z, terms with a factor of x or y vanish. Only the constant term,
            // the one linear in z and the one quadratic in z remain.
            if (k == 0 || k == 2 || k == 6)
                EXPECT_NE(0.0f, sh.GetCoefficient(c, k)) << k;
            else
                EXPECT_EQ(0.0f, std::fabs(sh.GetCoefficient(c, k))) << k;
        }
    // The grouping matters: float multiplication is not associative, and EXPECT_EQ allows no
    // rounding difference.
    EXPECT_EQ((0.2820948f * 0.28209478f) * (1.0f * 2.956793f), sh.GetCoefficient(1, 0));
    Vector4f v[7];
    sh.GetShaderConstants(v);
    EXPECT_EQ(3.0f * sh.GetCoefficient(2, 6), v[5].z);
}

// Channels clamp to [0, 1] and round; a NaN channel (from bad data) is 0.
TEST(ColorRGBA32, FloatChannelsClampRoundAndTakeNaNAsZero)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const ColorRGBA32 c(ColorRGBAf(-0.5f, 0.5f, 2.0f, nan));
    EXPECT_EQ(0, c.r);
    // 0.5 * 255 = 127.5, which rounds up to 128; truncation would give 127.
    EXPECT_EQ(128, c.g);
    EXPECT_EQ(255, c.b);
    EXPECT_EQ(0, c.a);
    EXPECT_EQ(0, NormalizedToByte(-nan));
    EXPECT_EQ(255, NormalizedToByte(std::numeric_limits<float>::infinity()));
    EXPECT_EQ(0, NormalizedToByte(-std::numeric_limits<float>::infinity()));
}

TEST(ColorUtility, ParseHtmlColor)
{
    struct Case { const char* text; bool ok; ColorRGBA32 color; };
    // Short forms double each digit, so the 8 in "#f008" becomes 0x88, and a missing alpha means
    // 0xFF. Names match in any mix of case but must match whole: "reddish" fails although it
    // starts with "red". Five or nine digits fail too.
    const Case cases[] = {
        {"#F00", true, ColorRGBA32(0xFF, 0, 0, 0xFF)},
        {"#f008", true, ColorRGBA32(0xFF, 0, 0, 0x88)},
        {"#ff000080", true, ColorRGBA32(0xFF, 0, 0, 0x80)},
        {"#1A2b3C", true, ColorRGBA32(0x1A, 0x2B, 0x3C, 0xFF)},
        {"Orange", true, ColorRGBA32(0xFF, 0xA5, 0x00, 0xFF)},
        {"DARKBLUE", true, ColorRGBA32(0, 0, 0xA0, 0xFF)},
        {"#12345", false, ColorRGBA32(0xFF, 0xFF, 0xFF, 0xFF)},
        {"reddish", false, ColorRGBA32(0xFF, 0xFF, 0xFF, 0xFF)},
        {"#GG0000", false, ColorRGBA32(0xFF, 0xFF, 0xFF, 0xFF)},
        {"#ff0000801", false, ColorRGBA32(0xFF, 0xFF, 0xFF, 0xFF)},
        {"", false, ColorRGBA32(0xFF, 0xFF, 0xFF, 0xFF)},
    };
    for (const Case& c : cases)
    {
        // No case expects this starting value, so the check of out also proves that a failed parse
        // writes opaque white and does not leave the caller's colour alone.
        ColorRGBA32 out(1, 2, 3, 4);
        EXPECT_EQ(c.ok, ParseHtmlColor(c.text, out)) << c.text;
        EXPECT_EQ(c.color, out) << c.text;
    }
}

TEST(ColorUtility, ColorTemperature)
{
    // Temperatures outside 1000 to 40000 give the same colour as the nearer end of that range.
    EXPECT_EQ(CorrelatedColorTemperatureToRGB(1000.0f), CorrelatedColorTemperatureToRGB(500.0f));
    EXPECT_EQ(CorrelatedColorTemperatureToRGB(40000.0f), CorrelatedColorTemperatureToRGB(100000.0f));
    ColorRGBAf c = CorrelatedColorTemperatureToRGB(6500.0f);
    EXPECT_EQ(1.0f, c.r);
    EXPECT_GT(c.g, 0.9f);
    EXPECT_LT(c.b, 1.0f);
    EXPECT_GT(c.b, 0.9f);
    EXPECT_EQ(1.0f, c.a);
    ColorRGBAf hot = CorrelatedColorTemperatureToRGB(20000.0f);
    EXPECT_EQ(1.0f, hot.b);
    EXPECT_LT(hot.r, 1.0f);
    ColorRGBAf cold = CorrelatedColorTemperatureToRGB(1000.0f);
    EXPECT_LT(cold.b, 0.01f);
    EXPECT_EQ(1.0f, cold.r);
}

TEST(FloatToHalf, TableConversions)
{
    // Comes before the first conversion, so that whatever is set up at initialisation is ready for
    // it.
    ExecuteInitializations();
    struct Case { float f; uint16_t h; };
    // 65504 is the largest finite half. 65520 lies midway between it and 65536 and goes up to
    // infinity. 2^-25 is midway between zero and the smallest half, 2^-24, and also goes up, while
    // 2^-26 becomes zero. 2^-14 is the smallest normal half, and negative zero keeps its sign bit.
    const Case cases[] = {
        {1.0f, 0x3C00}, {-2.0f, 0xC000}, {65504.0f, 0x7BFF}, {65520.0f, 0x7C00}, {1e10f, 0x7C00},
        {std::ldexp(1.0f, -25), 0x0001}, {std::ldexp(1.0f, -26), 0x0000}, {std::ldexp(1.0f, -14), 0x0400},
        {-0.0f, 0x8000}, {std::numeric_limits<float>::infinity(), 0x7C00},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.h, FloatToHalf(c.f)) << c.f;
    uint16_t nan = FloatToHalf(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(0x7C00, nan & 0x7C00);
    // With a full exponent, a zero mantissa would mean infinity, so some mantissa bit has to
    // survive the conversion.
    EXPECT_NE(0, nan & 0x0300);
}

TEST(Gradient, KeySetters)
{
    Gradient g;
    Gradient::ColorKey keys[10];
    // Red is a tenth of the index, so a key can still be recognised after the setter has sorted
    // the keys.
    for (int i = 0; i < 10; ++i)
        keys[i] = {ColorRGBAf(i / 10.0f, 0, 0, 1), 0.05f * i};
    keys[0].time = 0.75f;
    keys[1].time = 0.25f;
    keys[2].time = 1.2f;
    keys[3].time = -0.3f;
    // Ten keys go in and eight are kept. Sorting all ten first and then cutting to eight would
    // drop the key given time 1.2 and leave 0.45 as the last time, not 1.
    g.SetColorKeys(keys, 10);
    ASSERT_EQ(8, g.GetNumColorKeys());
    for (int i = 0; i + 1 < 8; ++i)
        EXPECT_LE(g.GetColorTime(i), g.GetColorTime(i + 1));
    EXPECT_EQ(0, g.GetColorTime(0));
    EXPECT_EQ(65535, g.GetColorTime(7));
    EXPECT_EQ(0.3f, g.GetKey(0).r);  // the key given time -0.3
    EXPECT_EQ(0.2f, g.GetKey(7).r);  // the key given time 1.2

    Gradient a;
    Gradient::AlphaKey alpha = {0.25f, 0.5f};
    // A single key is completed to two with the same alpha, one at each end of the range; its own
    // time of 0.5 is not kept.
    a.SetAlphaKeys(&alpha, 1);
    EXPECT_EQ(2, a.GetNumAlphaKeys());
    EXPECT_EQ(0.25f, a.GetKey(0).a);
    EXPECT_EQ(0.25f, a.GetKey(1).a);
    EXPECT_EQ(0, a.GetAlphaTime(0));
    EXPECT_EQ(65535, a.GetAlphaTime(1));

    // A time that is not a number is taken as 0.
    Gradient::AlphaKey withNaN[2] = {{0.7f, 0.5f}, {0.5f, std::numeric_limits<float>::quiet_NaN()}};
    // The NaN key comes second in the input but sorts first once its time is 0. The other time is
    // stored as 0.5 * 65535 = 32767.5, rounded to 32768.
    a.SetAlphaKeys(withNaN, 2);
    EXPECT_EQ(0, a.GetAlphaTime(0));
    EXPECT_EQ(0.5f, a.GetKey(0).a);
    EXPECT_EQ(32768, a.GetAlphaTime(1));
}

TEST(Gradient, EvaluateAndKeyTable)
{
    Gradient g;
    Gradient::ColorKey keys[2] = {{ColorRGBAf(0, 0, 0, 1), 0.0f}, {ColorRGBAf(1, 0.5f, 0, 1), 1.0f}};
    g.SetColorKeys(keys, 2);
    const float times[4] = {0.0f, 0.5f, 1.0f, 2.0f};
    ColorRGBA32 out[4];
    // Halfway, green is 0.25 * 255 = 63.75, rounded to 64. Time 2 lies past the last key and takes
    // that key's colour.
    EvaluateGradientColor32x4(g, times, out);
    EXPECT_EQ(ColorRGBA32(0, 0, 0, 255), out[0]);
    EXPECT_EQ(ColorRGBA32(128, 64, 0, 255), out[1]);
    EXPECT_EQ(ColorRGBA32(255, 128, 0, 255), out[2]);
    EXPECT_EQ(ColorRGBA32(255, 128, 0, 255), out[3]);

    // Fixed mode does not blend: a time between two keys takes the colour of the later one, so 0.5
    // gives the key at 1.
    g.SetMode(Gradient::kGradientModeFixed);
    EvaluateGradientColor32x4(g, times, out);
    EXPECT_EQ(ColorRGBA32(0, 0, 0, 255), out[0]);
    EXPECT_EQ(ColorRGBA32(255, 128, 0, 255), out[1]);

    GradientKeyTable table;
    // Entry i of the reciprocals belongs to the interval ending at times[i]: 1 / (1 - 0) = 1, then
    // 1 / (1 - 1) = infinity for the empty last interval. times[3], past the count, still holds 1.
    BuildGradientKeyTable(Gradient(), table);
    ASSERT_EQ(3, table.count);
    EXPECT_EQ(0.0f, table.times[0]);
    EXPECT_EQ(1.0f, table.times[1]);
    EXPECT_EQ(1.0f, table.times[2]);
    EXPECT_EQ(1.0f, table.times[3]);
    EXPECT_EQ(1.0f, table.reciprocalIntervals[1]);
    EXPECT_EQ(std::numeric_limits<float>::infinity(), table.reciprocalIntervals[2]);
    EXPECT_EQ(ColorRGBA32(255, 255, 255, 255), table.colors[0]);
}
