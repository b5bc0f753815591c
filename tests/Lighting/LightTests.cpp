/*
 * Checks how lights turn their settings into falloff, activity, bake state and vertex-lit values,
 * how out-of-range or older stored settings are repaired on the way in, and how halos, flares and
 * animation follow a light. Bare light data built by Data serves the checks on free functions,
 * while the TEST_F cases run inside LightingTest, whose MakeLight gives a real component on a game
 * object. Older stored forms are imitated by structs that write a chosen version through a type
 * tree, which a live Light then reads. Tests that install hooks or graphics settings change global
 * state and restore it at their end.
 */
#include <cmath>

#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/LightKeywords.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/SceneManager/EngineServices.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Serialize/TypeTree.h"
#include "tests/Lighting/LightingTestSupport.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/StoredForm.h"

namespace
{
// Lives on the stack without a game object, transform or light manager, so a test can hand it
// straight to the functions that take SharedLightData.
struct Data : SharedLightData
{
    // Sets three raw fields only. Values computed from them, such as m_AreaRange and
    // m_SpotCotangent, must be requested with UpdateDerivedValues() after the last change.
    Data(int type, float intensity, ColorRGBAf color = ColorRGBAf(1, 1, 1, 1)) : SharedLightData(kMemDefault)
    {
        m_Type = type;
        m_Intensity = intensity;
        m_Color = color;
    }
};
}

// The argument is squared distance divided by squared range, so 0.64 means 80% of the range. Up to
// there the curve is 1 / (1 + 25 * a), which gives 1 / 17 at 0.64. Beyond it a linear factor (1 -
// a) / 0.36 pulls the value down to 0 at the range; at 0.82 that factor is 0.18 / 0.36 = 0.5.
TEST(LightFalloff, FadesToZeroAtTheRange)
{
    EXPECT_FLOAT_EQ(1.0f / 17.0f, LightFalloff(0.64f));
    EXPECT_FLOAT_EQ(1.0f, LightFalloff(0.0f));
    EXPECT_NEAR(0.0f, LightFalloff(1.0f), 1e-7f);
    EXPECT_EQ(0.0f, LightFalloff(1.5f));
    // Halfway through the fade: a * 0.5.
    EXPECT_NEAR(0.5f / (1.0f + 25.0f * 0.82f), LightFalloff(0.82f), 1e-6f);

    // The table runs from far to near: its first entries are 0 and its last is 1. Entry 8 samples
    // a quarter of the range, so a = 0.0625 and the value is 1 / 2.5625, about 0.39.
    VelmoInputLightFalloffTable* table = CreateGIFalloffTable();
    const float* t = table->GetData();
    EXPECT_EQ(0.0f, t[0]);
    EXPECT_EQ(0.0f, t[1]);
    EXPECT_FLOAT_EQ(LightFalloff(0.68138516f * 0.68138516f), t[2]);
    EXPECT_FLOAT_EQ(LightFalloff(0.25f * 0.25f), t[8]);
    EXPECT_EQ(1.0f, t[15]);
    // The creating call leaves a reference with the caller, and t points into the table, so the
    // release has to follow the last read.
    table->Release();
}

