// The lightmap settings: texture tables, decode values, the shared record's
// copy-on-write, the stored form with its upgrades, and the bookkeeping of
// scene loads and unloads over the renderers' indices.

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/GI/LightmapSceneCallbacks.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "tests/MeshRenderer/MeshRendererTestSupport.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/StoredForm.h"

namespace
{
// Fixture for the tests below: it adds the lightmap classes to the renderer fixture's
// registrations and supplies builders for managers, textures, lightmap sets and renderers. Making
// a settings object does not install it. A test that needs a current manager puts it in the
// kLightmapSettings slot itself, and TearDown empties that slot.
class LightmapSettingsTest : public MeshRendererTest
{
protected:
    void RegisterExtraClasses() override { RegisterLightmapSettingsClasses(); }
    // The slots are process-wide, so they are emptied before the base class tears down. Otherwise
    // the next test would start with this test's managers, and SetColorSpace would find old player
    // settings instead of making its own.
    void TearDown() override
    {
        SetGameManager(kLightmapSettings, nullptr);
        SetGameManager(kPlayerSettings, nullptr);
        MeshRendererTest::TearDown();
    }

    // Produces an object of the requested type and calls Reset on it before handing it out, so
    // each test starts from the values that Reset establishes.
    template<class T>
    T* New()
    {
        T* object = static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
        object->Reset();
        return object;
    }
    LightmapSettings* NewSettings() { return New<LightmapSettings>(); }
    // The usage mode and the stored colour space are the two texture properties the decode test
    // varies. Tests that only need something to reference pass mode 0.
    Texture2D* NewTexture(int lightmapFormat, int colorSpace = 0)
    {
        Texture2D* t = New<Texture2D>();
        t->SetUsageMode(lightmapFormat);
        t->SetStoredColorSpaceNoApply(colorSpace);
        return t;
    }
    // Creates the player settings on the first call and changes the same object afterwards, so a
    // test can switch spaces repeatedly. In the real-time cases below, 0 is gamma and 1 is linear.
    void SetColorSpace(int space)
    {
        PlayerSettings* p = GetPlayerSettingsPtr();
        if (p == nullptr)
        {
            p = New<PlayerSettings>();
            SetGameManager(kPlayerSettings, p);
        }
        p->m_ActiveColorSpace = space;
    }
    // A null argument becomes an empty reference, which the table test expects to show up as the
    // black texture.
    static LightmapSettings::LightmapData Set(Texture2D* lightmap, Texture2D* dir = nullptr, Texture2D* mask = nullptr)
    {
        LightmapSettings::LightmapData d;
        d.m_Lightmap = PPtr<Texture2D>(lightmap);
        d.m_DirLightmap = PPtr<Texture2D>(dir);
        d.m_ShadowMask = PPtr<Texture2D>(mask);
        return d;
    }
    // All entries reference the same texture. The tests that use this look at counts and offsets,
    // and one of them asks for 65523 entries without needing that many textures.
    static dynamic_array<LightmapSettings::LightmapData> Sets(int count, Texture2D* lightmap)
    {
        dynamic_array<LightmapSettings::LightmapData> list(kMemTempAlloc);
        for (int i = 0; i < count; ++i)
            list.push_back(Set(lightmap));
        return list;
    }
    // The default real-time index 0xFFFF means no lightmap. The scene tests expect a renderer with
    // this index to be left alone when others are shifted.
    MeshRenderer* NewRenderer(uint16_t baked, uint16_t realtime = 0xFFFF)
    {
        MeshRenderer* r = MakeObject("R", {"MeshFilter", "MeshRenderer"})->QueryComponent<MeshRenderer>();
        r->SetLightmapIndex(baked);
        r->SetRealtimeLightmapIndex(realtime);
        return r;
    }
};

// Compares with an absolute tolerance of 1e-5. Near the largest expected value, 34.493242,
// neighbouring floats are about 4e-6 apart, so only a rounding step or two is allowed there.
void ExpectVector(const Vector4f& expected, const Vector4f& actual, const char* what)
{
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(expected[i], actual[i], 1e-5f) << what << " component " << i;
}
}

