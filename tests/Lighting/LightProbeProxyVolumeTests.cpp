// Light probe proxy volumes: grid resolution, box and refresh decisions,
// sample points and the texel layout.

#include "Runtime/Camera/LightProbeProxyVolume.h"
#include "Runtime/Camera/LightingBuiltins.h"
#include "Runtime/Camera/LightingSnapshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Texture2DArray.h"
#include "Runtime/Graphics/TextureSettings.h"
#include "Runtime/Graphics/MeshRenderer/LODGroupManager.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "Runtime/Transform/Transform.h"
#include "tests/Lighting/LightingTestSupport.h"

TEST(LightProbeProxyVolume, ResolutionTakesTheNearerPowerOfTwoAndCustomValuesAreCapped)
{
    // n is size times density, with density held in 0.01..1: 10 * 0.5 = 5 lies between 4 and 8 and
    // is nearer to 4. For {3, 5.0f} density becomes 1, n is 3, and the tie between 2 and 4 goes up
    // to 4; with density 5 the answer would be 16.
    struct Case
    {
        float size, density;
        int expected;
    } const cases[] = {{10, 0.5f, 4},  // n 5: 5 - 4 < 8 - 5
                       {12, 0.5f, 8},  // n 6: a tie goes upwards
                       {1, 1.0f, 1},   // below 2
                       {3, 5.0f, 4},   // density at most 1
                       {100, 0.0f, 1},  // density at least 0.01
                       // Damaged sizes: the largest grid, or none.
                       {std::numeric_limits<float>::infinity(), 1.0f, 1 << 30},
                       {3e9f, 1.0f, 1 << 30},
                       {std::numeric_limits<float>::quiet_NaN(), 1.0f, 1},
                       {-7, 1.0f, 1}};
    // 3e9 is beyond the range of a 32-bit int, so it has to be limited before any conversion; 1 <<
    // 30 is the limit. NaN fails ordinary comparisons and must still end at 1.
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, ComputeAutomaticLPPVResolution(c.size, c.density)) << c.size << " " << c.density;

    LightProbeProxyVolume volume;
    volume.boundingBoxMode = kLPPVBoxCustom;
    volume.customBoxSize = Vector3f(4, 4, 4);
    volume.resolutionMode = kLPPVResolutionCustom;
    volume.customResolution[0] = 40;
    volume.customResolution[1] = 0;
    volume.customResolution[2] = 1;
    UpdateVolumeBox(volume);
    UpdateVolumeResolution(volume);
    // Custom values are held in 1..32: 40 becomes 32 and 0 becomes 1.
    EXPECT_EQ(32, volume.resolution[0]);
    EXPECT_EQ(1, volume.resolution[1]);
    EXPECT_EQ(1, volume.resolution[2]);
}

TEST(LightProbeProxyVolume, SamplePointsSitOnTheFacesOrAtCellCentres)
{
    LightProbeProxyVolume volume;
    volume.boundingBoxMode = kLPPVBoxAutomaticWorld;
    LPPVContributor renderer;
    // An AABB takes centre and extents, which are half sizes: z runs from -1 to 1.
    renderer.worldBounds = AABB(Vector3f(10, 0, 0), Vector3f(2, 1, 1)); // x 8..12
    volume.contributors.push_back(renderer);
    volume.resolutionMode = kLPPVResolutionCustom;
    volume.customResolution[0] = 3;
    volume.customResolution[1] = 1;
    volume.customResolution[2] = 2;
    UpdateVolumeBox(volume);
    UpdateVolumeResolution(volume);
    EXPECT_FLOAT_EQ(10.0f, volume.box.m_Center.x);

    std::vector<Vector3f> points;
    // On the faces, the first and last points of an axis lie on the box sides: x steps by 4 / (3 -
    // 1) = 2.
    GetVolumeSamplePoints(volume, points); // faces
    ASSERT_EQ(6u, points.size());
    EXPECT_FLOAT_EQ(8.0f, points[0].x);
    EXPECT_FLOAT_EQ(10.0f, points[1].x);
    EXPECT_FLOAT_EQ(12.0f, points[2].x);
    EXPECT_FLOAT_EQ(0.0f, points[0].y); // one point on y: the centre
    EXPECT_FLOAT_EQ(-1.0f, points[0].z);
    // x runs fastest, then y, then z: with 3 points on x and 1 on y, index 3 is the first point at
    // the second z.
    EXPECT_FLOAT_EQ(1.0f, points[3].z);

    volume.probePositionMode = true; // cell centres
    // The second call replaces the points of the first, or points[0].x would still be 8.
    GetVolumeSamplePoints(volume, points);
    // Three cells of width 4 / 3 put the first centre half a cell in, at about 8.667; on z two
    // cells of width 1 give -0.5.
    EXPECT_NEAR(8.0f + 4.0f / 6.0f, points[0].x, 1e-5f);
    EXPECT_FLOAT_EQ(0.0f, points[0].y);
    EXPECT_FLOAT_EQ(-0.5f, points[0].z);
}

