#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Math/Float4.h"
#include "Runtime/ParticleSystem/MinMaxCurve.h"
#include "Runtime/ParticleSystem/MinMaxGradient.h"
#include "Runtime/ParticleSystem/ParticleRandom.h"

using simd::float4;

TEST(ParticleRandom, FirstOutputsAndSeeding)
{
    ParticleRandom zero(0);
    EXPECT_EQ(0u, zero.x);
    EXPECT_EQ(1u, zero.y);
    EXPECT_EQ(1812433254u, zero.z);
    EXPECT_EQ(1900727103u, zero.w);
    struct Case { uint32_t seed; float value; } cases[] = {{0, 0.58413965f}, {1, 0.99968469f}, {12345, 0.58685070f}};
    for (const Case& c : cases)
    {
        ParticleRandom r(c.seed);
        const uint32_t first = r.Next();
        EXPECT_EQ(first, ParticleRandom::FirstOutput(c.seed));
        EXPECT_FLOAT_EQ(c.value, ParticleRandom::ToFloat(first)) << c.seed;
    }
    EXPECT_EQ(1900725526u, ParticleRandom::FirstOutput(0));
    // The fraction reaches 1.0 at the largest output.
    EXPECT_EQ(1.0f, ParticleRandom::ToFloat(0x7FFFFFu));
    // The four-lane forms agree with the scalar ones.
    const float4 lanes = ParticleRandom::Value4(simd::int4(0, 1, 12345, 77), 0);
    EXPECT_EQ(ParticleRandom::Value(12345, 0), lanes[2]);
    simd::XorShift128x4 four;
    four.Seed(5);
    ParticleRandom lane1(5 + 367);
    EXPECT_EQ(int32_t(lane1.Next()), four.Next()[1]);
}

TEST(Float4, EstimatesAndConversionsAreDeterministic)
{
    const float4 x(0.25f, 2.0f, 1000.0f, 3.0e-5f);
    const float4 r = simd::Reciprocal(x), s = simd::ReciprocalSqrt(x);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(1.0f / x[i], r[i], 1e-6f * std::fabs(1.0f / x[i]));
        EXPECT_NEAR(1.0f / std::sqrt(x[i]), s[i], 1e-6f / std::sqrt(x[i]));
    }
    EXPECT_TRUE(std::isinf(simd::ReciprocalSqrt(float4(0.0f))[0]));
    const simd::int4 sat = simd::SaturateToInt(float4(3e9f, -3e9f, NAN, -2.5f));
    EXPECT_EQ(2147483520, sat[0]);
    EXPECT_EQ(-2147483647 - 1, sat[1]);
    EXPECT_EQ(0, sat[2]);
    EXPECT_EQ(-2, sat[3]);
    const float4 f = simd::Floor(float4(-2.5f, 2.5f, -3.0f, 1e20f));
    EXPECT_EQ(-3.0f, f[0]);
    EXPECT_EQ(2.0f, f[1]);
    EXPECT_EQ(-3.0f, f[2]);
    EXPECT_EQ(1e20f, f[3]);
    EXPECT_EQ(4294967295.0f, simd::ToFloatUnsigned(simd::int4(-1))[0]);
}

TEST(Float4, TransposeSwapsRowsAndColumnsBitForBit)
{
    // Packed colours are carried in float lanes: every word must keep its
    // bits, NaN patterns and negative zero among them.
    const int32_t words[4][4] = {{1, 2, 3, 4}, {0x7FC00001, 6, 7, 8}, {9, int32_t(0x80000000u), 11, 12}, {13, 14, 15, -1}};
    float4 rows[4];
    for (int r = 0; r < 4; ++r)
        rows[r] = simd::AsFloat(simd::int4(words[r][0], words[r][1], words[r][2], words[r][3]));
    simd::Transpose(rows[0], rows[1], rows[2], rows[3]);
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(words[k][r], simd::AsInt(rows[r])[k]) << r << " " << k;
}

TEST(MinMaxCurve, ResetBuildsRampsAndFastForms)
{
    MinMaxCurve curve;
    curve.Reset(kCurveScaledCurve, 5.0f);
    EXPECT_TRUE(curve.IsOptimized());
    EXPECT_FLOAT_EQ(2.5f, curve.Evaluate(0.5f, 0.0f));
    EXPECT_FLOAT_EQ(5.0f, curve.Evaluate4(float4(1.0f), float4(0.0f))[0]);
    // Reset to 0 makes existing blocks flat at 0.
    curve.Reset(kCurveFixedValue, 0.0f);
    EXPECT_EQ(0.0f, curve.GetMaxCurve()->GetKey(0).value);
    EXPECT_EQ(2, curve.GetMaxCurve()->GetKeyCount());
    // Four keys, or two starting at 0.2, have no fast form.
    AnimationCurve::Keyframe four[4] = {{0, 0}, {0.3f, 1}, {0.6f, 0}, {1, 1}};
    curve.Reset(kCurveScaledCurve, 1.0f);
    curve.EnsureMaxCurve().Assign(four, four + 4);
    curve.UpdateOptimized();
    EXPECT_FALSE(curve.IsOptimized());
    EXPECT_NEAR(1.0f, curve.Evaluate(0.3f, 0.0f), 1e-5f);
    AnimationCurve::Keyframe late[2] = {{0.2f, 0}, {1, 1}};
    curve.EnsureMaxCurve().Assign(late, late + 2);
    curve.UpdateOptimized();
    EXPECT_FALSE(curve.IsOptimized());
    AnimationCurve::Keyframe three[3] = {{0, 0}, {0.3f, 1}, {1, 0}};
    curve.EnsureMaxCurve().Assign(three, three + 3);
    curve.UpdateOptimized();
    ASSERT_TRUE(curve.IsOptimized());
    EXPECT_FLOAT_EQ(0.3f, curve.GetMaxFast()->split);
    EXPECT_NEAR(1.0f, curve.Evaluate(0.3f, 0.0f), 1e-5f);
}