TEST_F(LightmapSettingsTest, AFreshManagerHasTheDefaults)
{
    LightmapSettings* s = NewSettings();
    const SharedLightmapSettingsData& d = s->GetSharedData();
    // Mode 1 is the one the mode-mismatch message further down calls Directional; 0 is
    // Non-Directional.
    EXPECT_EQ(1, d.m_LightmapsMode);
    EXPECT_FALSE(d.hasShadowMask);
    EXPECT_EQ(0, d.bakedCount);
    EXPECT_EQ(0, d.realtimeCount);
    EXPECT_TRUE(s->GetUseShadowmask());
    const GISettings& g = s->GetGISettings();
    EXPECT_EQ(1.0f, g.m_BounceScale);
    EXPECT_EQ(0u, g.m_EnvironmentLightingMode);
    EXPECT_TRUE(g.m_EnableBakedLightmaps && g.m_EnableRealtimeLightmaps);
    EXPECT_EQ(nullptr, s->GetLightProbes());
    EXPECT_FALSE(s->HasLightProbePositions());
    // An empty table gives the same values as a lightmap of usage mode 0: a scale of 1 and an
    // exponent of 1.
    ExpectVector(Vector4f(1, 1, 0, 0), s->GetLightmapDecodeValues(), "no lightmaps");
    // Reset keeps the mode.
    s->SetLightmapsMode(0);
    // Both values are moved off their defaults first (mode 1 to 0, bounce 1 to 3). After Reset the
    // bounce scale must be back at 1 while the mode must still be 0.
    s->GetGISettingsMutable().m_BounceScale = 3.0f;
    s->Reset();
    EXPECT_EQ(0, s->GetLightmapsMode());
    EXPECT_EQ(1.0f, s->GetGISettings().m_BounceScale);
}

// Three sets with the middle one lacking a directional texture show that entries keep their
// position: entry 1 gets black, and entry 2 still finds its own directional texture.
TEST_F(LightmapSettingsTest, TheTableHasOneEntryPerSetWithBlackForEmptySlots)
{
    LightmapSettings* s = NewSettings();
    Texture2D* a = NewTexture(0);
    Texture2D* dir = NewTexture(0);
    dynamic_array<LightmapSettings::LightmapData> sets(kMemTempAlloc);
    sets.push_back(Set(a, dir));
    sets.push_back(Set(a));
    sets.push_back(Set(a, dir));
    s->SetLightmaps(sets);
    const SharedLightmapSettingsData& d = s->GetSharedData();
    ASSERT_EQ(3, d.bakedCount);
    // Asking for the id of a null texture yields the id that empty slots must hold, so the test
    // does not depend on a particular number.
    const int32_t black = GetTextureIdOrBlack(nullptr);
    EXPECT_EQ(a->GetTextureID().m_ID, d.bakedTextures[1].lightmap);
    EXPECT_EQ(black, d.bakedTextures[1].directional);
    EXPECT_EQ(dir->GetTextureID().m_ID, d.bakedTextures[2].directional);
    EXPECT_FALSE(d.hasShadowMask);

    // A shadow mask reference that does not resolve leaves the flag down;
    // one that does raises it.
    LightmapSettings::LightmapData dangling = Set(a);
    // No object has this instance id, so the reference is set but resolves to nothing. The flag
    // therefore has to follow the resolved texture and not merely a non-empty reference.
    dangling.m_ShadowMask = PPtr<Texture2D>(987654);
    sets.clear();
    sets.push_back(dangling);
    s->SetLightmaps(sets);
    EXPECT_FALSE(s->GetSharedData().hasShadowMask);
    EXPECT_EQ(black, s->GetSharedData().bakedTextures[0].shadowMask);
    // Any texture that resolves will do as a mask, so the directional one is reused. The dangling
    // set stays at index 0, which shows that one resolved mask among the sets is enough to raise
    // the flag.
    sets.push_back(Set(a, nullptr, dir));
    s->SetLightmaps(sets);
    EXPECT_TRUE(s->GetSharedData().hasShadowMask);
}

