/*
 * Exercises the quality and graphics settings managers: their defaults, how they correct bad
 * values, how they survive a write and read through a type tree, and what happens once the
 * managers are loaded. The fixture sends user preferences to a temporary folder and counts screen
 * re-applications through a hook. Tests write the managers' fields directly to set up a state,
 * then check what a reader, a setter or a load makes of it. Old data is imitated by lowering the
 * version on the type tree's root node and reading the same bytes again.
 */
#include <cstdlib>

#include "Platform/UserDefaults/UserDefaults.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/ShaderBinaryData.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"
#include "Runtime/Misc/PlayerPrefs.h"
#include "Runtime/Serialize/TypeTree.h"
#include "tests/Camera/CameraTestSupport.h"
#include "tests/Support/StoredForm.h"
#include "tests/Support/TempFolder.h"
#include "tests/Support/TestObjects.h"

namespace
{
class SettingsTest : public CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        // Set before the release, so that defaults opened afterwards look in the temporary folder
        // and not in the configuration of whoever runs the tests.
        setenv("XDG_CONFIG_HOME", m_Folder.path().c_str(), 1);
        ReleaseStandardUserDefaults();
        s_Reapplied = 0;
        QualityApplyHooks hooks;
        hooks.reapplyScreenSettings = [] { ++s_Reapplied; };
        SetQualityApplyHooks(hooks);
    }
    void TearDown() override
    {
        // Undoes SetUp before the base fixture goes. The defaults are released while the variable
        // still names the folder, and the folder itself is a member, so it outlives this method.
        SetQualityApplyHooks(QualityApplyHooks());
        ReleaseStandardUserDefaults();
        unsetenv("XDG_CONFIG_HOME");
        CameraTest::TearDown();
    }
    // Leaves the manager in its Reset state, with six levels and index 5 current. Tests that need
    // another start change the fields afterwards.
    QualitySettings* MakeQuality()
    {
        QualitySettings* q = MakeGameManager<QualitySettings>(kQualitySettings);
        q->Reset();
        return q;
    }
    TempFolder m_Folder{"camera-prefs"};
    // Static because the hook's lambda captures nothing and so cannot reach the fixture object. It
    // keeps its value from test to test, hence the zeroing in SetUp.
    static int s_Reapplied;
};
int SettingsTest::s_Reapplied = 0;
}

TEST_F(SettingsTest, QualityResetGivesSixLevelsWithUltraCurrent)
{
    QualitySettings* q = MakeQuality();
    // An assertion, since the reads of level 0 below would be out of bounds on an empty list.
    ASSERT_EQ(6, q->GetLevelCount());
    EXPECT_EQ(5, q->GetCurrentLevel());
    const QualitySetting& ultra = q->GetCurrent();
    EXPECT_EQ("Ultra", ultra.name);
    EXPECT_EQ(4, ultra.pixelLightCount);
    EXPECT_EQ(2, ultra.shadows);
    EXPECT_FLOAT_EQ(150.0f, ultra.shadowDistance);
    EXPECT_EQ(2, ultra.antiAliasing);
    EXPECT_EQ(1, ultra.vSyncCount);
    EXPECT_EQ(4096, ultra.particleRaycastBudget);
    EXPECT_EQ("Very Low", q->GetLevels()[0].name);
    EXPECT_EQ(1, q->GetLevels()[0].textureQuality);
    EXPECT_EQ(1, q->GetLevels()[0].shadowProjection);
}

TEST_F(SettingsTest, StoredPreferenceSelectsTheLevelClamped)
{
    // With six levels a stored 9 becomes 5, -3 becomes 0 and 2 stays. The last row stores nothing,
    // so the manager keeps the index 1 it had before waking.
    const struct { bool stored; int pref; int expected; } cases[] = {{true, 9, 5}, {true, -3, 0}, {true, 2, 2}, {false, 0, 1}};
    for (const auto& c : cases)
    {
        // Clears what the previous row stored; otherwise the row without a preference would still
        // find the 2.
        PlayerPrefsDeleteAll();
        if (c.stored)
            PlayerPrefsSetInt("VelmoGraphicsQuality", c.pref);
        QualitySettings* q = MakeQuality();
        // 1 is neither Reset's index nor the result of a stored row, so it shows whether the
        // preference or the manager's own value won.
        q->m_CurrentQuality = 1;
        q->AwakeAfterLoad(kDefaultAwakeFromLoad);
        EXPECT_EQ(c.expected, q->GetCurrentLevel()) << c.pref;
        // Each row makes its own manager, so the one just checked goes first.
        DestroyAllObjects();
    }
}

