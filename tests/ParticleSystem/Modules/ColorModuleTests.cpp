// Colour over lifetime: the packed-colour arithmetic, gradient sampling at
// ages, the modes of the batch form and the single-particle form.

#include "Runtime/ParticleSystem/Modules/ColorModule.h"
#include "tests/ParticleSystem/ParticleTestSupport.h"

namespace color_module_tests
{

namespace
{
uint32_t Packed(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { return ColorRGBA32(r, g, b, a).GetUInt32(); }

// A two-key gradient from colour a at time ta to b at 1.
void TwoKeys(Gradient& g, const ColorRGBAf& a, float ta, const ColorRGBAf& b)
{
    Gradient::ColorKey colors[2] = {{a, ta}, {b, 1.0f}};
    Gradient::AlphaKey alphas[2] = {{1.0f, 0.0f}, {1.0f, 1.0f}};
    g.SetColorKeys(colors, 2);
    g.SetAlphaKeys(alphas, 2);
}

// Particles of the given ages with white stored colours.
ParticleArrays& Aged(ParticleSystem& s, std::initializer_list<float> ages)
{
    ParticleArrays& ps = s.GetParticles();
    ps.Reserve(32);
    ps.Resize((ages.size() + 3) & ~size_t(3));
    size_t i = 0;
    for (float a : ages)
    {
        ps.agePercent[i] = a;
        ps.randomSeed[i] = uint32_t(i * 7919u);
        ps.color[i] = 0xFFFFFFFFu;
        ++i;
    }
    return ps;
}
} // namespace

TEST(ParticleColor, ByteArithmetic)
{
    EXPECT_EQ(Packed(254, 1, 0, 255), LerpColorBytesBy(Packed(0, 255, 0, 255), Packed(255, 0, 0, 255), 255));
    EXPECT_EQ(Packed(1, 12, 255, 0), MultiplyColorBytes(Packed(12, 12, 255, 0), Packed(12, 255, 255, 255)));
    EXPECT_EQ(Packed(0, 12, 255, 0), MultiplyColorBytesSingle(Packed(12, 12, 255, 0), Packed(12, 255, 255, 255)));
}

TEST(ParticleColor, AGroupSamplesEachTimeAsAloneWhateverItsSpread)
{
    // Five keys; a group's lanes far apart, reversed, at both ends and
    // beyond them give what each time gives in a group of its own.
    Gradient g;
    g.Construct();
    Gradient::ColorKey keys[5] = {{ColorRGBAf(1, 0, 0, 1), 0.1f},
                                  {ColorRGBAf(0, 1, 0, 1), 0.3f},
                                  {ColorRGBAf(0, 0, 1, 1), 0.5f},
                                  {ColorRGBAf(1, 1, 0, 1), 0.7f},
                                  {ColorRGBAf(0, 1, 1, 1), 0.9f}};
    g.SetColorKeys(keys, 5);
    const simd::float4 groups[] = {simd::float4(0.95f, 0.05f, 0.6f, 0.31f), simd::float4(1.0f, 0.8f, 0.0f, 0.4f),
                                   simd::float4(-0.5f, 2.0f, 0.5f, 0.7f), simd::float4(0.2f, 0.2f, 0.2f, 0.2f)};
    for (int mode : {int(Gradient::kGradientModeBlend), int(Gradient::kGradientModeFixed)})
    {
        g.SetMode(mode);
        OptimizedGradient table;
        table.Build(g);
        for (const simd::float4& t : groups)
        {
            uint32_t together[4], alone[4];
            (mode == Gradient::kGradientModeFixed ? SampleGradientFixed4 : SampleGradientBlend4)(table, t, together);
            for (int lane = 0; lane < 4; ++lane)
            {
                (mode == Gradient::kGradientModeFixed ? SampleGradientFixed4 : SampleGradientBlend4)(table, simd::float4(t[lane]), alone);
                EXPECT_EQ(alone[0], together[lane]) << mode << " " << t[lane];
            }
        }
    }
}

TEST_F(ParticleTest, ColourOverLifetimeFollowsTheAge)
{
    ParticleSystem& s = MakeSystem();
    ColorModule& m = s.GetModules().color;
    // Red from 0.25 (so also at 0), blue at 1.
    TwoKeys(m.gradient.EnsureMaxGradient(), ColorRGBAf(1, 0, 0, 1), 0.25f, ColorRGBAf(0, 0, 1, 1));
    ParticleArrays& ps = Aged(s, {0.0f, 100.0f, 62.5f, 25.0f});
    uint32_t colors[4];
    for (int i = 0; i < 4; ++i)
        colors[i] = ps.color[i];
    m.Update(ps, colors, 4);
    EXPECT_EQ(Packed(255, 0, 0, 255), colors[0]);
    EXPECT_EQ(Packed(0, 0, 255, 255), colors[1]);
    EXPECT_EQ(Packed(128, 0, 127, 255), colors[2]);
    EXPECT_EQ(Packed(255, 0, 0, 255), colors[3]);
    // A fixed gradient steps to the key at or after the age.
    m.gradient.EnsureMaxGradient().SetMode(Gradient::kGradientModeFixed);
    for (int i = 0; i < 4; ++i)
        colors[i] = 0xFFFFFFFFu;
    m.Update(ps, colors, 4);
    EXPECT_EQ(Packed(0, 0, 255, 255), colors[2]);
    EXPECT_EQ(Packed(255, 0, 0, 255), colors[0]);
}

TEST_F(ParticleTest, ColourModesOfTheBatchAndSingleForms)
{
    ParticleSystem& s = MakeSystem();
    ColorModule& m = s.GetModules().color;
    ParticleArrays& ps = Aged(s, {10.0f, 50.0f, 90.0f, 0.0f});
    uint32_t colors[4] = {Packed(10, 20, 30, 40), Packed(200, 100, 50, 25), 0xFFFFFFFFu, 0};
    m.gradient.SetMode(kColorFixed);
    m.Update(ps, colors, 4);
    EXPECT_EQ(Packed(10, 20, 30, 40), colors[0]);
    m.gradient.maxColor = ColorRGBAf(0, 0, 0, 0);
    m.Update(ps, colors, 4);
    EXPECT_EQ(0u, colors[1]);
    // Two colours mixed by each particle's lifelong random value.
    m.gradient.SetMode(kColorRandomBetweenColors);
    m.gradient.minColor = ColorRGBAf(0, 0, 0, 1);
    m.gradient.maxColor = ColorRGBAf(1, 1, 1, 1);
    uint32_t a[4], b[4];
    for (int i = 0; i < 4; ++i)
        a[i] = b[i] = 0xFFFFFFFFu;
    m.Update(ps, a, 4);
    m.Update(ps, b, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(a[i], b[i]);
    EXPECT_NE(a[0], a[1]);
    // The constant modes' batch loops give what the per-lane form gives.
    for (const int mode : {int(kColorFixed), int(kColorRandomBetweenColors)})
    {
        m.gradient.SetMode(mode);
        m.gradient.minColor = ColorRGBAf(0.2f, 0.9f, 0.4f, 1);
        m.gradient.maxColor = ColorRGBAf(1, 0.5f, 0.1f, 0.8f);
        const uint32_t start = Packed(200, 100, 50, 250);
        uint32_t got[4] = {start, start, start, start};
        alignas(16) uint32_t lanes[4];
        m.Update(ps, got, 4);
        m.gradient.Evaluate4(simd::Load(&ps.agePercent[0]) * simd::float4(0.01f),
                             ParticleRandom::Value4(simd::Load(&ps.randomSeed[0]), ParticleRandomOffset::kColor), false, false, lanes);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(MultiplyColorBytes(start, lanes[i]), got[i]) << "mode " << mode << " lane " << i;
    }
    // The single form: a record without a start lifetime is at age 0.
    m.gradient.SetMode(kColorGradient);
    TwoKeys(m.gradient.EnsureMaxGradient(), ColorRGBAf(0, 1, 0, 1), 0.0f, ColorRGBAf(1, 0, 0, 1));
    ParticleRecord r = {};
    r.startLifetime = 0.0f;
    uint32_t c = 0xFFFFFFFFu;
    m.UpdateSingle(r, c);
    EXPECT_EQ(Packed(0, 255, 0, 255), c);
    r.startLifetime = 2.0f;
    r.remainingLifetime = 0.0f;
    c = 0xFFFFFFFFu;
    m.UpdateSingle(r, c);
    EXPECT_EQ(Packed(255, 0, 0, 255), c);
}

}  // namespace color_module_tests