// Each row gives a usage mode, the texture's stored space, the active space and the expected
// vector. Mode 5 shows the effect of the active space: scale 5 and exponent 1 in gamma become
// 5^2.2 = 34.493 and 2.2 in linear. Mode 2 with stored space 0 keeps 5 and 1 even in linear. For
// mode 7 the scale is 2^2.2 = 4.5948. Mode 12 gets the plain 1 and 1.
TEST_F(LightmapSettingsTest, DecodeValuesFollowTheFormatAndColourSpace)
{
    struct Case
    {
        int format, storedSpace, activeSpace;
        Vector4f expected;
    } const cases[] = {
        {5, 1, 0, Vector4f(5, 1, 0, 1)},         {5, 1, 1, Vector4f(34.493242f, 2.2f, 0, 1)},
        {2, 0, 1, Vector4f(5, 1, 0, 1)},         {9, 1, 1, Vector4f(34.493242f, 2.2f, 0, 1)},
        {4, 1, 1, Vector4f(2, 1, -1, 0)},        {1, 0, 0, Vector4f(2, 1, 0, 0)},
        {7, 1, 1, Vector4f(4.594794f, 1, 0, 0)}, {3, 1, 1, Vector4f(1, 1, 0, 0)},
        {0, 0, 0, Vector4f(1, 1, 0, 0)},         {12, 0, 0, Vector4f(1, 1, 0, 0)},
    };
    // The active space is set before the manager and its table are made, so the result is the same
    // whether the values are worked out in SetLightmaps or on reading. A new manager per row keeps
    // earlier textures out of it.
    for (const Case& c : cases)
    {
        SetColorSpace(c.activeSpace);
        LightmapSettings* s = NewSettings();
        dynamic_array<LightmapSettings::LightmapData> sets(kMemTempAlloc);
        sets.push_back(Set(NewTexture(c.format, c.storedSpace)));
        s->SetLightmaps(sets);
        ExpectVector(c.expected, s->GetLightmapDecodeValues(), std::to_string(c.format).c_str());
    }
    // The real-time values follow the GI output format: RGBM, or the
    // shared-exponent format that needs no scale.
    SetRealtimeGIOutputRGB9e5Query([] { return false; });
    SetColorSpace(0);
    // The two components vary independently. The output format decides the scale, 5 for RGBM and 1
    // for RGB9e5, and the colour space decides the exponent, 1/2.2 = 0.4545 in gamma and 1 in
    // linear. The four checks cover each combination.
    ExpectVector(Vector4f(5, 0.45454547f, 0, 0), NewSettings()->GetRealtimeLightmapDecodeValues(), "real-time gamma");
    SetColorSpace(1);
    ExpectVector(Vector4f(5, 1, 0, 0), NewSettings()->GetRealtimeLightmapDecodeValues(), "real-time linear");
    SetRealtimeGIOutputRGB9e5Query([] { return true; });
    ExpectVector(Vector4f(1, 1, 0, 0), NewSettings()->GetRealtimeLightmapDecodeValues(), "RGB9e5 linear");
    SetColorSpace(0);
    ExpectVector(Vector4f(1, 0.45454547f, 0, 0), NewSettings()->GetRealtimeLightmapDecodeValues(), "RGB9e5 gamma");
    // The query is a global hook that the fixture's own TearDown does not touch. The regular
    // function goes back in here so that later tests do not run with the lambda above.
    SetRealtimeGIOutputRGB9e5Query(&IsRealtimeGIOutputRGB9e5);
}