TEST(SharedLightData, ActiveForRenderingNeedsExtentIntensityLayerAndRealtime)
{
    struct Case
    {
        int type;
        float range, angle, intensity;
        uint32_t lightMask, askedMask;
        bool baked;
        bool active;
    };
    // Each row after the first spoils one condition of a working light. A range, angle or
    // intensity of 0.0009 already counts as nothing, but a directional light ignores range and
    // angle and stays active with both at 0. Masks 0x2 and 0x4 share no bit, so that light is
    // outside the asked layers. An area light stays inactive even with good values.
    const Case cases[] = {
        {kLightSpot, 10, 30, 1, ~0u, ~0u, false, true},
        {kLightSpot, 0.0009f, 30, 1, ~0u, ~0u, false, false},
        {kLightSpot, 10, 0.0009f, 1, ~0u, ~0u, false, false},
        {kLightPoint, 1e-9f, 30, 1, ~0u, ~0u, false, false},
        {kLightDirectional, 0, 0, 1, ~0u, ~0u, false, true},
        {kLightPoint, 10, 30, 0.0009f, ~0u, ~0u, false, false},
        {kLightPoint, 10, 30, 1, 0x2u, 0x4u, false, false},
        {kLightPoint, 10, 30, 1, ~0u, ~0u, true, false},
        {kLightArea, 10, 30, 1, ~0u, ~0u, false, false},
    };
    for (const Case& c : cases)
    {
        Data d(c.type, c.intensity);
        d.m_Range = c.range;
        d.m_SpotAngle = c.angle;
        d.m_CullingMask = c.lightMask;
        // Both fields are needed: the stored bake type has an effect only while isBaked is true,
        // so setting the type alone would leave the light realtime and active.
        if (c.baked)
            d.m_BakingOutput.isBaked = true, d.m_BakingOutput.lightmapBakeMode.lightmapBakeType = kLightmapBakeBaked;
        EXPECT_EQ(c.active, IsLightActiveForRendering(d, c.askedMask)) << c.type << " " << c.range << " " << c.angle;
    }
}

// The state is 0 for a light that is fully realtime at run time, 2 for a fully baked one and 1 for
// a mixed light whose mixed mode is 1. A mixed light with mode 2 reports 0, so the bake type alone
// doesn't decide the result.
TEST(SharedLightData, BakeStates)
{
    Data d(kLightPoint, 1);
    EXPECT_EQ(0, GetLightBakeState(d));
    d.m_BakingOutput.isBaked = true;
    d.m_BakingOutput.lightmapBakeMode = {kLightmapBakeMixed, 1};
    EXPECT_EQ(1, GetLightBakeState(d));
    d.m_BakingOutput.lightmapBakeMode = {kLightmapBakeMixed, 2};
    EXPECT_EQ(0, GetLightBakeState(d));
    d.m_BakingOutput.lightmapBakeMode = {kLightmapBakeBaked, 2};
    EXPECT_EQ(2, GetLightBakeState(d));

    // The effective bake mode: the stored type only when baked, realtime
    // otherwise, always baked for area lights; the mixed mode as stored.
    d.m_BakingOutput.lightmapBakeMode = {kLightmapBakeMixed, 1};
    EXPECT_EQ(kLightmapBakeMixed, GetLightmapBakeMode(d).lightmapBakeType);
    d.m_BakingOutput.isBaked = false;
    EXPECT_EQ(kLightmapBakeRealtime, GetLightmapBakeMode(d).lightmapBakeType);
    EXPECT_EQ(1, GetLightmapBakeMode(d).mixedLightingMode);
    // This light never had isBaked set, yet it must report baked: for area lights the type
    // overrides the stored flag and mode.
    Data area(kLightArea, 1);
    EXPECT_EQ(kLightmapBakeBaked, GetLightmapBakeMode(area).lightmapBakeType);
    EXPECT_EQ(2, GetLightBakeState(area));
}

// The result is an index into the array passed in, or -1 when no light qualifies. Equal scores
// keep the earlier light, so the order of the array matters.
TEST(SharedLightData, MainLightPrefersBrightAndShadowedAndSkipsNotImportant)
{
    Data a(kLightDirectional, 1);
    Data b(kLightDirectional, 1);
    const SharedLightData* equal[] = {&a, &b};
    EXPECT_EQ(0, FindMainLightIndex(equal, 2));

    b.m_RenderMode = kLightRenderNotImportant;
    const SharedLightData* onlyNotImportant[] = {&b};
    EXPECT_EQ(-1, FindMainLightIndex(onlyNotImportant, 1));

    // A shadowed light outranks one of less than 16 times its brightness.
    Data dim(kLightDirectional, 1);
    dim.m_Shadows.m_Type = 1;
    // With equal colours the dim shadowed light counts as 16 against 15 here, so index 1 wins.
    // Raising the unshadowed light to 17 tips the choice back to index 0.
    Data bright(kLightDirectional, 15);
    const SharedLightData* pair[] = {&bright, &dim};
    EXPECT_EQ(1, FindMainLightIndex(pair, 2));
    bright.m_Intensity = 17;
    EXPECT_EQ(0, FindMainLightIndex(pair, 2));

    // Score 0 can still be chosen.
    Data black(kLightDirectional, 1, ColorRGBAf(0, 0, 0, 1));
    const SharedLightData* one[] = {&black};
    EXPECT_EQ(0, FindMainLightIndex(one, 1));
}