// A grid wider than the cap is stored capped: the next frame's resolution
// is no change, so an automatic volume is not refilled every frame.
TEST(LightProbeProxyVolume, ACappedResolutionStaysCleanOnTheNextFrame)
{
    LightProbeProxyVolume volume;
    volume.boundingBoxMode = kLPPVBoxCustom;
    volume.customBoxSize = Vector3f(4, 4, 4);
    volume.resolutionMode = kLPPVResolutionCustom;
    volume.customResolution[0] = 40;
    volume.customResolution[1] = volume.customResolution[2] = 2;
    UpdateVolumeBox(volume);
    UpdateVolumeResolution(volume);
    EXPECT_TRUE(volume.dirty);
    volume.dirty = false;
    UpdateVolumeBox(volume);
    UpdateVolumeResolution(volume);
    // The stored 32 must not be compared with the raw 40, or each frame would look like a change.
    EXPECT_FALSE(volume.dirty);
    volume.customResolution[2] = 4;
    UpdateVolumeResolution(volume);
    EXPECT_TRUE(volume.dirty);
}

TEST(LightProbeProxyVolume, OnlyAutomaticVolumesGoDirtyWhenTheyMove)
{
    for (int mode : {kLPPVRefreshAutomatic, kLPPVRefreshViaScripting})
    {
        LightProbeProxyVolume volume;
        volume.boundingBoxMode = kLPPVBoxAutomaticWorld;
        volume.refreshMode = mode;
        LPPVContributor renderer;
        renderer.worldBounds = AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
        volume.contributors.push_back(renderer);
        UpdateVolumeBox(volume);
        volume.dirty = false;
        UpdateVolumeBox(volume);
        EXPECT_FALSE(volume.dirty);
        volume.contributors[0].worldBounds.m_Center.x = 5.0f;
        UpdateVolumeBox(volume);
        EXPECT_FLOAT_EQ(5.0f, volume.box.m_Center.x); // the box follows in every mode
        // A volume refreshed by script is not marked for a refill although its box has moved; it
        // waits until it is asked.
        EXPECT_EQ(mode == kLPPVRefreshAutomatic, volume.dirty) << mode;
    }
}