// A reader takes a counted reference to the shared record, and a write through the manager must
// then go to a copy. The test follows the reference count through acquire, write, destruction of
// the manager and the last release.
TEST_F(LightmapSettingsTest, ARenderKeepsTheRecordItAcquiredWhileTheManagerChanges)
{
    LightmapSettings* s = NewSettings();
    SharedLightmapSettingsData* held = s->AcquireSharedData();
    // One reference belongs to the manager and one to this test.
    EXPECT_EQ(2, held->GetRefCount());
    // The mutable accessor is where the split happens: with two owners it moves the manager to a
    // copy before returning a reference. Code that writes must therefore go through it and not
    // through a reference obtained earlier by the const accessors.
    s->GetGISettingsMutable().m_BounceScale = 4.0f;
    EXPECT_EQ(1.0f, held->m_GISettings.m_BounceScale);
    EXPECT_NE(held, &s->GetSharedData());
    EXPECT_EQ(4.0f, s->GetGISettings().m_BounceScale);
    // The manager has dropped its share of the old record, which leaves the test as sole owner.
    EXPECT_EQ(1, held->GetRefCount());
    // The record outlives the manager that made it.
    DestroyObjectImmediate(s);
    EXPECT_EQ(1.0f, held->m_GISettings.m_BounceScale);
    // Each AcquireSharedData needs one matching Release. This one gives up the last reference.
    held->Release();
}

namespace
{
// Writes with the binary stream, as a player file holds it.
void WriteBinary(LightmapSettings& s, dynamic_array<UInt8>& bytes)
{
    // The transfer has to run between InitWrite and CompleteWriting, and callers look at the bytes
    // only after both.
    MemoryCacheWriter cacher(bytes);
    BinaryStreamWriter writer;
    writer.GetCachedWriter().InitWrite(cacher);
    s.VirtualRedirectTransfer(writer);
    writer.GetCachedWriter().CompleteWriting();
}
// Runs the same transfer entry point as the writer, over the range from 0 to bytes.size(). These
// bytes hold no field names or versions, so only the current layout can be read this way; older
// layouts go through LoadOld.
void ReadBinary(LightmapSettings& s, const dynamic_array<UInt8>& bytes)
{
    MemoryCacheReader cacher(bytes);
    BinaryStreamReader reader;
    reader.GetCachedReader().InitRead(cacher, 0, bytes.size());
    s.VirtualRedirectTransfer(reader);
    reader.GetCachedReader().End();
}
}

// Two things are pinned down: the exact size of an empty manager, 20 + 12 + 4 + 4 + 24 + 1 = 65
// bytes, and the adjustment of the environment mode while writing.
TEST_F(LightmapSettingsTest, TheBinaryFormRoundTripsAndStoresBakedEnvironmentWithoutBakedLightmapsAsRealtime)
{
    LightmapSettings* s = NewSettings();
    dynamic_array<UInt8> bytes(kMemTempAlloc);
    WriteBinary(*s, bytes);
    // Five empty mapping arrays, the probes reference, the empty lightmaps,
    // the mode, the GI settings (aligned) and the shadow-mask byte.
    EXPECT_EQ(5u * 4 + 12 + 4 + 4 + 24 + 1, bytes.size());
    // The mapping arrays come first, and each empty one is just a four-byte count. The loop looks
    // at the first byte of each count, at offsets 0, 4, 8, 12 and 16.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(0, bytes[i * 4]);

    // Environment mode 1 is written as it is only when baked lightmaps are enabled. With them off,
    // the stream holds 0.
    struct Case
    {
        bool baked;
        uint32_t stored;
    } const cases[] = {{false, 0}, {true, 1}};
    for (const Case& c : cases)
    {
        GISettings& g = s->GetGISettingsMutable();
        g.m_EnvironmentLightingMode = 1;
        g.m_EnableBakedLightmaps = c.baked;
        // Mode 0 and no shadow mask are the opposite of a new manager's values. If the read
        // skipped these fields, the checks on the new manager would fail.
        s->SetLightmapsMode(0);
        s->SetUseShadowmask(false);
        // ReadBinary consumes the whole buffer, so the previous write has to be gone first.
        bytes.clear();
        WriteBinary(*s, bytes);
        EXPECT_EQ(1u, s->GetGISettings().m_EnvironmentLightingMode) << "the object is not changed";
        LightmapSettings* read = NewSettings();
        ReadBinary(*read, bytes);
        EXPECT_EQ(c.stored, read->GetGISettings().m_EnvironmentLightingMode);
        EXPECT_EQ(0, read->GetLightmapsMode());
        EXPECT_FALSE(read->GetUseShadowmask());
    }
}