TEST(SharedLightData, DerivedValuesAndAreaRangeOfADimLight)
{
    // An intensity this low would put a negative number under the square root of the range
    // formula, which is why the result has to be held at 0.
    Data d(kLightArea, 0.001f);
    d.m_AreaSize = Vector2f(2, 4);
    d.UpdateDerivedValues();
    // Below the reach threshold the range is 0, never NaN.
    EXPECT_EQ(0.0f, d.m_AreaRange);
    // Writing the field doesn't refresh m_AreaRange by itself, so the update is called again. The
    // expected range is sqrt(199) * 2, about 28.2.
    d.m_Intensity = 1.0f;
    d.UpdateDerivedValues();
    EXPECT_NEAR(std::sqrt(199.0f) * 2.0f, d.m_AreaRange, 1e-4f);

    Data s(kLightSpot, 1);
    s.m_SpotAngle = 60;
    s.UpdateDerivedValues();
    // The cone is halved before the trigonometry: 60 degrees gives a half angle of 30, or
    // 0.5235988 radians, hence a cotangent near 1.732 and an inverse cosine near 1.155.
    EXPECT_NEAR(1.0f / std::tan(0.5235988f), s.m_SpotCotangent, 1e-5f);
    EXPECT_NEAR(1.0f / std::cos(0.5235988f), s.m_SpotInvCos, 1e-5f);
    EXPECT_EQ(0.0f, s.m_VertexLightData.slots[15]);
    EXPECT_FLOAT_EQ(60.0f, s.m_VertexLightData.slots[14]);
    // The falloff factor 25 divided by the squared range: a range of 10 gives 25 / 100 = 0.25, so
    // multiplying by a squared distance yields the 25 * a term of the falloff curve.
    EXPECT_FLOAT_EQ(25.0f / 100.0f, s.m_VertexLightData.slots[13]);
}

TEST_F(LightingTest, GammaVertexColourOfABrightFinalColour)
{
    SetColorSpace(0);
    Data d(kLightPoint, 1);
    // The final colour is written by hand, and BuildVertexLightData is called directly, because
    // UpdateDerivedValues could compute the colour anew from m_Color and m_Intensity. The three
    // channels pick three cases: above 1, between 0 and 1, and exactly 0.
    d.m_FinalColor = ColorRGBAf(2.0f, 0.5f, 0.0f, 1.0f);
    VertexLightData v;
    d.BuildVertexLightData(v);
    // The player settings are not loaded: gamma colour space.
    EXPECT_FLOAT_EQ(std::pow(2.0f, 0.45454547f), v.slots[8]);
    // Values below 1 follow the sRGB curve, so 0.5 becomes about 0.735, while the 2.0 above uses a
    // plain power and becomes about 1.37. Neither is cut off at 1.
    EXPECT_FLOAT_EQ(1.055f * std::pow(0.5f, 0.4166667f) - 0.055f, v.slots[9]);
    EXPECT_EQ(0.0f, v.slots[10]);
    EXPECT_EQ(1.0f, v.slots[11]);
    EXPECT_EQ(2.0f, v.slots[15]);
}

