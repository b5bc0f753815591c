/*
 * Checks how RenderSettings turns its raw fields into usable values, an ambient probe and shader
 * globals. The tests write the fields directly, so nothing follows from a write until the matching
 * call runs: CheckConsistency limits the fields, UpdateAmbientProbe rebuilds the probe, and
 * ApplyFog and SetupAmbient push values to the device. The device tests read the results back by
 * property name and from the keywords of the global pass context. One test instead writes an older
 * stored layout and loads it into the current class.
 */
#include <cmath>

#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "tests/Lighting/LightingTestSupport.h"
#include "tests/Support/StoredForm.h"

TEST_F(LightingTest, RenderSettingsCheckConsistency)
{
    RenderSettings* s = MakeRenderSettings();
    struct Case
    {
        int resolution, expected;
    };
    // The result is a power of two from 16 to 2048. 96 and 192 lie halfway between two powers and
    // go to the upper one; 3000 is cut to 2048, and zero or negative sizes become 16.
    const Case cases[] = {{100, 128}, {96, 128}, {3000, 2048}, {5, 16}, {0, 16}, {-4, 16}, {128, 128}, {192, 256}};
    for (const Case& c : cases)
    {
        s->m_DefaultReflectionResolution = c.resolution;
        s->CheckConsistency();
        EXPECT_EQ(c.expected, s->m_DefaultReflectionResolution) << c.resolution;
    }
    // A linear fog range must not be empty, because the fog parameters divide by end minus start.
    // With both at 5 the end moves to 5.01 and the start stays.
    s->m_LinearFogStart = 5;
    s->m_LinearFogEnd = 5;
    s->m_ReflectionBounces = 0;
    s->m_FogDensity = 3;
    s->m_HaloStrength = -1;
    s->CheckConsistency();
    EXPECT_FLOAT_EQ(5.01f, s->m_LinearFogEnd);
    EXPECT_EQ(1, s->m_ReflectionBounces);
    EXPECT_EQ(1.0f, s->m_FogDensity);
    EXPECT_EQ(0.0f, s->m_HaloStrength);
    // Not finite: the defaults, not a clamped NaN.
    s->m_FogDensity = NAN;
    s->m_HaloStrength = NAN;
    // Infinity is treated like NaN: the speed returns to 3 instead of stopping at an upper limit.
    s->m_FlareFadeSpeed = INFINITY;
    s->CheckConsistency();
    EXPECT_EQ(0.01f, s->m_FogDensity);
    EXPECT_EQ(0.5f, s->m_HaloStrength);
    EXPECT_EQ(3.0f, s->m_FlareFadeSpeed);
    s->m_ReflectionBounces = 9;
    s->CheckConsistency();
    EXPECT_EQ(5, s->m_ReflectionBounces);
}

TEST_F(LightingTest, SkyboxAmbientWithoutAMaterialIsFlatSky)
{
    RenderSettings* s = MakeRenderSettings();
    s->m_AmbientMode = kAmbientSkybox;
    s->m_AmbientSkyColor = ColorRGBAf(0.5f, 0.25f, 1.0f, 1);
    s->m_AmbientGroundColor = ColorRGBAf(0, 0, 0, 1);
    s->UpdateAmbientProbe();
    s->UpdateIndirectSpecularColor();
    SphericalHarmonicsL2 expected;
    // AddAmbient accumulates, so the coefficients have to start from zero.
    expected.SetZero();
    // The sky colour is stored in gamma space and the probe in linear. Blue needs no conversion,
    // since 1 maps to 1.
    expected.AddAmbient(ColorRGBAf(LightGammaToLinear(0.5f), LightGammaToLinear(0.25f), 1.0f, 1));
    // Nine coefficients for each of three colour channels.
    for (int i = 0; i < 27; ++i)
        EXPECT_FLOAT_EQ(expected.sh[i], s->GetEffectiveAmbientProbe().sh[i]) << i;
    EXPECT_EQ(ColorRGBAf(0, 0, 0, 1), s->GetIndirectSpecularColor());

    // Trilight: the sky shines from above, the ground from below.
    s->m_AmbientMode = kAmbientTrilight;
    s->m_AmbientEquatorColor = ColorRGBAf(0.2f, 0.2f, 0.2f, 1);
    s->UpdateAmbientProbe();
    const SphericalHarmonicsL2& sh = s->GetEffectiveAmbientProbe();
    // The shaders take dot(SHA.xyz, normal) with coefficient 1 as y: an
    // upward normal reads more of the sky.
    EXPECT_GT(sh.GetCoefficient(2, 1), 0.0f);
}

namespace
{
// Writes the version 1 layout: one ambient colour where the current class has sky, equator and
// ground, and the shadow colour under its former name. The type string has to be that of the real
// class, as the data is read back into a RenderSettings.
struct OldRenderSettings
{
    ColorRGBAf ambient = ColorRGBAf(0.2f, 0.2f, 0.2f, 1);
    ColorRGBAf mixedShadow = ColorRGBAf(0.1f, 0.2f, 0.3f, 1);
    float intensity = 1.0f;
    static const char* GetTypeString() { return "RenderSettings"; }
    static bool MightContainPPtr() { return false; }
    template<class T>
    void Transfer(T& t)
    {
        // The version travels with the stored data and tells the reader that these are the old
        // fields.
        t.SetVersion(1);
        t.Transfer(ambient, "m_Ambient");
        t.Transfer(intensity, "m_AmbientIntensity");
        t.Transfer(mixedShadow, "m_MixedShadowColor");
    }
};
}