namespace
{
// An older stored form of the manager, with only the fields the upgrades
// look at.
struct OldLightmapSettings
{
    // The version is written into the type tree and selects the upgrades. The defaults describe a
    // version 1 manager with mode 3 and no shadow-mask field.
    int version = 1;
    int32_t mode = 3;
    // The two "has" flags decide whether a field is written at all. This lets a case tell an
    // absent field from one stored as 0 or false, which the upgrades treat differently.
    bool hasShadowMaskMode = false;
    int32_t shadowMaskMode = 0;
    bool hasUseShadowMask = false;
    bool useShadowMask = false;
    bool dynamicEnv = false;

    // Reports the type name of the real manager, so the tree written from this struct can be read
    // as a LightmapSettings.
    static const char* GetTypeString() { return "LightmapSettings"; }
    static bool MightContainPPtr() { return false; }
    // The nested settings carry a version of their own and the older m_DynamicEnv flag in place of
    // an environment mode. The bounce scale of 2 differs from the default 1, so the test can see
    // that it was really loaded.
    struct OldGI
    {
        int version;
        bool dynamicEnv;
        static const char* GetTypeString() { return "GISettings"; }
        static bool MightContainPPtr() { return false; }
        template<class T>
        void Transfer(T& transfer)
        {
            transfer.SetVersion(version);
            float bounce = 2.0f;
            transfer.Transfer(bounce, "m_BounceScale");
            transfer.Transfer(dynamicEnv, "m_DynamicEnv");
            // A bool takes one byte; the alignment pads it so that the next field starts on a
            // four-byte boundary.
            transfer.Align();
        }
    };
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(mode, "m_LightmapsMode");
        // The nested version is 1 whatever the outer version is, so the m_DynamicEnv conversion
        // runs in every case, including outer versions 9 to 11.
        OldGI gi{1, dynamicEnv};
        transfer.Transfer(gi, "m_GISettings");
        if (hasShadowMaskMode)
            transfer.Transfer(shadowMaskMode, "m_ShadowMaskMode");
        if (hasUseShadowMask)
        {
            transfer.Transfer(useShadowMask, "m_UseShadowMask");
            transfer.Align();
        }
    }
};

// The write fills both the tree and the bytes, and the read then uses that tree to match the old
// fields with those of the current manager. Fields the tree lacks are left to the upgrades and
// defaults.
void LoadOld(LightmapSettings& s, OldLightmapSettings old)
{
    TypeTree tree;
    dynamic_array<UInt8> bytes(kMemTempAlloc);
    WriteWithTypeTree(old, "LightmapSettings", tree, bytes);
    ASSERT_TRUE(ReadThroughTypeTree(tree, bytes, s));
}
}