TEST_F(LightingDeviceTest, ProxyVolumeTexelsHoldThreePackedChannelsAndOcclusionPerPoint)
{
    SphericalHarmonicsL2 sh;
    // Nine coefficients per channel, each equal to its own index, so a wrong pick shows in the
    // result: green starts at 9.
    for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
        sh.sh[i] = static_cast<float>(i);
    const Vector4f g = PackSHForTexture(sh, 1, true); // s3, s1, s2, s0 - s6 of green (9..17)
    EXPECT_EQ(Vector4f(12, 10, 11, 9 - 15), g);
    // The last argument decides where the constant term goes: true puts it in w, false in x. The
    // term is 9 - 15 = -6 in both.
    EXPECT_EQ(Vector4f(9 - 15, 12, 10, 11), PackSHForTexture(sh, 1, false));

    LightProbeProxyVolume volume;
    volume.boundingBoxMode = kLPPVBoxCustom;
    volume.customBoxSize = Vector3f(2, 2, 2);
    volume.resolutionMode = kLPPVResolutionCustom;
    volume.customResolution[0] = 2;
    volume.customResolution[1] = 3;
    volume.customResolution[2] = 1;
    UpdateVolumeBox(volume);
    UpdateVolumeResolution(volume);
    UpdateVolumeTextures(volume, true);
    // Four blocks of 2 columns lie side by side: three colour channels, then occlusion. That gives
    // 4 * 2 = 8 by 3 by 1, or 24 texels.
    EXPECT_EQ(8, volume.combined[0].width);
    EXPECT_EQ(3, volume.combined[0].height);
    EXPECT_EQ(24u, volume.realtime[1].texels.size());
    // Each buffer has its hidden float 3D texture, sampled bilinearly and clamped.
    const struct
    {
        const LPPVTexels& t;
        const char* name;
    } textures[] = {{volume.combined[0], "LPPV_CombinedSHCoefficients"},
                    {volume.combined[1], "LPPV_CombinedSHCoefficients"},
                    {volume.realtime[0], "LPPV_RealtimeSHCoefficients"},
                    {volume.realtime[1], "LPPV_RealtimeSHCoefficients"}};
    for (const auto& entry : textures)
    {
        Texture3D* texture = entry.t.texture;
        ASSERT_NE(nullptr, texture) << entry.name;
        EXPECT_STREQ(entry.name, texture->GetName());
        EXPECT_EQ(8, texture->GetWidth());
        EXPECT_EQ(3, texture->GetHeight());
        EXPECT_EQ(1, texture->GetDepth());
        EXPECT_EQ(kTexFormatARGBFloat, texture->GetFormat());
        EXPECT_EQ(1, texture->GetMipmapCount());
        EXPECT_EQ(61, texture->GetHideFlags());
        EXPECT_EQ(kTexFilterBilinear, texture->GetFilterMode());
        EXPECT_EQ(0, texture->GetAnisoLevel());
        const GLTextureSettings& settings = texture->GetSettings();
        EXPECT_EQ(kTexWrapClamp, settings.m_WrapU);
        EXPECT_EQ(kTexWrapClamp, settings.m_WrapV);
        EXPECT_EQ(kTexWrapClamp, settings.m_WrapW);
    }
    // The PPtr is kept in place of a raw pointer because it yields null once the texture is
    // destroyed, which is tested below.
    const PPtr<Texture3D> oldRealtime = volume.realtime[0].texture;

    LightingSnapshot snapshot; // no probes: zero SH, full occlusion
    FillVolumeSH(volume, snapshot, true);
    // A fill writes into the buffer that is not current and then switches, from 0 to 1 here, so
    // what was current is left as it was.
    EXPECT_EQ(1, volume.currentBuffer);
    const LPPVTexels& t = volume.combined[1];
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x)
        {
            // Occlusion starts at column 3 * 2 = 6 of each 8-texel row; columns 0 and 1 belong to
            // the first colour channel.
            EXPECT_EQ(Vector4f(1, 1, 1, 1), t.texels[static_cast<size_t>(y * 8 + 6 + x)]);
            EXPECT_EQ(Vector4f(0, 0, 0, 0), t.texels[static_cast<size_t>(y * 8 + x)]);
        }
    EXPECT_EQ(Vector4f(1, 1, 1, 1), volume.realtime[1].texels[7]);

    // Without realtime lighting the realtime data goes.
    UpdateVolumeTextures(volume, false);
    EXPECT_TRUE(volume.realtime[0].texels.empty());
    EXPECT_TRUE(volume.realtime[1].texels.empty());
    EXPECT_EQ(nullptr, static_cast<Texture3D*>(oldRealtime));
    const PPtr<Texture3D> oldCombined = volume.combined[0].texture;
    ReleaseVolumeTextures(volume);
    EXPECT_EQ(nullptr, static_cast<Texture3D*>(oldCombined));
}