TEST(MinMaxCurve, RandomModesAndRanges)
{
    MinMaxCurve curve;
    curve.Reset(kCurveRandomBetweenCurves, 2.0f);
    curve.minScalar = 100.0f; // the min curve is scaled by scalar, never minScalar
    EXPECT_FLOAT_EQ(1.0f, curve.Evaluate(0.5f, 0.5f));
    curve.Reset(kCurveRandomBetweenValues, 3.0f);
    curve.minScalar = 1.0f;
    EXPECT_FLOAT_EQ(2.0f, curve.Evaluate(0.0f, 0.5f));
    struct Case { int mode; float value; CurveRange integral; CurveRange twice; } cases[] = {
        {kCurveFixedValue, -2.0f, {-2, 0}, {-1, 0}},
        {kCurveFixedValue, 3.0f, {0, 3}, {0, 1.5f}},
    };
    for (const Case& c : cases)
    {
        curve.Reset(c.mode, c.value);
        EXPECT_FLOAT_EQ(c.integral.min, curve.IntegralRange().min);
        EXPECT_FLOAT_EQ(c.integral.max, curve.IntegralRange().max);
        EXPECT_FLOAT_EQ(c.twice.min, curve.DoubleIntegralRange().min);
        EXPECT_FLOAT_EQ(c.twice.max, curve.DoubleIntegralRange().max);
    }
    // A ramp 0 to 1 integrates to 0.5 and double-integrates to 1/6.
    curve.Reset(kCurveScaledCurve, 1.0f);
    EXPECT_NEAR(0.5f, curve.IntegralRange().max, 1e-5f);
    EXPECT_NEAR(1.0f / 6.0f, curve.DoubleIntegralRange().max, 1e-4f);
    // An empty curve: the fast form is 0, the segmented form the multiplier.
    AnimationCurve empty;
    FastCurvePolynomial fast;
    ASSERT_TRUE(fast.Build(empty, 4.0f));
    EXPECT_EQ(0.0f, fast.Evaluate(0.5f));
    SegmentedCurvePolynomial segmented;
    segmented.Build(empty, 4.0f);
    EXPECT_EQ(4.0f, segmented.coeff[0][3]);
    EXPECT_EQ(1, segmented.segmentCount);
}

// The segmented form's last segment runs on to 1.01, and the range of its
// integral reaches that far: a bound is never short of a particle that
// lives a little past its nominal end.
TEST(MinMaxCurve, TheSegmentedIntegralRangeReachesTheLastEndTime)
{
    MinMaxCurve curve;
    curve.Reset(kCurveScaledCurve, 2.0f);
    AnimationCurve::Keyframe flat[5] = {{0, 1}, {0.25f, 1}, {0.5f, 1}, {0.75f, 1}, {1, 1}};
    curve.EnsureMaxCurve().Assign(flat, flat + 5);
    curve.UpdateOptimized();
    ASSERT_FALSE(curve.IsOptimized());
    EXPECT_NEAR(2.02f, curve.IntegralRange().max, 1e-5f);
    EXPECT_EQ(0.0f, curve.IntegralRange().min);
    // The double integral keeps to its twenty samples up to 1.
    EXPECT_NEAR(1.0f, curve.DoubleIntegralRange().max, 1e-5f);
}

TEST(MinMaxCurve, SolveCubicRootsAndTheZeroGCase)
{
    float roots[3];
    // (x - 1)(x - 2)(x - 3)
    ASSERT_EQ(3, SolveCubic(1, -6, 11, -6, roots));
    EXPECT_NEAR(3.0f, roots[0], 1e-4f);
    // x^3 + 1 = 0: g = 0 and q > 0; the root is -f - cbrt(2q) = -1.
    ASSERT_GE(SolveCubic(1, 0, 0, 1, roots), 1);
    EXPECT_NEAR(-1.0f, roots[0], 1e-5f);
    EXPECT_TRUE(std::isfinite(roots[0]));
    // Quadratic: 2 roots of x^2 - 1.
    ASSERT_EQ(2, SolveCubic(0, 1, 0, -1, roots));
    EXPECT_NEAR(1.0f, roots[0], 1e-6f);
}

// Damaged data or a script can leave a channel that is not a number: it
// packs as 0 rather than as whatever the conversion happens to give.
TEST(MinMaxGradient, ChannelsThatAreNotNumbersPackAsZero)
{
    MinMaxGradient g;
    g.Reset(kColorFixed);
    g.maxColor = ColorRGBAf(std::nanf(""), 1.0f, 0.0f, 1.0f);
    EXPECT_EQ(ColorRGBA32(0, 255, 0, 255).GetUInt32(), g.Evaluate(0.5f, 0.5f));
    g.SetMode(kColorRandomBetweenColors);
    g.minColor = ColorRGBAf(1.0f, std::nanf(""), 0.0f, 1.0f);
    uint32_t out[4];
    g.Evaluate4(float4(0.0f), float4(0.0f), out);
    EXPECT_EQ(ColorRGBA32(255, 0, 0, 255).GetUInt32(), out[0]);
}