// The first load checks the whole version 1 result. The old form has no enable flags, and the
// manager ends with baked on and real-time off, although a new one has both on. The table then
// covers the mode and the shadow mask per version.
TEST_F(LightmapSettingsTest, OlderStoredFormsAreUpgraded)
{
    OldLightmapSettings v1;
    v1.dynamicEnv = false;
    LightmapSettings* s = NewSettings();
    LoadOld(*s, v1);
    EXPECT_EQ(1, s->GetLightmapsMode());
    EXPECT_TRUE(s->GetGISettings().m_EnableBakedLightmaps);
    EXPECT_FALSE(s->GetGISettings().m_EnableRealtimeLightmaps);
    EXPECT_EQ(1u, s->GetGISettings().m_EnvironmentLightingMode) << "m_DynamicEnv false";
    EXPECT_EQ(2.0f, s->GetGISettings().m_BounceScale);
    EXPECT_FALSE(s->GetUseShadowmask()) << "no shadow-mask field";

    // Stored mode 3 becomes 1 at version 8 but stays 3 at version 11. Without a shadow-mask field,
    // version 8 ends with the mask off, while version 11 keeps the default of on. A mask mode of 2
    // turns it on and 0 turns it off, but when m_UseShadowMask is present too, its false wins over
    // mask mode 2.
    struct Case
    {
        int version, mode;
        bool hasMaskMode;
        int maskMode;
        bool hasUse, use;
        int expectedMode;
        bool expectedMask;
    } const cases[] = {
        {8, 3, false, 0, false, false, 1, false}, {11, 3, false, 0, false, false, 3, true},
        {9, 0, true, 2, false, false, 0, true},   {9, 0, true, 0, false, false, 0, false},
        {9, 1, true, 2, true, false, 1, false},   {10, 1, false, 0, true, true, 1, true},
    };
    for (const Case& c : cases)
    {
        OldLightmapSettings old;
        old.version = c.version;
        old.mode = c.mode;
        old.hasShadowMaskMode = c.hasMaskMode;
        old.shadowMaskMode = c.maskMode;
        old.hasUseShadowMask = c.hasUse;
        old.useShadowMask = c.use;
        // The counterpart of the first load: m_DynamicEnv true must give environment mode 0, where
        // false gave 1.
        old.dynamicEnv = true;
        s = NewSettings();
        LoadOld(*s, old);
        EXPECT_EQ(c.expectedMode, s->GetLightmapsMode()) << "version " << c.version;
        EXPECT_EQ(c.expectedMask, s->GetUseShadowmask()) << "version " << c.version;
        EXPECT_EQ(0u, s->GetGISettings().m_EnvironmentLightingMode);
    }
}