TEST_F(LightingDeviceTest, EveryBatchOfAProxyVolumeFillWritesItsPoints)
{
    // 5 x 5 x 5 points: two batches of sampling, the second one partial.
    LightProbeProxyVolume volume;
    volume.boundingBoxMode = kLPPVBoxCustom;
    volume.customBoxSize = Vector3f(2, 2, 2);
    volume.resolutionMode = kLPPVResolutionCustom;
    volume.customResolution[0] = volume.customResolution[1] = volume.customResolution[2] = 5;
    UpdateVolumeBox(volume);
    UpdateVolumeResolution(volume);
    UpdateVolumeTextures(volume, true);
    // The texels are preset to -1, since fresh zeros could pass for written zero SH. Buffer 1 is
    // the target of the first fill. This has to follow UpdateVolumeTextures, which gives the
    // texels their size.
    for (LPPVTexels* t : {&volume.combined[1], &volume.realtime[1]})
        std::fill(t->texels.begin(), t->texels.end(), Vector4f(-1, -1, -1, -1));
    LightingSnapshot snapshot; // no probes: zero SH, full occlusion
    FillVolumeSH(volume, snapshot, true);
    // Rows are 4 * 5 = 20 texels wide: columns 0..14 hold SH and 15..19 occlusion, so i % 20 >= 15
    // picks the ones.
    for (const LPPVTexels* t : {&volume.combined[1], &volume.realtime[1]})
        for (size_t i = 0; i < t->texels.size(); ++i)
            EXPECT_EQ((i % 20) >= 15 ? Vector4f(1, 1, 1, 1) : Vector4f(0, 0, 0, 0), t->texels[i]) << i;
    ReleaseVolumeTextures(volume);
}

TEST_F(LightingDeviceTest, TheProxyVolumeManagerRefillsOnlyWhatNeedsIt)
{
    LightProbeProxyVolumeManager manager;
    LightProbeProxyVolume asked;
    asked.boundingBoxMode = kLPPVBoxAutomaticWorld;
    asked.refreshMode = kLPPVRefreshViaScripting;
    LPPVContributor renderer;
    renderer.worldBounds = AABB(Vector3f(0, 0, 0), Vector3f(2, 2, 2));
    asked.contributors.push_back(renderer);
    LightProbeProxyVolume automatic = asked;
    automatic.refreshMode = kLPPVRefreshAutomatic;
    // Volumes appear in the render data in the order they are added: asked is entry 0.
    manager.Add(&asked);
    manager.Add(&automatic);
    LightingSnapshot snapshot;

    // Volumes disabled: boxes follow, nothing is filled.
    manager.Update(snapshot, false, false);
    // The second argument of Update switches filling on, the third realtime data. The render data
    // has an entry per volume even when nothing is filled.
    EXPECT_TRUE(asked.combined[0].texels.empty());
    ASSERT_EQ(2u, manager.GetRenderData().size());
    EXPECT_FALSE(manager.GetRenderData()[0].localSpace);

    // Neither volume has been filled yet, so both are filled now, whatever their refresh mode.
    manager.Update(snapshot, true, false);
    EXPECT_EQ(1, asked.currentBuffer);
    EXPECT_FALSE(asked.dirty);
    // Moved: only the automatic volume refills; the other waits to be asked.
    asked.contributors[0].worldBounds.m_Center.x = 3.0f;
    automatic.contributors[0].worldBounds.m_Center.x = 3.0f;
    // The current buffer tells which volume was refilled: asked stays at 1, automatic goes from 1
    // back to 0.
    manager.Update(snapshot, true, false);
    EXPECT_EQ(1, asked.currentBuffer);
    EXPECT_EQ(0, automatic.currentBuffer);
    EXPECT_FLOAT_EQ(3.0f, manager.GetRenderData()[0].center.x);

    // The render data names the current buffer's texture, whose pixels are
    // the filled texels; without realtime data, the default 3D texture.
    const int32_t default3D = LPPVRenderData().realtimeSHTexture;
    {
        const LPPVTexels& current = asked.combined[asked.currentBuffer];
        Texture3D* texture = current.texture;
        ASSERT_NE(nullptr, texture);
        EXPECT_EQ(texture->GetTextureID().m_ID, manager.GetRenderData()[0].combinedSHTexture);
        EXPECT_NE(default3D, manager.GetRenderData()[0].combinedSHTexture);
        EXPECT_EQ(default3D, manager.GetRenderData()[0].realtimeSHTexture);
        // Each texel is four floats, hence the factor 4 below. Occlusion of the first point lies
        // behind three colour blocks, at column 3 * resolution[0].
        const float* pixels = reinterpret_cast<const float*>(texture->GetData());
        const int occlusionColumn = 3 * asked.resolution[0]; // point (0, 0, 0)
        EXPECT_EQ(Vector4f(1, 1, 1, 1), Vector4f(pixels[4 * occlusionColumn], pixels[4 * occlusionColumn + 1],
                                                 pixels[4 * occlusionColumn + 2], pixels[4 * occlusionColumn + 3]));
        EXPECT_EQ(0.0f, pixels[0]);
    }

    // Realtime lighting on: the volume without realtime data refills.
    manager.Update(snapshot, true, true);
    // A script-refreshed volume is refilled here without being asked, because its realtime data is
    // missing; buffer 1 gives way to 0.
    EXPECT_EQ(0, asked.currentBuffer);
    EXPECT_FALSE(asked.realtime[0].texels.empty());
    {
        Texture3D* realtime = asked.realtime[0].texture;
        ASSERT_NE(nullptr, realtime);
        EXPECT_EQ(realtime->GetTextureID().m_ID, manager.GetRenderData()[0].realtimeSHTexture);
    }
    // Realtime lighting off again: the realtime textures go and the render
    // data falls back to the default 3D texture.
    manager.Update(snapshot, true, false);
    EXPECT_TRUE(asked.realtime[0].texels.empty());
    EXPECT_EQ(default3D, manager.GetRenderData()[0].realtimeSHTexture);
    manager.MarkAutomaticVolumesDirty();
    EXPECT_TRUE(automatic.dirty);
    EXPECT_FALSE(asked.dirty);
    ReleaseVolumeTextures(asked);
    ReleaseVolumeTextures(automatic);
}