TEST_F(SettingsTest, ScriptSettersCheckConsistency)
{
    QualitySettings* q = MakeQuality();
    // 3 ends as 2, which is also what Ultra starts with. The 9 that becomes 8 further down shows a
    // value really being lowered.
    q->SetAntiAliasing(3);
    EXPECT_EQ(2, q->GetCurrent().antiAliasing);
    q->SetVSyncCount(7);
    EXPECT_EQ(4, q->GetCurrent().vSyncCount);
    // One re-application after two setter calls: anti-aliasing ended at the 2 it already had,
    // while the vSync count went from 1 to 4 (7 clamped). Setting 4 again changes nothing and must
    // not count.
    EXPECT_EQ(1, s_Reapplied);
    q->SetVSyncCount(4);
    EXPECT_EQ(1, s_Reapplied);
    q->SetShadowDistance(-5);
    EXPECT_FLOAT_EQ(0.0f, q->GetShadowDistance());

    // Written through the reference, the values skip the setters and stay wrong until
    // CheckConsistency runs. The LOD bias gets a floor just above zero, not zero itself.
    QualitySetting& level = q->GetCurrentMutable();
    level.shadowCascades = 3;
    level.blendWeights = 3;
    level.lodBias = 0.0f;
    level.antiAliasing = 9;
    q->CheckConsistency();
    EXPECT_EQ(2, level.shadowCascades);
    EXPECT_EQ(2, level.blendWeights);
    EXPECT_FLOAT_EQ(0.01f, level.lodBias);
    EXPECT_EQ(8, level.antiAliasing);
}

TEST_F(SettingsTest, ReadersSurviveAnEmptyListOrAStoredIndexOutOfRange)
{
    QualitySettings* q = MakeQuality();
    // 40 is past the six levels, so readers use the last one, index 5.
    q->m_CurrentQuality = 40;
    EXPECT_EQ("Ultra", q->GetCurrent().name);
    EXPECT_EQ(5, q->GetCurrentLevel());
    // With no levels left, GetCurrent still has to return a reference to something: the list then
    // holds a single level named High.
    q->m_QualitySettings.clear();
    q->m_CurrentQuality = 0;
    EXPECT_EQ("High", q->GetCurrent().name);
    EXPECT_EQ(1, q->GetLevelCount());
    // Cleared again because the read above put a level into the list, and waking has to be tried
    // on an empty one too.
    q->m_QualitySettings.clear();
    q->AwakeAfterLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(1, q->GetLevelCount());
    EXPECT_EQ(0, q->GetCurrentLevel());
}

TEST_F(SettingsTest, QualityStoredFormRoundTripsAndUpgradesVersionTwo)
{
    QualitySettings* q = MakeQuality();
    // Index 3 differs from Reset's 5, so a copy that merely held the defaults would fail.
    q->m_CurrentQuality = 3;
    q->m_QualitySettings[3].vSyncCount = 2;
    q->m_QualitySettings[3].shadowCascade4Split = Vector3f(0.1f, 0.2f, 0.3f);
    TypeTree tree;
    dynamic_array<UInt8> bytes;
    WriteWithTypeTree(*q, "QualitySettings", tree, bytes);
    QualitySettings* copy = MakeGameManager<QualitySettings>(kQualitySettings);
    ASSERT_TRUE(ReadThroughTypeTree(tree, bytes, *copy));
    ASSERT_EQ(6, copy->GetLevelCount());
    EXPECT_EQ(3, copy->GetCurrentLevel());
    EXPECT_EQ(2, copy->GetLevels()[3].vSyncCount);
    EXPECT_FLOAT_EQ(0.3f, copy->GetLevels()[3].shadowCascade4Split.z);
    EXPECT_EQ("High", copy->GetLevels()[3].name);

    // The same bytes marked as version 2: the levels come from the old named
    // fields (absent here, so the defaults) with their four switches off.
    TypeTreeNode& root = const_cast<TypeTreeNode&>(*tree.Root().GetNode());
    root.m_Version = 2;
    QualitySettings* old = MakeGameManager<QualitySettings>(kQualitySettings);
    ASSERT_TRUE(ReadThroughTypeTree(tree, bytes, *old));
    ASSERT_EQ(6, old->GetLevelCount());
    // The bytes still hold index 3, yet the version 2 read ends at 2.
    EXPECT_EQ(2, old->GetCurrentLevel());
    for (const QualitySetting& level : old->GetLevels())
    {
        EXPECT_EQ(1, level.shadowProjection) << level.name.c_str();
        EXPECT_FALSE(level.softParticles || level.softVegetation || level.realtimeReflectionProbes ||
                     level.billboardsFaceCameraPosition)
            << level.name.c_str();
    }
}