// Follows index bookkeeping over three scenes. The table starts with 3 sets for scene 1, a load
// adds 2 for scene 2, and 4 more come for scene 3. Removing a scene in front must lower both the
// later ranges and the renderers that point into them.
TEST_F(LightmapSettingsTest, AdditiveLoadsShiftTheLoadedRenderersAndUnloadsCloseTheGap)
{
    LightmapSettings* current = NewSettings();
    SetGameManager(kLightmapSettings, current);
    Texture2D* t = NewTexture(0);
    ASSERT_TRUE(current->AppendLightmaps(1, Sets(3, t)));

    LightmapSettings* loaded = NewSettings();
    loaded->SetLightmaps(Sets(2, t));
    MeshRenderer* r0 = NewRenderer(0);
    MeshRenderer* r1 = NewRenderer(1);
    MeshRenderer* none = NewRenderer(0xFFFF);
    MeshRenderer* other = NewRenderer(2);
    // The loaded scene's own settings object is in the list with its renderers. It is the only way
    // the callback can get at the incoming table, since its other arguments are numbers.
    dynamic_array<LoadedSceneObject> objects(kMemTempAlloc);
    for (Object* o : std::initializer_list<Object*>{loaded, r0, r1, none})
        objects.push_back(LoadedSceneObject{o->GetInstanceID(), o->GetType()});
    // Scene 2 starts at offset 3, so indices 0 and 1 become 3 and 4, while 0xFFFF stays the marker
    // for no lightmap. The renderer outside the list already uses the current table and must keep
    // index 2.
    OnSceneLoadedLightmaps(2, objects, 1);
    EXPECT_EQ(3, r0->GetLightmapIndex());
    EXPECT_EQ(4, r1->GetLightmapIndex());
    EXPECT_EQ(0xFFFF, none->GetLightmapIndex());
    EXPECT_EQ(2, other->GetLightmapIndex()) << "not in the loaded scene";
    ASSERT_EQ(2u, current->GetSceneRanges().size());
    EXPECT_EQ(2, current->GetSceneRanges()[1].sceneHandle);
    EXPECT_EQ(3, current->GetSceneRanges()[1].firstLightmap);
    EXPECT_EQ(2, current->GetSceneRanges()[1].lightmapCount);
    EXPECT_EQ(5, current->GetSharedData().bakedCount);

    // A third scene of 4; unloading the first (3) moves the others down.
    ASSERT_TRUE(current->AppendLightmaps(3, Sets(4, t)));
    // Scene 3 occupies entries 5 to 8, so 6 is its second set. Once scene 1's three sets are gone
    // it has to be 3, and the table shrinks from 9 to 6.
    MeshRenderer* third = NewRenderer(6);
    OnSceneUnloadedLightmaps(1);
    EXPECT_EQ(6u, current->GetLightmaps().size());
    EXPECT_EQ(0, r0->GetLightmapIndex());
    EXPECT_EQ(1, r1->GetLightmapIndex());
    EXPECT_EQ(3, third->GetLightmapIndex());
    EXPECT_EQ(0xFFFF, none->GetLightmapIndex());
    EXPECT_EQ(0, current->GetSceneRanges()[0].firstLightmap);
    EXPECT_EQ(2, current->GetSceneRanges()[1].firstLightmap);
    // The last scene shifts nothing.
    EXPECT_FALSE(current->RemoveSceneLightmaps(3).Moves());
    // Only the two sets of scene 2 remain. Scene 3 stood at the end of the table, so its removal
    // leaves no index to move.
    EXPECT_EQ(2u, current->GetLightmaps().size());
    // An unknown scene handle is accepted and reports no movement.
    EXPECT_FALSE(current->RemoveSceneLightmaps(42).Moves());
}

// The table may hold 65533 sets at most. Filling it exactly succeeds, and going past it must leave
// the table as it was and give the incoming renderers no index into it.
TEST_F(LightmapSettingsTest, TheLimitRefusesAnAppendBeforeAnyIndexMoves)
{
    LogCapture::Scope capture;
    LightmapSettings* current = NewSettings();
    SetGameManager(kLightmapSettings, current);
    Texture2D* t = NewTexture(0);
    ASSERT_TRUE(current->AppendLightmaps(1, Sets(65523, t)));
    EXPECT_TRUE(current->AppendLightmaps(2, Sets(10, t))) << "65533 in all";
    EXPECT_EQ(65533u, current->GetLightmaps().size());
    // Returns to 65523 sets. The 7 added next make 65530, so that the 10 of the loaded scene would
    // come to 65540.
    current->RemoveSceneLightmaps(2);

    current->AppendLightmaps(3, Sets(7, t));
    EXPECT_EQ(65530u, current->GetLightmaps().size());
    LightmapSettings* loaded = NewSettings();
    loaded->SetLightmaps(Sets(10, t));
    // Differs from the current mode 1, so the load also has to report the mismatch. The current
    // mode is kept.
    loaded->SetLightmapsMode(0);
    // Shifted by 65530, index 4 would become 65534, beyond the end of the table. The test expects
    // 0xFFFF instead.
    MeshRenderer* r = NewRenderer(4);
    dynamic_array<LoadedSceneObject> objects(kMemTempAlloc);
    objects.push_back(LoadedSceneObject{loaded->GetInstanceID(), loaded->GetType()});
    objects.push_back(LoadedSceneObject{r->GetInstanceID(), r->GetType()});
    OnSceneLoadedLightmaps(4, objects, 1);
    EXPECT_EQ(1, LogCapture::CountExactly("Can't append 10 lightmaps, since that would exceed the 65533 lightmaps limit. "));
    EXPECT_EQ(1, LogCapture::CountExactly("The loaded level has a different lightmaps mode than the current one. "
                                          "Current: Directional. Loaded: Non-Directional. Will use: Directional."));
    EXPECT_EQ(65530u, current->GetLightmaps().size());
    EXPECT_EQ(1, current->GetLightmapsMode());
    EXPECT_EQ(0xFFFF, r->GetLightmapIndex()) << "a refused append leaves no index past the table";
}