TEST_F(LightingTest, NewLightHasTheDefaults)
{
    Light* light = MakeLight(kLightPoint);
    light->Reset();
    const SharedLightData& d = light->GetLightData();
    EXPECT_EQ(kLightPoint, d.m_Type);
    EXPECT_EQ(10.0f, d.m_Range);
    EXPECT_EQ(30.0f, d.m_SpotAngle);
    EXPECT_EQ(0xFFFFFFFFu, d.m_CullingMask);
    EXPECT_EQ(4, d.m_Lightmapping);
    EXPECT_EQ(6570.0f, d.m_ColorTemperature);
    EXPECT_EQ(0.05f, d.m_Shadows.m_Bias);
    EXPECT_EQ(-1, d.m_BakingOutput.probeOcclusionLightIndex);
    EXPECT_EQ(4, d.m_BakingOutput.lightmapBakeMode.lightmapBakeType);
    // Even a point light carries an area range, since it is derived whatever the type is. The
    // number equals sqrt(199) / 2.
    EXPECT_FLOAT_EQ(7.053368f, d.m_AreaRange);
    EXPECT_EQ(1, GetLightManager().GetLightCount());
}

// Light data is shared by reference count and copied on write: whoever holds a reference keeps an
// unchanging snapshot while the light moves on to its own block.
TEST_F(LightingTest, AHolderKeepsTheValuesItTook)
{
    Light* light = MakeLight(kLightPoint);
    light->SetColor(ColorRGBAf(1, 0, 0, 1));
    const SharedLightData& taken = light->GetLightData();
    // This reference is what makes the block shared. With it in place the next SetColor has to
    // give the light a new block instead of writing into this one.
    taken.AddRef();
    light->SetColor(ColorRGBAf(0, 1, 0, 1));
    EXPECT_EQ(ColorRGBAf(1, 0, 0, 1), taken.m_Color);
    EXPECT_EQ(ColorRGBAf(0, 1, 0, 1), light->GetLightData().m_Color);
    EXPECT_NE(&taken, &light->GetLightData());
    // The light dropped its reference when it switched blocks, so the test's own is the last one,
    // and the Release below gives it up. Reading taken after that would touch freed memory.
    EXPECT_EQ(1, taken.GetRefCount());
    taken.Release();
}

TEST_F(LightingTest, CheckConsistencyClampsTheSettings)
{
    Light* light = MakeLight(kLightPoint);
    SharedLightData& d = light->GetWritableLightData();
    // Type 7 is clamped to 3, and under that type lightmapping 4 becomes 2. The type has to be
    // settled first, because the spot rows below turn the values 3 and 0 into 4 instead.
    d.m_Type = 7;
    d.m_Lightmapping = 4;
    light->CheckConsistency();
    EXPECT_EQ(3, light->GetLightData().m_Type);
    EXPECT_EQ(2, light->GetLightData().m_Lightmapping);

    struct Case
    {
        float angle, range, nearPlane;
        int lightmapping;
        float angleOut, nearOut;
        int lightmappingOut;
    };
    // The near plane has a floor of 1% of the range, itself capped at 0.1: range 5 gives 0.05,
    // while range 50 would give 0.5 and so stops at 0.1. Its ceiling is 10, which cuts 20 down.
    // Spot angles are held between 1 and 179.
    const Case cases[] = {
        {0.5f, 5, 0.01f, 3, 1, 0.05f, 4},
        {200, 50, 0.01f, 1, 179, 0.1f, 1},
        {30, 50, 20, 2, 30, 10, 2},
        {30, -5, 0.3f, 0, 30, 0.3f, 4},
    };
    for (const Case& c : cases)
    {
        // Fetched again on each pass, since a write may move the light to another block and leave
        // an older reference pointing at the wrong one.
        SharedLightData& w = light->GetWritableLightData();
        w.m_Type = kLightSpot;
        w.m_SpotAngle = c.angle;
        w.m_Range = c.range;
        w.m_Shadows.m_NearPlane = c.nearPlane;
        w.m_Lightmapping = c.lightmapping;
        w.m_Shadows.m_Strength = 2;
        w.m_Shadows.m_NormalBias = -1;
        light->CheckConsistency();
        const SharedLightData& r = light->GetLightData();
        EXPECT_FLOAT_EQ(c.angleOut, r.m_SpotAngle) << c.angle;
        EXPECT_FLOAT_EQ(c.nearOut, r.m_Shadows.m_NearPlane) << c.nearPlane;
        EXPECT_EQ(c.lightmappingOut, r.m_Lightmapping);
        EXPECT_GE(r.m_Range, 0.0f);
        EXPECT_EQ(1.0f, r.m_Shadows.m_Strength);
        EXPECT_EQ(0.0f, r.m_Shadows.m_NormalBias);
    }

    // Colours and temperatures that are not finite take their defaults, so
    // the halo and flare colours stay numbers.
    SharedLightData& w = light->GetWritableLightData();
    // Repair works per channel: red and green return to 1 while the finite blue keeps its 0.5.
    w.m_Color = ColorRGBAf(NAN, INFINITY, 0.5f, NAN);
    w.m_ColorTemperature = NAN;
    light->CheckConsistency();
    const SharedLightData& r = light->GetLightData();
    EXPECT_EQ(1.0f, r.m_Color.r);
    EXPECT_EQ(1.0f, r.m_Color.g);
    EXPECT_EQ(0.5f, r.m_Color.b);
    EXPECT_EQ(6570.0f, r.m_ColorTemperature);
}