TEST_F(SettingsTest, GraphicsSettingsLookupsAndTierHelpers)
{
    GraphicsSettings* g = MakeGameManager<GraphicsSettings>(kGraphicsSettings);
    g->Reset();
    // A marker value, so that the lookup by index can be recognised by what it returns.
    g->m_DepthNormals.m_Mode = 7;
    // Indices above and below the known range both fall back to the deferred entry. Comparing
    // addresses shows that the member itself is returned, not an equal copy.
    EXPECT_EQ(&g->m_Deferred, &g->GetBuiltinShaderSettings(9));
    EXPECT_EQ(&g->m_Deferred, &g->GetBuiltinShaderSettings(-1));
    EXPECT_EQ(7, g->GetBuiltinShaderSettings(kBuiltinShaderDepthNormals).m_Mode);
    EXPECT_EQ(&g->m_LensFlare, &g->GetBuiltinShaderSettings(kBuiltinShaderLensFlare));
    EXPECT_EQ(&g->m_TierSettings_Tier2, &g->GetTierSettings(1));
    // Usage is a percentage of the workers: 25 % of 8 is 2. Zero still gives one worker, and 150 %
    // is held to the 8 there are.
    const struct { int usage, workers, expected; } gi[] = {{25, 8, 2}, {0, 8, 1}, {150, 8, 8}};
    for (const auto& c : gi)
        EXPECT_EQ(c.expected, GraphicsSettings::GetRealtimeGIWorkerCount(c.usage, c.workers)) << c.usage;

    // The only entry is for platform 9. Selecting 4 finds no match and leaves empty defines;
    // selecting 9 then brings in the 0x30.
    PlatformShaderDefines defines;
    defines.shaderPlatform = 9;
    defines.defines_Tier2.bits = 0x30;
    g->m_ShaderDefinesPerShaderCompiler.push_back(defines);
    g->SelectPlatformShaderDefines(4);
    EXPECT_EQ(0u, g->GetActivePlatformDefines().defines_Tier2.bits);
    g->SelectPlatformShaderDefines(9);
    EXPECT_EQ(0x30u, g->GetActivePlatformDefines().defines_Tier2.bits);
}

namespace
{
// At namespace scope so that the captureless refresh lambda can count into it.
int s_LightRefreshes = 0;
}