// The realtime test asks the LOD group manager the LOD module starts.
TEST(LightProbeProxyVolume, RealtimeCoefficientsAreWantedWithRealtimeGIAndALODGroup)
{
    // If a manager already exists, it may hold groups and belong to someone else, so the
    // empty-state check and the clean-up are left out.
    const bool started = GetLODGroupManager() == nullptr;
    InitializeLODGroupManager();
    LODGroupManager* lods = GetLODGroupManager();
    ASSERT_NE(nullptr, lods);
    if (started)
    {
        EXPECT_FALSE(IsLPPVRealtimeWanted(true)) << "no group yet";
    }
    lods->AddGroupSlot();
    EXPECT_TRUE(IsLPPVRealtimeWanted(true));
    // Both conditions are needed: a group alone does not turn realtime coefficients on.
    EXPECT_FALSE(IsLPPVRealtimeWanted(false));
    if (started)
    {
        CleanupLODGroupManager();
        EXPECT_FALSE(IsLPPVRealtimeWanted(true)) << "manager gone";
    }
}

namespace
{
// Sends the object through the writer, which fills bytes by way of the memory cache. Together with
// ReadBinary it carries one object's stored fields over to another of the same type.
dynamic_array<UInt8> WriteBinary(Object& object)
{
    dynamic_array<UInt8> bytes(kMemTempAlloc);
    MemoryCacheWriter cacher(bytes);
    BinaryStreamWriter writer;
    writer.GetCachedWriter().InitWrite(cacher);
    object.VirtualRedirectTransfer(writer);
    // Writing must be completed before bytes is returned, as data may still sit in the writer's
    // cache.
    writer.GetCachedWriter().CompleteWriting();
    return bytes;
}

// Reads the fields back from offset 0 up to bytes.size(), through the same transfer call that
// stored them. It does not mend or wake the object: the caller runs CheckConsistency and
// AwakeAfterLoad itself.
void ReadBinary(Object& object, const dynamic_array<UInt8>& bytes)
{
    MemoryCacheReader cacher(bytes);
    BinaryStreamReader reader;
    reader.GetCachedReader().InitRead(cacher, 0, bytes.size());
    object.VirtualRedirectTransfer(reader);
    reader.GetCachedReader().End();
}

// Returns null if the object could not be made, so callers assert before using the result.
LightProbeProxyVolumeComponent* MakeVolumeComponent(const char* name)
{
    GameObject* go = CreateGameObjectWithComponents(name, {"Transform", "LightProbeProxyVolume"});
    return go ? go->QueryComponent<LightProbeProxyVolumeComponent>() : nullptr;
}
} // namespace