// A spot light takes a square 2D texture and a point light takes a cubemap. Anything else leaves
// the cookie null, and m_HasCookie follows an accepted one.
TEST_F(LightingTest, CookiesOfTheWrongKindAreDropped)
{
    Texture2D* wide = NewTestObject<Texture2D>();
    ASSERT_TRUE(wide->InitTexture(256, 128, kTexFormatRGBA32, 0, 1, -1, 0));
    Cubemap* cube = NewTestObject<Cubemap>();
    ASSERT_TRUE(cube->InitTexture(16, 16, kTexFormatRGBA32, 0, 6, -1, 0));

    Light* spot = MakeLight(kLightSpot);
    LogCapture::Clear();
    spot->SetCookie(wide);
    EXPECT_EQ(nullptr, spot->GetCookie());
    EXPECT_EQ(1, LogCapture::Count("Spotlight cookies must be square (width and height must be equal)"));

    Light* point = MakeLight(kLightPoint);
    LogCapture::Clear();
    point->SetCookie(wide);
    EXPECT_EQ(nullptr, point->GetCookie());
    point->SetCookie(cube);
    EXPECT_EQ(cube, point->GetCookie());
    EXPECT_TRUE(point->GetLightData().m_HasCookie);
    spot->SetCookie(cube);
    EXPECT_EQ(nullptr, spot->GetCookie());
    // The log was cleared before the point light's turn, so this covers both the wide texture on
    // the point light and the cubemap on the spot light: a wrong texture kind is dropped without
    // the message about squareness.
    EXPECT_EQ(0, LogCapture::Count("Spotlight cookies"));
}

namespace
{
// Stands in for the nested baking block with a version of its own, so a test can store the block
// in its older mask form inside a newer light.
struct Baking
{
    int version;
    int32_t mask;
    static const char* GetTypeString() { return "LightBakingOutput"; }
    static bool MightContainPPtr() { return false; }
    template<class T>
    void Transfer(T& t)
    {
        t.SetVersion(version);
        t.Transfer(mask, "lightmapBakeMask");
    }
};

// Light data as older versions stored it.
struct OldLight
{
    // The version both goes into the stored data and selects the fields written, so a layout and
    // its number can't drift apart. Values whose field is left out, like cookieSize at version 2,
    // never reach the reader.
    int version = 2;
    int32_t type = kLightSpot;
    ColorRGBAf color = ColorRGBAf(1, 1, 1, 1);
    float intensity = 1.0f, range = 10.0f, spotAngle = 40.0f, cookieSize = 3.0f;
    bool actuallyLightmapped = false;
    int bakingVersion = 2;
    int32_t bakeMask = 0;
    float temperature = 5000.0f;