TEST_F(SettingsTest, GraphicsSettingsStoredFormAndLightSwitches)
{
    GraphicsSettings* g = MakeGameManager<GraphicsSettings>(kGraphicsSettings);
    g->Reset();
    g->m_TierSettings_Tier3.renderingPath = 1;
    g->m_TransparencySortAxis = Vector3f(0, 1, 0);
    g->m_LightsUseLinearIntensity = true;
    PlatformShaderDefines defines;
    defines.defines_Tier1.bits = 5;
    g->m_ShaderDefinesPerShaderCompiler.push_back(defines);
    TypeTree tree;
    dynamic_array<UInt8> bytes;
    WriteWithTypeTree(*g, "GraphicsSettings", tree, bytes);
    // The names are compared in order as well, so a field that is added, renamed or moved in the
    // stored form fails here.
    std::vector<std::string> names;
    for (TypeTreeIterator child = tree.Root().Children(); !child.IsNull(); child = child.Next())
        names.push_back(child.Name());
    const std::vector<std::string> expected = {
        "m_Deferred", "m_DeferredReflections", "m_ScreenSpaceShadows", "m_LegacyDeferred", "m_DepthNormals",
        "m_MotionVectors", "m_LightHalo", "m_LensFlare", "m_AlwaysIncludedShaders", "m_PreloadedShaders",
        "m_SpritesDefaultMaterial", "m_CustomRenderPipeline", "m_TransparencySortMode", "m_TransparencySortAxis",
        "m_TierSettings_Tier1", "m_TierSettings_Tier2", "m_TierSettings_Tier3", "m_ShaderDefinesPerShaderCompiler",
        "m_LightsUseLinearIntensity", "m_LightsUseColorTemperature"};
    EXPECT_EQ(expected, names);

    s_LightRefreshes = 0;
    GraphicsSettings::SetLightRefreshFunction([] { ++s_LightRefreshes; });
    GraphicsSettings* copy = MakeGameManager<GraphicsSettings>(kGraphicsSettings);
    copy->Reset();
    ASSERT_TRUE(ReadThroughTypeTree(tree, bytes, *copy));
    EXPECT_EQ(1, copy->m_TierSettings_Tier3.renderingPath);
    EXPECT_FLOAT_EQ(1.0f, copy->m_TransparencySortAxis.y);
    ASSERT_EQ(1u, copy->m_ShaderDefinesPerShaderCompiler.size());
    EXPECT_EQ(5u, copy->m_ShaderDefinesPerShaderCompiler[0].defines_Tier1.bits);
    EXPECT_TRUE(copy->m_LightsUseLinearIntensity);
    EXPECT_EQ(1, s_LightRefreshes);
    // A second read of the same bytes changes no switch, so the count stays at 1: the refresh
    // follows a change, not a load.
    ASSERT_TRUE(ReadThroughTypeTree(tree, bytes, *copy));
    EXPECT_EQ(1, s_LightRefreshes);

    // Version 10 data loads with both switches off and no refresh.
    const_cast<TypeTreeNode&>(*tree.Root().GetNode()).m_Version = 10;
    // The bytes still have linear intensity on, so the off value below shows that the version
    // decides.
    GraphicsSettings* old = MakeGameManager<GraphicsSettings>(kGraphicsSettings);
    old->Reset();
    ASSERT_TRUE(ReadThroughTypeTree(tree, bytes, *old));
    EXPECT_FALSE(old->m_LightsUseLinearIntensity);
    EXPECT_EQ(1, s_LightRefreshes);
    // Installed through the class and not on one object, so it would otherwise remain for later
    // tests.
    GraphicsSettings::SetLightRefreshFunction(nullptr);
}

TEST_F(SettingsTest, PreloadedCollectionsWarmUpBeforeTheFirstSceneAndDefinesFollowTheDevice)
{
    GraphicsSettings* g = MakeGameManager<GraphicsSettings>(kGraphicsSettings);
    g->Reset();
    auto* collection = static_cast<ShaderVariantCollection*>(
        Object::Produce(TypeOf<ShaderVariantCollection>(), TypeOf<ShaderVariantCollection>(), 0, kMemBaseObject, kCreateObjectDefault));
    collection->Reset();
    // A collection that is gone is skipped.
    g->m_PreloadedShaders.push_back(ShaderVariantCollectionRef{123456});
    // Placed after the missing entry, so the warm-up must carry on past it to reach this one.
    g->m_PreloadedShaders.push_back(ShaderVariantCollectionRef{collection->GetInstanceID()});
    GfxDevice* device = GetRealGfxDeviceUnchecked();
    PlatformShaderDefines defines;
    // Without a device there is no compiler platform to name, and the expectation below becomes 0.
    defines.shaderPlatform = device ? static_cast<int>(GetShaderCompilerPlatform(device->GetRenderer())) : -1;
    defines.defines_Tier1.bits = 0x41;
    g->m_ShaderDefinesPerShaderCompiler.push_back(defines);

    // Two calls in a row must leave the same result as one.
    GraphicsSettingsAfterManagersLoaded();
    GraphicsSettingsAfterManagersLoaded();
    EXPECT_EQ(device ? 0x41u : 0u, g->GetActivePlatformDefines().defines_Tier1.bits);
    // Queued once for later, not run at once.
    EXPECT_FALSE(collection->IsWarmedUp());
    GetEngineCallbacks().beforeFirstSceneLoad.Invoke();
    EXPECT_TRUE(collection->IsWarmedUp());
    // The cut-off word matches both "Error" and "error", so the missing collection must not be
    // reported either.
    EXPECT_EQ(0, CountLogs("rror"));
}