TEST_F(LightingTest, AProxyVolumeComponentKeepsItsStoredSettingsAndMendsDamagedOnes)
{
    LightProbeProxyVolumeComponent* stored = MakeVolumeComponent("Stored");
    ASSERT_NE(nullptr, stored);
    // A new volume's box size is computed on first use.
    EXPECT_TRUE(std::isinf(stored->m_BoundingBoxSize.x));
    stored->m_BoundingBoxMode = kLPPVBoxCustom;
    stored->m_ResolutionMode = kLPPVResolutionCustom;
    stored->m_RefreshMode = kLPPVRefreshViaScripting;
    // 40 is above the grid limit of 32 but is a valid setting: it is stored and loaded as 40 and
    // capped later, when the resolution is worked out.
    stored->m_ResolutionX = 8, stored->m_ResolutionY = 2, stored->m_ResolutionZ = 40;
    stored->m_ProbeDensity = 0.25f;
    stored->m_BoundingBoxSize = Vector3f(4, 2, 6);
    stored->m_BoundingBoxOrigin = Vector3f(1, 0, -1);
    stored->m_ProbePositionMode = true;

    LightProbeProxyVolumeComponent* loaded = MakeVolumeComponent("Loaded");
    ASSERT_NE(nullptr, loaded);
    ReadBinary(*loaded, WriteBinary(*stored));
    // Values are mended before the object wakes and its volume is read.
    loaded->CheckConsistency();
    loaded->AwakeAfterLoad(kDefaultAwakeFromLoad);
    const LightProbeProxyVolume& v = loaded->GetVolume();
    EXPECT_EQ(kLPPVBoxCustom, v.boundingBoxMode);
    EXPECT_EQ(kLPPVResolutionCustom, v.resolutionMode);
    EXPECT_EQ(kLPPVRefreshViaScripting, v.refreshMode);
    EXPECT_EQ(8, v.customResolution[0]);
    EXPECT_EQ(40, v.customResolution[2]);
    EXPECT_EQ(0.25f, v.probeDensity);
    EXPECT_EQ(Vector3f(4, 2, 6), v.customBoxSize);
    EXPECT_EQ(Vector3f(1, 0, -1), v.customBoxOrigin);
    EXPECT_TRUE(v.probePositionMode);
    EXPECT_TRUE(v.dirty);
    // The custom box and the capped custom resolution follow.
    LightProbeProxyVolume copy = v;
    UpdateVolumeBox(copy);
    UpdateVolumeResolution(copy);
    EXPECT_EQ(Vector3f(2, 1, 3), copy.box.m_Extent);
    EXPECT_EQ(32, copy.resolution[2]);

    // Damaged values fall back to usable ones.
    stored->m_BoundingBoxMode = 9;
    // Modes that name no known value, negative ones too, must fall back to the automatic settings.
    stored->m_ResolutionMode = -1;
    stored->m_RefreshMode = 3;
    stored->m_ProbeDensity = std::numeric_limits<float>::quiet_NaN();
    // One negative part spoils the whole size: x and z both go back to infinity, the mark for a
    // size still to be computed.
    stored->m_BoundingBoxSize = Vector3f(-1, 2, 2);
    stored->m_BoundingBoxOrigin = Vector3f(std::numeric_limits<float>::infinity(), 0, 0);
    ReadBinary(*loaded, WriteBinary(*stored));
    loaded->CheckConsistency();
    EXPECT_EQ(kLPPVBoxAutomaticLocal, loaded->m_BoundingBoxMode);
    EXPECT_EQ(kLPPVResolutionAutomatic, loaded->m_ResolutionMode);
    EXPECT_EQ(kLPPVRefreshAutomatic, loaded->m_RefreshMode);
    EXPECT_EQ(1.0f, loaded->m_ProbeDensity);
    EXPECT_TRUE(std::isinf(loaded->m_BoundingBoxSize.x) && std::isinf(loaded->m_BoundingBoxSize.z));
    EXPECT_EQ(0.0f, loaded->m_BoundingBoxOrigin.x);
}

// A volume whose Transform is destroyed sits at the origin instead of
// reading the freed object.
TEST_F(LightingTest, AVolumeWhoseTransformIsDestroyedFallsBackToTheOrigin)
{
    GameObject* go = CreateGameObjectWithComponents("Moved", {"Transform"});
    Transform* transform = go->QueryComponent<Transform>();
    transform->SetPosition(Vector3f(3, 0, 0));
    transform->SetLocalScale(Vector3f(2, 2, 2));
    LightProbeProxyVolume volume;
    volume.transform = transform;
    EXPECT_FLOAT_EQ(3.0f, volume.GetVolumeToWorld().GetPosition().x);
    // The Transform goes before its GameObject, and volume.transform is left as it was; it must be
    // found dead and not followed.
    DestroyObject(transform);
    DestroyObject(go);
    EXPECT_EQ(Vector3f(0, 0, 0), volume.GetVolumeToWorld().GetPosition());
    UpdateVolumeResolution(volume);
    EXPECT_EQ(1, volume.resolution[0]);
}