    static const char* GetTypeString() { return "Light"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(type, "m_Type");
        transfer.Transfer(color, "m_Color");
        transfer.Transfer(intensity, "m_Intensity");
        transfer.Transfer(range, "m_Range");
        transfer.Transfer(spotAngle, "m_SpotAngle");
        if (version > 2)
            transfer.Transfer(cookieSize, "m_CookieSize");
        // Up to version 6 the bake result is a single flag; from 7 on the nested block takes its
        // place. Writing both would describe a layout the upgrade isn't meant to meet.
        if (version <= 6)
            transfer.Transfer(actuallyLightmapped, "m_ActuallyLightmapped");
        else
        {
            Baking baking{bakingVersion, bakeMask};
            transfer.Transfer(baking, "m_BakingOutput");
        }
        transfer.Transfer(temperature, "m_ColorTemperature");
    }
};

// Writes the old struct along with a type tree describing its layout, then lets the light read
// those bytes through that tree, which is how fields are matched and versions recognised. A failed
// assertion here leaves this helper only, and the calling test goes on.
void LoadOld(Light& light, OldLight old)
{
    TypeTree tree;
    dynamic_array<UInt8> bytes(kMemTempAlloc);
    WriteWithTypeTree(old, "Light", tree, bytes);
    ASSERT_TRUE(ReadThroughTypeTree(tree, bytes, light));
}
}

TEST_F(LightingTest, OlderStoredFormsAreUpgraded)
{
    Light* light = MakeLight(kLightSpot);
    OldLight v2;
    LoadOld(*light, v2);
    // Version 2 writes no cookie size, so it is made from the spot angle: 2 * 40 = 80.
    EXPECT_EQ(80.0f, light->GetLightData().m_CookieSize);
    // Versions up to 5 stored half the intensity (gamma space here).
    EXPECT_EQ(2.0f, light->GetLightData().m_Intensity);
    // The stored 5000 is replaced by the default at this version, whereas the version 8 loads
    // below keep it.
    EXPECT_EQ(6570.0f, light->GetLightData().m_ColorTemperature);

    OldLight v6;
    v6.version = 6;
    v6.actuallyLightmapped = true;
    LoadOld(*light, v6);
    const LightBakingOutput& b = light->GetLightData().m_BakingOutput;
    EXPECT_EQ(kLightmapBakeBaked, b.lightmapBakeMode.lightmapBakeType);
    EXPECT_TRUE(b.isBaked);
    EXPECT_EQ(-1, b.probeOcclusionLightIndex);
    EXPECT_EQ(-1, b.occlusionMaskChannel);
    EXPECT_EQ(3.0f, light->GetLightData().m_CookieSize);

    struct MaskCase
    {
        int32_t mask;
        int bakeType, mixedMode;
        bool baked;
    };
    // Columns are mask, bake type, mixed mode and baked flag. Any nonzero mask marks the light as
    // baked. Mask 1 alone gives type 4, but together with 0x20000 it gives type 1 with mixed mode
    // 0.
    const MaskCase masks[] = {{0x20001, 1, 0, true}, {1, 4, 2, true}, {2, 2, 2, true},
                              {4, 1, 1, true},       {8, 1, 2, true}, {0, 4, 2, false}};
    for (const MaskCase& m : masks)
    {
        // A new light for each row keeps results of the previous load from passing as results of
        // this one.
        light = MakeLight(kLightSpot);
        OldLight v8;
        v8.version = 8;
        v8.bakingVersion = 1;
        v8.bakeMask = m.mask;
        LoadOld(*light, v8);
        const LightBakingOutput& o = light->GetLightData().m_BakingOutput;
        EXPECT_EQ(m.bakeType, o.lightmapBakeMode.lightmapBakeType) << m.mask;
        EXPECT_EQ(m.mixedMode, o.lightmapBakeMode.mixedLightingMode) << m.mask;
        EXPECT_EQ(m.baked, o.isBaked) << m.mask;
        EXPECT_EQ(5000.0f, light->GetLightData().m_ColorTemperature);
    }
}

namespace
{
int s_NextHalo = 0;
int s_LiveHalos = 0;
int s_FlareHidden = 0;
// Counts up before returning, so no handle is ever 0, the value a light reports when it has no
// halo. The counter isn't reset between tests, which keeps handles distinct.
int AddHalo() { ++s_LiveHalos; return ++s_NextHalo; }
void RemoveHalo(int) { --s_LiveHalos; }
bool FlareExists(int32_t id) { return id == 77; }
// Any handle other than -1 will do, as -1 is what the light reports without a flare.
int AddFlare() { return 3; }
void UpdateFlare(int, const LightHaloFlareHooks::FlareEntry&) {}
void HideFlare(int) { ++s_FlareHidden; }
}

