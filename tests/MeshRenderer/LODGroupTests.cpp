/*
 * Checks how a group's levels become distance thresholds and fade descriptors, and how a camera's
 * distance then selects a level mask and a fade value. Many tests fill an LODGroup, take a slot
 * from a manager, pass the group to UpdateGroup and read back the record or a camera's masks.
 * Others call SelectLODLevel directly, where mask and fade go in as the previous state and come
 * back as the new one. Time is handed to the `At` calls as a number, so timing rules are tested
 * without waiting.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Runtime/Graphics/MeshRenderer/LODGroupManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "tests/MeshRenderer/MeshRendererTestSupport.h"
#include "tests/Support/LogCapture.h"

namespace
{
// Fade descriptors hold a band width as the raw bits of a float, which this produces: 1.0f becomes
// 0x3F800000.
uint32_t Bits(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, sizeof(b));
    return b;
}

// Appends a level, so callers add heights from largest to smallest to get rising distance
// thresholds. A renderer ID of 0 means the level lists no renderer.
void AddLevel(LODGroup& group, float height, float width = 0.0f, int32_t renderer = 0)
{
    LODLevel level;
    level.screenRelativeHeight = height;
    level.fadeTransitionWidth = width;
    if (renderer != 0)
        level.renderers.push_back(renderer);
    group.levels.push_back(level);
}

// With a field of view of 60 degrees the relative distance is 2 * tan(30 degrees), about 1.1547,
// times the distance to the group: z = 4 gives 4.62 for a group at the origin.
LODCameraParameters PerspectiveAt(float z)
{
    LODCameraParameters camera;
    camera.fieldOfView = 60.0f;
    camera.position = Vector3f(0, 0, z);
    return camera;
}

// A group of size 2 at the origin, with thresholds 2 / 0.6 = 3.33, 2 / 0.3 = 6.67 and 2 / 0.1 =
// 20. The slot has to be taken before UpdateGroup, which fills the record at that slot.
struct ThreeLevelGroup
{
    LODGroupManager manager{kMemRenderer};
    LODGroup group;
    int slot;

    ThreeLevelGroup()
    {
        AddLevel(group, 0.6f);
        AddLevel(group, 0.3f);
        AddLevel(group, 0.1f);
        slot = manager.AddGroupSlot();
        group.groupSlot = slot;
        manager.UpdateGroup(slot, group, Vector3f(0, 0, 0), 2.0f);
    }
};
} // namespace

TEST(LODGroupManagerTest, ThresholdsAreSizeOverHeightAndTheWalkPicksTheFirstLevelFarEnough)
{
    ThreeLevelGroup t;
    const LODGroupSelection& r = t.manager.GetGroupRecord(t.slot);
    EXPECT_EQ(3u, r.levelCount);
    EXPECT_NEAR(3.3333333f, r.thresholds[0], 1e-5f);
    EXPECT_NEAR(6.6666667f, r.thresholds[1], 1e-5f);
    EXPECT_NEAR(20.0f, r.thresholds[2], 1e-4f);
    EXPECT_NEAR(20.0f, r.maxDistance, 1e-4f);
    EXPECT_EQ(0u, r.fadeDescriptors[0]);

    LODDataForCamera data = t.manager.GetCameraLODDataAt(7, PerspectiveAt(4.0f), 0.02f, 1.0);
    // Slot 0 stands for having no group, so one group makes two slots and entry 0 stays without a
    // level.
    ASSERT_EQ(2u, data.slotCount);
    EXPECT_EQ(0, data.activeMasks[0]);
    EXPECT_EQ(0b10, data.activeMasks[t.slot]);
    EXPECT_EQ(0.0f, data.fadeValues[t.slot]);

    // Beyond the largest threshold nothing is drawn.
    data = t.manager.GetCameraLODDataAt(7, PerspectiveAt(40.0f), 0.02f, 2.0);
    EXPECT_EQ(0, data.activeMasks[t.slot]);
}

TEST(LODGroupManagerTest, MaximumLevelStartsTheWalkThere)
{
    ThreeLevelGroup t;
    t.manager.SetMaximumLODLevel(1);
    LODDataForCamera data = t.manager.GetCameraLODDataAt(1, PerspectiveAt(0.5f), 0.02f, 1.0);
    EXPECT_EQ(0b10, data.activeMasks[t.slot]);
}

TEST(LODGroupManagerTest, LodBiasScalesTheDistance)
{
    ThreeLevelGroup t;
    t.manager.SetLODBias(2.0f); // d halves: 2.31 < 3.33 picks level 0
    LODDataForCamera data = t.manager.GetCameraLODDataAt(1, PerspectiveAt(4.0f), 0.02f, 1.0);
    EXPECT_EQ(0b01, data.activeMasks[t.slot]);
}

TEST(LODGroupManagerTest, OrthographicCamerasUseTheSizeAlone)
{
    ThreeLevelGroup t;
    LODCameraParameters camera;
    camera.orthographic = 1;
    camera.orthographicSize = 2.5f; // d = 5 wherever the camera is
    camera.position = Vector3f(100, 0, 0);
    LODDataForCamera data = t.manager.GetCameraLODDataAt(1, camera, 0.02f, 1.0);
    EXPECT_EQ(0b10, data.activeMasks[t.slot]);
}

TEST(LODGroupManagerTest, BandDescriptorCrossFadesInsideTheBandOnly)
{
    LODGroupSelection r = {};
    r.levelCount = 2;
    r.worldSize = 1.0f;
    r.maxDistance = 8.0f;
    r.thresholds[0] = 4.0f;
    r.thresholds[1] = 8.0f;
    // A band of 1 below the threshold of 4 makes levels 0 and 1 overlap between 3 and 4. The fade
    // is the part of the band still ahead: at 3.5 it is (4 - 3.5) / 1 = 0.5.
    r.fadeDescriptors[0] = Bits(1.0f);
    uint8_t mask = 0;
    float fade = 0.0f;
    SelectLODLevel(r, 0, 1, mask, fade, 3.0f, 0.1f); // exactly threshold - band
    EXPECT_EQ(0b01, mask);
    EXPECT_EQ(0.0f, fade);
    SelectLODLevel(r, 0, 1, mask, fade, 3.5f, 0.1f);
    EXPECT_EQ(0b11, mask);
    EXPECT_FLOAT_EQ(0.5f, fade);
}

TEST(LODGroupManagerTest, CrossFadeModeGivesBandsFromTheTransitionWidth)
{
    LODGroupManager manager(kMemRenderer);
    LODGroup group;
    group.fadeMode = kLODFadeCrossFade;
    AddLevel(group, 0.5f, 0.5f);
    AddLevel(group, 0.25f, 0.0f);
    const int slot = manager.AddGroupSlot();
    manager.UpdateGroup(slot, group, Vector3f(0, 0, 0), 2.0f);
    const LODGroupSelection& r = manager.GetGroupRecord(slot);
    float band;
    std::memcpy(&band, &r.fadeDescriptors[0], sizeof(band));
    // The width of 0.5 starts the band halfway between this level's height of 0.5 and the full
    // screen's 1.0, at 0.75. In distance it therefore runs from 2 / 0.75 = 2.67 to 2 / 0.5 = 4.
    EXPECT_NEAR(4.0f - 2.0f / 0.75f, band, 1e-5f);
    EXPECT_EQ(0u, r.fadeDescriptors[1]); // no width, no band
}

TEST(LODGroupManagerTest, PercentageModeInterpolatesBetweenThresholds)
{
    LODGroupManager manager(kMemRenderer);
    LODGroup group;
    group.fadeMode = kLODFadePercentage;
    AddLevel(group, 0.5f);
    AddLevel(group, 0.25f);
    AddLevel(group, 0.1f);
    const int slot = manager.AddGroupSlot();
    manager.UpdateGroup(slot, group, Vector3f(0, 0, 0), 1.0f);
    const LODGroupSelection& r = manager.GetGroupRecord(slot);
    EXPECT_EQ(kLODDescriptorPercentage, r.fadeDescriptors[0]);
    EXPECT_EQ(kLODDescriptorPercentage, r.fadeDescriptors[1]);
    EXPECT_EQ(0u, r.fadeDescriptors[2]);
    uint8_t mask = 0;
    float fade = 0.0f;
    SelectLODLevel(r, 0, 1, mask, fade, 3.0f, 0.1f); // between 2 and 4
    EXPECT_EQ(0b10, mask);
    EXPECT_FLOAT_EQ(0.5f, fade);
    // With a single level in the mask the fade comes back negated, which sets a percentage fade
    // apart from a cross-fade.
    EXPECT_FLOAT_EQ(-0.5f, ComputeLODFade(0b10, mask, fade));
}

TEST(LODGroupManagerTest, ZeroSizedGroupsGetNoFadeDescriptors)
{
    LODGroupManager manager(kMemRenderer);
    LODGroup group;
    group.fadeMode = kLODFadeCrossFade;
    group.animateCrossFading = 1;
    AddLevel(group, 0.5f, 0.5f);
    AddLevel(group, 0.25f, 0.5f);
    const int slot = manager.AddGroupSlot();
    manager.UpdateGroup(slot, group, Vector3f(0, 0, 0), 0.0f);
    // With size 0 the thresholds are 0 too and leave no distance to fade over, so neither the
    // widths nor the animation flag yields a descriptor.
    EXPECT_EQ(0u, manager.GetGroupRecord(slot).fadeDescriptors[0]);
    EXPECT_EQ(0u, manager.GetGroupRecord(slot).fadeDescriptors[1]);
}

TEST(LODGroupManagerTest, AnimatedCrossFadeStepsBetweenLevelsAndFadesOutToCulled)
{
    LODGroupManager manager(kMemRenderer);
    LODGroup group;
    group.fadeMode = kLODFadeCrossFade;
    group.animateCrossFading = 1;
    AddLevel(group, 0.5f);
    AddLevel(group, 0.25f);
    const int slot = manager.AddGroupSlot();
    manager.UpdateGroup(slot, group, Vector3f(0, 0, 0), 1.0f); // thresholds 2 and 4
    const LODGroupSelection& r = manager.GetGroupRecord(slot);
    EXPECT_EQ(kLODDescriptorAnimated, r.fadeDescriptors[0]);
    EXPECT_EQ(kLODDescriptorAnimatedFadeIn, r.fadeDescriptors[1]);

    // Both values carry over from call to call. An empty mask means there is no previous level, so
    // the first selection shows level 0 at once, without a fade.
    uint8_t mask = 0;
    float fade = 0.0f;
    SelectLODLevel(r, 0, 1, mask, fade, 1.0f, 0.25f);
    EXPECT_EQ(0b01, mask);
    // Moving to level 1 from level 0: fade in from the previous level.
    SelectLODLevel(r, 0, 1, mask, fade, 3.0f, 0.25f);
    EXPECT_EQ(0b11, mask);
    EXPECT_EQ(1.0f, fade);
    SelectLODLevel(r, 0, 1, mask, fade, 3.0f, 0.25f);
    EXPECT_EQ(0b11, mask);
    EXPECT_FLOAT_EQ(0.75f, fade);
    // The fade falls from 0.75 to 0.5, 0.25 and 0 in three steps, and at 0 the old level's bit is
    // dropped.
    for (int i = 0; i < 3; ++i)
        SelectLODLevel(r, 0, 1, mask, fade, 3.0f, 0.25f);
    EXPECT_EQ(0b10, mask);
    EXPECT_EQ(0.0f, fade);

    // Beyond the last threshold: last bit with the cull bit, then culled.
    SelectLODLevel(r, 0, 1, mask, fade, 10.0f, 0.5f);
    // The bit above the last level, bit 2 here, stands for culled, so the last level can fade out
    // against nothing.
    EXPECT_EQ(0b110, mask);
    EXPECT_EQ(1.0f, fade);
    SelectLODLevel(r, 0, 1, mask, fade, 10.0f, 0.5f);
    EXPECT_EQ(0b110, mask);
    EXPECT_FLOAT_EQ(0.5f, fade);
    SelectLODLevel(r, 0, 1, mask, fade, 10.0f, 0.5f);
    EXPECT_EQ(0b100, mask);
    EXPECT_EQ(0.0f, fade);
    // Without a time step the cull bit alone.
    mask = 0b10;
    SelectLODLevel(r, 0, 1, mask, fade, 10.0f, 0.0f);
    EXPECT_EQ(0b100, mask);
}

TEST(LODGroupManagerTest, ForcedMaskWins)
{
    ThreeLevelGroup t;
    t.manager.GetGroupRecord(t.slot).forcedMask = 0b100;
    LODDataForCamera data = t.manager.GetCameraLODDataAt(1, PerspectiveAt(1.0f), 0.02f, 1.0);
    EXPECT_EQ(0b100, data.activeMasks[t.slot]);
    EXPECT_EQ(0.0f, data.fadeValues[t.slot]);
}

TEST(LODGroupManagerTest, EighthLevelWithAnimatedFadeWarnsThatCullingCannotFade)
{
    LODGroupManager manager(kMemRenderer);
    LODGroup group;
    group.instanceID = 4242;
    group.fadeMode = kLODFadeCrossFade;
    group.animateCrossFading = 1;
    // Eight levels use up all eight bits of the mask, so none is left to mark the culled state.
    // The heights fall from 0.9 to 0.1125.
    for (int i = 0; i < 8; ++i)
        AddLevel(group, 0.9f / static_cast<float>(i + 1), 0.0f, 100 + i);
    const int slot = manager.AddGroupSlot();
    LogCapture::Scope capture;
    manager.UpdateGroup(slot, group, Vector3f(0, 0, 0), 1.0f);
    ASSERT_EQ(1, LogCapture::CountExactly("Cross-fading from LOD7 to Culled is disabled."));
    EXPECT_EQ(kLogModeWarning, LogCapture::Entries()[0].mode & kLogModeWarning);
    EXPECT_EQ(4242, LogCapture::Entries()[0].instanceID);
    EXPECT_EQ(kLODDescriptorAnimatedFadeIn, manager.GetGroupRecord(slot).fadeDescriptors[7]);
}

TEST(LODGroupManagerTest, CameraStatesUpdateAtMostEveryMillisecondAndGoStale)
{
    ThreeLevelGroup t;
    LODDataForCamera data = t.manager.GetCameraLODDataAt(3, PerspectiveAt(4.0f), 0.02f, 1.0);
    EXPECT_EQ(0b10, data.activeMasks[t.slot]);
    // Only 0.5 ms after the last update the new position is ignored; at 1.01 it counts, and the
    // relative distance of 1.15 picks level 0.
    data = t.manager.GetCameraLODDataAt(3, PerspectiveAt(1.0f), 0.02f, 1.0005);
    EXPECT_EQ(0b10, data.activeMasks[t.slot]); // too soon: old masks
    data = t.manager.GetCameraLODDataAt(3, PerspectiveAt(1.0f), 0.02f, 1.01);
    EXPECT_EQ(0b01, data.activeMasks[t.slot]);
    t.manager.GetCameraLODDataAt(4, PerspectiveAt(1.0f), 0.02f, 1.5);
    EXPECT_EQ(2u, t.manager.GetCameraStateCount());
    t.manager.RemoveStaleCamerasAt(1.61); // camera 3 is 0.6 s old
    EXPECT_EQ(1u, t.manager.GetCameraStateCount());
    t.manager.RemoveCamera(4);
    EXPECT_EQ(0u, t.manager.GetCameraStateCount());
}

TEST(LODGroupManagerTest, NewSlotsGrowEveryCameraState)
{
    ThreeLevelGroup t;
    t.manager.GetCameraLODDataAt(3, PerspectiveAt(4.0f), 0.02f, 1.0);
    const int second = t.manager.AddGroupSlot();
    LODDataForCamera data = t.manager.GetCameraLODDataAt(3, PerspectiveAt(4.0f), 0.02f, 2.0);
    EXPECT_EQ(3u, data.slotCount);
    EXPECT_EQ(0, data.activeMasks[second]);
}

TEST(LODGroupManagerTest, ComputeLODFadeClampsAwayFromTheMiddle)
{
    // The lower level gets the fade and the higher one 1 minus it, so the pair adds up to 1.
    // Exactly 0.5 is moved to 0.499, which keeps the two values apart.
    EXPECT_FLOAT_EQ(0.499f, ComputeLODFade(0b01, 0b11, 0.5f));
    EXPECT_FLOAT_EQ(0.501f, ComputeLODFade(0b10, 0b11, 0.5f));
    EXPECT_FLOAT_EQ(-0.3f, ComputeLODFade(0b01, 0b01, 0.3f));
    EXPECT_EQ(0.0f, ComputeLODFade(0b01, 0b01, 0.0f));
    EXPECT_EQ(0.0f, ComputeLODFade(0b11, 0b11, 0.4f));
    EXPECT_EQ(0.0f, ComputeLODFade(0b01, 0b111, 0.4f));
    // The ends are clamped to 0.001 and 0.999, because a result of 0 means no fade.
    EXPECT_FLOAT_EQ(0.001f, ComputeLODFade(0b01, 0b11, 0.0f));
    EXPECT_FLOAT_EQ(1.0f - 0.999f, ComputeLODFade(0b10, 0b11, 1.0f));
}

TEST(LODGroupManagerTest, FadeShaderParamsQuantiseAndPickTheKeyword)
{
    float v[4];
    int keyword = -1;
    GetLODFadeShaderParams(-0.3f, v, keyword);
    EXPECT_FLOAT_EQ(0.3f, v[0]);
    // 0.3 * 16 = 4.8 is cut down to 4 sixteenths, and 1.0 is capped at 15 sixteenths. The sign
    // picks the keyword: negative gives 1, positive 2 and zero 0.
    EXPECT_FLOAT_EQ(4.0f / 16.0f, v[1]);
    EXPECT_EQ(1, keyword);
    GetLODFadeShaderParams(1.0f, v, keyword);
    EXPECT_FLOAT_EQ(15.0f / 16.0f, v[1]);
    EXPECT_EQ(2, keyword);
    GetLODFadeShaderParams(0.0f, v, keyword);
    EXPECT_EQ(0, keyword);
}

TEST(LODGroupManagerTest, RendererMembershipIsOneBitPerListingLevel)
{
    LODGroup group;
    group.groupSlot = 5;
    AddLevel(group, 0.5f, 0.0f, 11);
    AddLevel(group, 0.3f, 0.0f, 12);
    AddLevel(group, 0.1f, 0.0f, 11);
    int32_t slot;
    uint8_t mask;
    GetRendererLODMembership(&group, 11, slot, mask);
    EXPECT_EQ(5, slot);
    EXPECT_EQ(0b101, mask);
    GetRendererLODMembership(nullptr, 11, slot, mask);
    EXPECT_EQ(-1, slot);
    EXPECT_EQ(0, mask);

    // These addresses point to no object, so the removal may compare the pointers but not follow
    // them.
    Renderer* a = reinterpret_cast<Renderer*>(0x10);
    Renderer* b = reinterpret_cast<Renderer*>(0x20);
    group.rendererPointers.push_back(a);
    group.rendererPointers.push_back(b);
    RemoveRendererFromLODGroup(group, a);
    ASSERT_EQ(1u, group.rendererPointers.size());
    EXPECT_EQ(b, group.rendererPointers[0]);
}

TEST_F(MeshRendererTest, GlobalLODGroupManagerHoldsOnlyTheNoGroupSlot)
{
    EXPECT_GE(GetLODReferencePointSystem(), 0);
    EXPECT_GE(GetLODGroupRebuildSystem(), 0);
    EXPECT_NE(GetLODReferencePointSystem(), GetLODGroupRebuildSystem());
    LODGroupManager* manager = GetLODGroupManager();
    ASSERT_NE(nullptr, manager);
    EXPECT_EQ(0, manager->GetIndex());
    // Holds only if earlier tests left no group slot in the shared manager, since slots are not
    // handed back.
    EXPECT_EQ(1u, manager->GetGroupSlotCount());
    EXPECT_EQ(1.0f, manager->GetLODBias());
    EXPECT_EQ(0.5f, manager->GetCrossFadeDuration());
    dynamic_array<LODGroupManager*> managers(kMemTempAlloc);
    LODGroupManager::CollectManagers(managers, 0);
    ASSERT_GE(managers.size(), 1u);
    EXPECT_EQ(manager, managers[0]);
    manager->UpdateChangedGroups(); // no group object exists: nothing to do
    LODDataForCamera data = manager->GetCameraLODData(9, PerspectiveAt(1.0f), 0.02f);
    EXPECT_EQ(1u, data.slotCount);
    EXPECT_EQ(0, data.activeMasks[0]);
    // The query above created a state for camera 9 in the global manager; removing it keeps it out
    // of later tests.
    manager->RemoveCamera(9);
}