TEST_F(LightingDeviceTest, AnObjectTakesItsProxyVolumeRecordWhenTheVolumeOrProbeModeChanges)
{
    // A manager that was there before is used and left in place; the test destroys just the one it
    // made.
    const bool ownManager = GetLightProbeProxyVolumeManager() == nullptr;
    if (ownManager)
        CreateLightProbeProxyVolumeManager();
    LightProbeProxyVolumeManager& manager = *GetLightProbeProxyVolumeManager();
    LightProbeProxyVolume volume;
    volume.boundingBoxMode = kLPPVBoxAutomaticWorld;
    LPPVContributor renderer;
    renderer.worldBounds = AABB(Vector3f(1, 2, 3), Vector3f(2, 4, 8));
    volume.contributors.push_back(renderer);
    manager.Add(&volume);
    LightingSnapshot snapshot;
    manager.Update(snapshot, true, true);
    // One entry proves that no other volume is registered, so index 0 is this one.
    ASSERT_EQ(1u, manager.GetRenderData().size());
    // Refers into the manager's render data, so no Update or Remove may come before the last use
    // of record.
    const LPPVRenderData& record = manager.GetRenderData()[0];
    // The two textures must differ, or the checks that tell normal from realtime coefficients
    // would prove nothing.
    ASSERT_NE(record.combinedSHTexture, record.realtimeSHTexture);

    LPPVRenderData got;
    GetProxyVolumeRecord(manager.GetRenderData(), 0, got);
    EXPECT_EQ(record.combinedSHTexture, got.combinedSHTexture);
    // Index 3 is past the single entry: the default record comes back, recognisable by its
    // infinite extents.
    GetProxyVolumeRecord(manager.GetRenderData(), 3, got);
    EXPECT_EQ(LPPVRenderData().combinedSHTexture, got.combinedSHTexture);
    EXPECT_TRUE(std::isinf(got.extents.x));

    const LightingBuiltinIndices& b = GetLightingBuiltins();
    ProxyVolumeTracker tracker;
    tracker.Begin(nullptr);
    RenderNode node{};
    node.probes.lightProbeProxyVolumeIndex = 0;
    SetObjectProxyVolume(tracker, node, 6);
    const Vector3f mn = record.center - record.extents;
    EXPECT_EQ(Vector4f(mn.x, mn.y, mn.z, 0), GetBuiltinVector(b.probeVolumeMin));
    EXPECT_EQ(Vector4f(1, record.localSpace ? 1.0f : 0.0f, record.texelSize, 0), GetBuiltinVector(b.probeVolumeParams));
    EXPECT_EQ(record.combinedSHTexture, GetBuiltinTextureID(b.texProbeVolumeSH));

    // Same volume and mode: nothing is sent again.
    SetBuiltinVector(b.probeVolumeParams, Vector4f(7, 7, 7, 7));
    // The 7s stand where the sent values were; if they survive this call, nothing was sent again.
    SetObjectProxyVolume(tracker, node, 6);
    EXPECT_EQ(Vector4f(7, 7, 7, 7), GetBuiltinVector(b.probeVolumeParams));
    // Realtime probes only: the realtime coefficients.
    SetObjectProxyVolume(tracker, node, 4);
    // The volume is the same as before, so the change of mode alone has to bring the new texture.
    EXPECT_EQ(record.realtimeSHTexture, GetBuiltinTextureID(b.texProbeVolumeSH));
    // No volume: the default record, marked as none.
    node.probes.lightProbeProxyVolumeIndex = -1;
    SetObjectProxyVolume(tracker, node, 4);
    EXPECT_EQ(Vector4f(0, 1, 1, 0), GetBuiltinVector(b.probeVolumeParams));
    EXPECT_EQ(Vector4f(1, 1, 1, 0), GetBuiltinVector(b.probeVolumeSizeInv));

    // The manager holds a pointer to this local volume, so it is removed before the volume goes
    // out of scope.
    manager.Remove(&volume);
    ReleaseVolumeTextures(volume);
    if (ownManager)
        DestroyLightProbeProxyVolumeManager();
}