TEST_F(LightingTest, HaloAndFlareEntriesFollowTheLight)
{
    LightHaloFlareHooks hooks = GetLightHaloFlareHooks();
    // The hooks are global, so the previous set is kept and put back on the last line; otherwise
    // later tests would call these counting stubs.
    const LightHaloFlareHooks saved = hooks;
    hooks.addHalo = &AddHalo;
    hooks.removeHalo = &RemoveHalo;
    hooks.flareExists = &FlareExists;
    hooks.addFlare = &AddFlare;
    hooks.updateFlare = &UpdateFlare;
    hooks.hideFlare = &HideFlare;
    SetLightHaloFlareHooks(hooks);
    s_LiveHalos = s_FlareHidden = 0;

    Light* light = MakeLight(kLightPoint);
    GenericPropertyBinding* binding = Light::GetAnimationBinding();
    ASSERT_NE(nullptr, binding);
    GenericPropertyBinding::GenericBinding halo;
    ASSERT_TRUE(binding->GenerateBinding("m_DrawHalo", false, halo));
    int haloIndex = -1;
    ASSERT_NE(nullptr, binding->BindValue(light, halo, haloIndex));
    // A float drives a boolean property here: -0.5 switches the halo on because only the distance
    // from 0 counts, while 0.0005 is close enough to 0 to switch it off and remove the entry.
    binding->SetFloatValue(light, haloIndex, -0.5f);
    EXPECT_NE(0, light->GetHaloHandle());
    binding->SetFloatValue(light, haloIndex, 0.0005f);
    EXPECT_EQ(0, light->GetHaloHandle());
    EXPECT_EQ(0, s_LiveHalos);

    light->SetDrawHalo(true);
    light->SetFlare(77);
    EXPECT_NE(0, light->GetHaloHandle());
    EXPECT_EQ(3, light->GetFlareHandle());
    // Disabling must remove the halo, hide the flare and take the light off the manager's list.
    // Both handles have to return to their empty values, or a later enable could reuse entries
    // that are gone.
    light->SetEnabled(false);
    EXPECT_EQ(0, light->GetHaloHandle());
    EXPECT_EQ(-1, light->GetFlareHandle());
    EXPECT_EQ(0, s_LiveHalos);
    EXPECT_EQ(1, s_FlareHidden);
    EXPECT_EQ(0, GetLightManager().GetLightCount());
    SetLightHaloFlareHooks(saved);
}

TEST_F(LightingTest, AnimatedColourTemperatureIsAFloatThatRetints)
{
    GraphicsSettings* graphics = NewTestObject<GraphicsSettings>();
    SetGameManager(kGraphicsSettings, graphics);
    // Set before the light exists, so that its colour is derived with the linear intensity switch
    // already on.
    graphics->m_LightsUseLinearIntensity = true;
    Light* light = MakeLight(kLightPoint);
    light->SetUseColorTemperature(true);
    GenericPropertyBinding* binding = Light::GetAnimationBinding();
    GenericPropertyBinding::GenericBinding b;
    ASSERT_TRUE(binding->GenerateBinding("m_ColorTemperature", false, b));
    int index = -1;
    ASSERT_NE(nullptr, binding->BindValue(light, b, index));
    binding->SetFloatValue(light, index, 2000.0f);
    EXPECT_EQ(2000.0f, light->GetLightData().m_ColorTemperature);
    // Copied rather than referenced. At 2000 the tint is reddish, so red above blue proves that
    // the animated write also re-derived the final colour and didn't just store the number.
    const ColorRGBAf warm = light->GetLightData().m_FinalColor;
    EXPECT_GT(warm.r, warm.b);
    EXPECT_FLOAT_EQ(2000.0f, binding->GetFloatValue(light, index));
    // TearDown clears only the render and player settings, so the graphics settings slot must be
    // emptied here.
    SetGameManager(kGraphicsSettings, nullptr);
}