TEST_F(LightingTest, AVersionOneFileLoadsAsFlatAmbient)
{
    RenderSettings* s = MakeRenderSettings();
    OldRenderSettings old;
    TypeTree tree;
    dynamic_array<UInt8> bytes(kMemTempAlloc);
    WriteWithTypeTree(old, "RenderSettings", tree, bytes);
    // Stop on failure, or the checks below would only look at what the settings held before the
    // load.
    ASSERT_TRUE(ReadThroughTypeTree(tree, bytes, *s));
    EXPECT_EQ(kAmbientFlat, s->m_AmbientMode);
    EXPECT_EQ(ColorRGBAf(0.2f, 0.2f, 0.2f, 1), s->m_AmbientSkyColor);
    EXPECT_EQ(ColorRGBAf(0.2f, 0.2f, 0.2f, 1), s->m_AmbientEquatorColor);
    EXPECT_EQ(ColorRGBAf(0.2f, 0.2f, 0.2f, 1), s->m_AmbientGroundColor);
    EXPECT_EQ(ColorRGBAf(0.1f, 0.2f, 0.3f, 1), s->m_SubtractiveShadowColor);
}

TEST_F(LightingDeviceTest, FogValuesAndKeywords)
{
    RenderSettings* s = MakeRenderSettings();
    // A reference to the live set, so each later check sees the keywords as the last fog call left
    // them.
    ShaderKeywordSet& keywords = GetGlobalPassContext().keywords;
    s->SetUseFog(false);
    EXPECT_EQ(Vector4f(10000, 10000, 10000, 10000), DeviceVector("velmo_FogStart"));
    EXPECT_EQ(Vector4f(20000, 20000, 20000, 20000), DeviceVector("velmo_FogEnd"));
    EXPECT_EQ(Vector4f(0, 0, 0, 0), DeviceVector("velmo_FogDensity"));
    EXPECT_EQ(Vector4f(0, 0, 0, 0), DeviceVector("velmo_FogParams"));
    EXPECT_FALSE(keywords.IsEnabled(kKeywordFogLinear) || keywords.IsEnabled(kKeywordFogExp) ||
                 keywords.IsEnabled(kKeywordFogExp2));

    // Start and end are both 10, and CheckConsistency is not called here, so applying the fog must
    // itself avoid dividing by zero: z and w come out as 0.
    s->m_FogMode = kFogLinear;
    s->m_LinearFogStart = 10;
    s->m_LinearFogEnd = 10;
    s->m_FogDensity = 0.5f;
    s->SetUseFog(true);
    const Vector4f p = DeviceVector("velmo_FogParams");
    // x and y depend on the density alone and are filled in whatever the mode, here while the fog
    // is linear.
    EXPECT_FLOAT_EQ(0.5f * 1.2011224f, p.x);
    EXPECT_FLOAT_EQ(0.5f * 1.442695f, p.y);
    EXPECT_EQ(0.0f, p.z);
    EXPECT_EQ(0.0f, p.w);
    EXPECT_TRUE(keywords.IsEnabled(kKeywordFogLinear));
    s->m_LinearFogEnd = 30;
    s->ApplyFog();
    // The range is 30 - 10 = 20, so z is -0.05 and w is 1.5. Distance * z + w then gives 1 at the
    // start (10) and 0 at the end (30).
    EXPECT_FLOAT_EQ(-1.0f / 20.0f, DeviceVector("velmo_FogParams").z);
    EXPECT_FLOAT_EQ(30.0f / 20.0f, DeviceVector("velmo_FogParams").w);

    s->m_FogMode = kFogExp2;
    s->ApplyFog();
    // At most one fog keyword may stay on, so changing the mode has to switch off the previous
    // one.
    EXPECT_FALSE(keywords.IsEnabled(kKeywordFogLinear));
    EXPECT_TRUE(keywords.IsEnabled(kKeywordFogExp2));
    EXPECT_EQ(0.0f, DeviceVector("velmo_FogParams").z);
    // Distance 2 times density 0.5 is 1, squared still 1, so the amount is 1 - 1/e, about 0.632.
    EXPECT_NEAR(1.0f - std::exp(-1.0f), ComputeExp2FogAmount(2.0f, 0.5f), 1e-6f);
}

TEST_F(LightingDeviceTest, AmbientBuiltinsFollowTheColourSpace)
{
    RenderSettings* s = MakeRenderSettings();
    s->m_AmbientSkyColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1);
    SetColorSpace(0);
    s->SetupAmbient();
    EXPECT_EQ(Vector4f(0.5f, 0.5f, 0.5f, 1), DeviceVector("velmo_AmbientSky"));
    EXPECT_EQ(Vector4f(0.25f, 0.25f, 0.25f, 0.5f), DeviceVector("glstate_lightmodel_ambient"));
    SetColorSpace(1);
    // A change of colour space does not reach the device values by itself; they are pushed again
    // here. Only the colour channels are converted, alpha stays 1.
    s->SetupAmbient();
    const float lin = LightGammaToLinear(0.5f);
    EXPECT_FLOAT_EQ(lin, DeviceVector("velmo_AmbientSky").x);
    EXPECT_FLOAT_EQ(1.0f, DeviceVector("velmo_AmbientSky").w);
    EXPECT_FLOAT_EQ(lin * 0.5f, DeviceVector("glstate_lightmodel_ambient").x);
    EXPECT_FLOAT_EQ(LightGammaToLinear(0.42f), DeviceVector("velmo_ShadowColor").x);
}