// Merging two mappings appends the loaded atlases, systems and renderer records, and every index
// inside them has to move by the number of entries already there. With one of each in both scenes,
// each expected index is 0 + 1.
TEST_F(LightmapSettingsTest, LoadedSystemsJoinTheMappingWithOffsetIndices)
{
    LightmapSettings* current = NewSettings();
    SetGameManager(kLightmapSettings, current);
    EnlightenSystemAtlasInformation atlas;
    atlas.atlasSize = 64;
    EnlightenSystemInformation system;
    system.atlasIndex = 0;
    system.rendererSize = 1;
    EnlightenRendererInformation rec;
    rec.systemId = 0;
    current->GetEnlightenSceneMapping().GetSystemAtlasesMutable().push_back(atlas);
    current->GetEnlightenSceneMapping().GetSystemsMutable().push_back(system);
    current->GetEnlightenSceneMapping().GetRenderersMutable().push_back(rec);
    // Called once the entries are in place, this makes them the range of scene 1. The unload at
    // the end needs that range to know what to remove.
    current->GetEnlightenSceneMapping().ResetSceneEntries(1);

    LightmapSettings* loaded = NewSettings();
    loaded->GetEnlightenSceneMapping().GetSystemAtlasesMutable().push_back(atlas);
    loaded->GetEnlightenSceneMapping().GetSystemsMutable().push_back(system);
    loaded->GetEnlightenSceneMapping().GetRenderersMutable().push_back(rec);
    // The two hashes differ, so the later check can tell whose probe set survived the load.
    current->GetEnlightenSceneMapping().GetProbesetsMutable().push_back(Hash128(1, 0));
    loaded->GetEnlightenSceneMapping().GetProbesetsMutable().push_back(Hash128(2, 0));
    MeshRenderer* r = NewRenderer(0xFFFF, 0);
    dynamic_array<LoadedSceneObject> objects(kMemTempAlloc);
    objects.push_back(LoadedSceneObject{loaded->GetInstanceID(), loaded->GetType()});
    objects.push_back(LoadedSceneObject{r->GetInstanceID(), r->GetType()});
    OnSceneLoadedLightmaps(2, objects, 1);
    // This reference follows the manager's live mapping; the checks after the unload read through
    // it again.
    const EnlightenSceneMapping& m = current->GetEnlightenSceneMapping();
    ASSERT_EQ(2u, m.GetSystems().size());
    EXPECT_EQ(1, r->GetRealtimeLightmapIndex());
    EXPECT_EQ(1, m.GetSystems()[1].atlasIndex);
    EXPECT_EQ(1u, m.GetSystems()[1].rendererIndex);
    EXPECT_EQ(1, m.GetRenderers()[1].systemId);
    EXPECT_EQ(1, m.GetSystemAtlases()[1].firstSystemId);
    ASSERT_EQ(2u, m.GetSceneRanges().size());
    ASSERT_EQ(1u, m.GetProbesets().size()) << "probe sets are not merged";
    EXPECT_EQ(Hash128(1, 0), m.GetProbesets()[0]);

    // Unloading the first scene moves the second's atlas index down.
    OnSceneUnloadedLightmaps(1);
    // Scene 1's system, atlas and renderer record are gone, so each index that the load raised to
    // 1 falls back to 0, including the one on the mesh renderer.
    ASSERT_EQ(1u, m.GetSystems().size());
    EXPECT_EQ(0, m.GetSystems()[0].atlasIndex);
    EXPECT_EQ(0, m.GetRenderers()[0].systemId);
    EXPECT_EQ(0, r->GetRealtimeLightmapIndex());
}