// Loading graphics settings whose intensity switch differs re-derives the
// lights that are already there.
TEST_F(LightingTest, LoadedLinearIntensitySwitchReDerivesExistingLights)
{
    // Serves only as a source of bytes and is never registered. The load has to happen in the
    // registered object, whose switch is still off, for the change to be noticed.
    GraphicsSettings* stored = NewTestObject<GraphicsSettings>();
    stored->m_LightsUseLinearIntensity = true;
    TypeTree tree;
    dynamic_array<UInt8> bytes;
    WriteWithTypeTree(*stored, "GraphicsSettings", tree, bytes);

    GraphicsSettings* graphics = NewTestObject<GraphicsSettings>();
    SetGameManager(kGraphicsSettings, graphics);
    Light* light = MakeLight(kLightPoint);
    light->SetColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f));
    light->SetIntensity(2.0f);
    EXPECT_FLOAT_EQ(1.0f, light->GetLightData().m_FinalColor.r) << "gamma intensity: L(2 * 0.5)";
    ASSERT_TRUE(ReadThroughTypeTree(tree, bytes, *graphics));
    EXPECT_TRUE(graphics->m_LightsUseLinearIntensity);
    // Now only the colour is converted and the intensity multiplies afterwards: 2 * L(0.5) is
    // about 0.43, against 1.0 before the load.
    EXPECT_NEAR(2.0f * LightGammaToLinear(0.5f), light->GetLightData().m_FinalColor.r, 1e-6f);
    SetGameManager(kGraphicsSettings, nullptr);
}

// The lightmap decode values reach their own names in every start of the
// name table, however the names the table meets first move the ids.
TEST(LightmapDecodeValues, KeepTheirNamesAfterTheNameTableRestarts)
{
    for (int start = 0; start < 2; ++start)
    {
        CleanupFastPropertyNames();
        InitializeFastPropertyNames();
        // The first round adds no names and the second adds three, so names registered later get
        // different ids in the second round. An id remembered from the first round would then
        // point at another property.
        for (int k = 0; k < start * 3; ++k)
            PropertyNameToID(("_Shift" + std::to_string(k)).c_str());
        ShaderPassContext state;
        SetLightmapDecodeValues(Vector4f(1, 2, 0, 0), Vector4f(3, 4, 0, 0), state);
        float value[4] = {0, 0, 0, 0};
        // Looked up by name after the values are set, so a value filed under a stale id shows up
        // as -1 or as a wrong number. The first argument belongs to the baked lightmap and the
        // second to the dynamic one.
        const int index = state.properties.FindVectorIndex(PropertyNameToID("velmo_DynamicLightmap_HDR"));
        ASSERT_NE(-1, index) << "start " << start;
        state.properties.GetVector(index, value);
        EXPECT_EQ(3.0f, value[0]) << "start " << start;
        const int baked = state.properties.FindVectorIndex(PropertyNameToID("velmo_Lightmap_HDR"));
        ASSERT_NE(-1, baked) << "start " << start;
        state.properties.GetVector(baked, value);
        EXPECT_EQ(1.0f, value[0]) << "start " << start;
    }
}

// A light moved while it was disabled takes its new place when enabled
// again: its matrices and the values derived from them (the vertex-lit
// pass's position) agree.
TEST_F(LightingTest, ALightEnabledAfterMovingWhileDisabledLightsFromItsNewPlace)
{
    Light* light = MakeLight(kLightPoint, Vector3f(0, 0, 0));
    light->SetEnabled(false);
    light->GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(5, 0, 0));
    light->SetEnabled(true);
    // MakeLight already stored x = 0 in both places, so a 5 in each can only come from the refresh
    // on enabling.
    const SharedLightData& d = light->GetLightDataForRendering();
    EXPECT_EQ(5.0f, d.GetPosition().x);
    EXPECT_EQ(5.0f, d.m_VertexLightData.slots[0]);
}
