/*
 * Checks the decode vector given for each texture mode in gamma and linear form, and how an
 * intensity is worked into it. The functions take all they need as arguments, so no fixture or
 * device is set up.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Graphics/TextureDecodeValues.h"

namespace
{
void ExpectVector(const Vector4f& expected, const Vector4f& actual, const char* label)
{
    EXPECT_FLOAT_EQ(expected.x, actual.x) << label;
    EXPECT_FLOAT_EQ(expected.y, actual.y) << label;
    EXPECT_FLOAT_EQ(expected.z, actual.z) << label;
    EXPECT_FLOAT_EQ(expected.w, actual.w) << label;
}
}

TEST(TextureDecodeValuesTest, ModesGiveTheirDecodeVectors)
{
    struct Case { int mode; bool linear; Vector4f expected; };
    // The linear factors are the gamma ones raised to 2.2: 5 becomes 34.493244 and 2 becomes
    // 4.5947938.
    const Case cases[] = {
        {5, false, {5, 1, 0, 1}},          {5, true, {34.493244f, 2.2f, 0, 1}}, {9, true, {34.493244f, 2.2f, 0, 1}},
        {7, false, {2, 1, 0, 0}},          {1, true, {4.5947938f, 1, 0, 0}},    {4, true, {2, 1, -1, 0}},
        {12, true, {1, 1, 0, 0}},          {-1, false, {1, 1, 0, 0}},           {6, true, {1, 1, 0, 0}},
    };
    for (const Case& c : cases)
        ExpectVector(c.expected, GetTextureDecodeValues(c.mode, c.linear), std::to_string(c.mode).c_str());
    // The constants are stored exactly, not recomputed.
    EXPECT_EQ(34.493244f, GetTextureDecodeValues(2, true).x);
    EXPECT_EQ(2.2f, GetTextureDecodeValues(2, true).y);
}

TEST(TextureDecodeValuesTest, IntensityScalesInTheActiveColourSpace)
{
    // The curved part of the sRGB to linear conversion, which applies to 0.5.
    const float linearHalf = std::pow((0.5f + 0.055f) / 1.055f, 2.4f);
    EXPECT_FLOAT_EQ(linearHalf, GetTextureDecodeValuesWithIntensity(0, false, 1, 0.5f).x);
    EXPECT_NEAR(0.214f, linearHalf, 0.001f);
    EXPECT_FLOAT_EQ(0.5f, GetTextureDecodeValuesWithIntensity(0, false, 0, 0.5f).x);
    // Only x takes the intensity, 5 * 2 = 10; the exponent in y stays as it was.
    ExpectVector({10, 1, 0, 1}, GetTextureDecodeValuesWithIntensity(2, false, 0, 2.0f), "rgbm gamma");
    ExpectVector({std::pow(2.0f, 2.2f) * 34.493244f, 2.2f, 0, 1}, GetTextureDecodeValuesWithIntensity(2, true, 0, 2.0f),
                 "rgbm linear");
    // 0.01 lies on the straight part of the sRGB curve, which divides by 12.92; the mode's factor
    // of 2 makes it 0.02.
    EXPECT_FLOAT_EQ(0.02f / 12.92f, GetTextureDecodeValuesWithIntensity(7, true, 1, 0.01f).x);
    ExpectVector({1, 1, 0, 0}, GetTextureDecodeValuesWithIntensity(8, true, 1, 3.0f), "plain");
}
