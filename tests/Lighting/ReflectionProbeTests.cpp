// Reflection probes: refresh scheduling over frames, the texture pool, the
// resolution limits, and the per-renderer choice of probes and blend.

#include <cmath>
#include <limits>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/Camera/LightingBuiltins.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/SkyboxDrawing.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Transform/Transform.h"
#include "tests/Lighting/LightingTestSupport.h"
#include "tests/Support/LogCapture.h"
#include "Runtime/Allocator/MemoryManager.h"

namespace
{
// Drives reflection probes by hand: a test registers probes with a manager, asks for a refresh
// through RenderProbe and then calls ProcessRefreshSteps once per simulated frame until the result
// texture is valid. Other tests skip rendering and check which probes a renderer's bounds or
// anchor select, and how they blend. The render services and the quality settings are global, so
// the fixture sets them before each test and clears them afterwards. Tests built on probe
// components create the global manager instead of using the fixture's own, and destroy it
// themselves.
class ReflectionProbeTest : public LightingDeviceTest
{
protected:
    void SetUp() override
    {
        LightingDeviceTest::SetUp();
        // A skip in the base SetUp does not end this function by itself. Past this point m_Quality
        // would be needed, and it is still null after an early return.
        if (IsSkipped())
            return;
        m_Quality = NewTestObject<QualitySettings>();
        SetGameManager(kQualitySettings, m_Quality);
        SetRealtime(true);
        SetReflectionProbeRenderServices(ReflectionProbeRenderServices());
    }
    void TearDown() override
    {
        // The services may hold function pointers that a test installed; resetting them keeps
        // those hooks from running in later tests. The manager goes next, while the probes it was
        // given still exist as members of the fixture.
        SetReflectionProbeRenderServices(ReflectionProbeRenderServices());
        delete m_Manager;
        m_Manager = nullptr;
        SetGameManager(kQualitySettings, nullptr);
        LightingDeviceTest::TearDown();
    }
    void SetRealtime(bool on)
    {
        m_Quality->GetCurrentMutable().realtimeReflectionProbes = on;
    }
    // Takes the next slot of m_Probes, so a test can add four probes at most: RemoveProbe does not
    // hand a slot back. IDs count from 1001, because the counter has already moved on when it is
    // read. The probe is registered with these defaults, so a test that edits its box or mode
    // afterwards calls RebuildProbeData before reading the frame data.
    ReflectionProbe* AddProbe(const char* name, int resolution = 32)
    {
        ReflectionProbe* probe = &m_Probes[m_ProbeCount++];
        probe->name = name;
        probe->instanceID = 1000 + m_ProbeCount;
        probe->mode = kReflectionProbeRealtime;
        probe->refreshMode = kReflectionProbeRefreshViaScripting;
        probe->resolution = resolution;
        probe->hdr = false;
        m_Manager->AddProbe(probe);
        return probe;
    }

    QualitySettings* m_Quality = nullptr;
    // Created with the fixture rather than in SetUp, so TearDown has a manager to delete even when
    // the test was skipped.
    ReflectionProbeManager* m_Manager = new ReflectionProbeManager();
    ReflectionProbe m_Probes[4];
    int m_ProbeCount = 0;
};

// The copy service is a plain function pointer without user data, so the manager and probe reach
// the hook through these two globals. Both must be set before a refresh runs with the hook
// installed.
ReflectionProbeManager* s_Reentered = nullptr;
ReflectionProbe* s_ReenteredProbe = nullptr;
// Stands in for the cubemap copy and asks for a forced refresh of the same probe while its refresh
// is still being processed, which is the recursion the manager has to refuse.
void CopyAndReschedule(RenderTexture*, RenderTexture*)
{
    s_Reentered->RenderProbe(s_ReenteredProbe, kReflectionProbeNoTimeSlicing, 0, true);
}
}

namespace
{
Vector4f s_ProbeSkyColor;
// Replaces the render into the cubemap: it draws nothing, but sets up the sky lighting while a
// probe is being rendered and records the light colour that results.
void RenderSkyLighting(Camera&, RenderTexture*, int)
{
    SetupSkyboxLighting();
    s_ProbeSkyColor = GetBuiltinVector(GetLightingBuiltins().lightColor0);
}
} // namespace

TEST_F(ReflectionProbeTest, AProbesSkyTakesTheSunsDirectionButNotItsColour)
{
    MakeRenderSettings();
    MakeLight(kLightDirectional);
    SetupSkyboxLighting();
    // The control case: the same setup outside a probe render leaves the sun's colour in place, so
    // the zeros expected further down come from the probe render and not from a missing light.
    EXPECT_GT(GetBuiltinVector(GetLightingBuiltins().lightColor0).x, 0.5f) << "a camera's sky";
    ReflectionProbeRenderServices services;
    services.renderToCubemap = &RenderSkyLighting;
    SetReflectionProbeRenderServices(services);
    // Starts from a value that is not zero, so the checks below fail if the hook is never called.
    s_ProbeSkyColor = Vector4f(1, 1, 1, 1);
    ReflectionProbe* probe = AddProbe("Probe");
    m_Manager->RenderProbe(probe, kReflectionProbeNoTimeSlicing, 0, false);
    // The bound of four frames turns a refresh that never finishes into a failed assertion instead
    // of an endless loop.
    for (int frame = 0; frame < 4 && !probe->realtimeTextureValid; ++frame)
        m_Manager->ProcessRefreshSteps();
    ASSERT_TRUE(probe->realtimeTextureValid);
    EXPECT_EQ(0.0f, s_ProbeSkyColor.x);
    EXPECT_EQ(0.0f, s_ProbeSkyColor.y);
    EXPECT_EQ(0.0f, s_ProbeSkyColor.z);
    m_Manager->RemoveProbe(probe);
}

TEST_F(ReflectionProbeTest, ARefreshFinishesOnTheFrameItsSlicingGives)
{
    struct Case
    {
        int slicing;
        int finishingFrame;
    } const cases[] = {
        {kReflectionProbeIndividualFaces, 8}, {kReflectionProbeAllFacesAtOnce, 3}, {kReflectionProbeNoTimeSlicing, 1}};
    // Each pass registers a new probe and removes it at the end, so no refresh overlaps another,
    // which is what lets a single pool entry serve all three.
    for (const Case& c : cases)
    {
        ReflectionProbe* probe = AddProbe("Probe");
        m_Manager->RenderProbe(probe, c.slicing, 0, false);
        EXPECT_TRUE(probe->rendering);
        int frame = 0;
        while (!probe->realtimeTextureValid && frame < 20)
        {
            const bool finished = m_Manager->ProcessRefreshSteps();
            ++frame;
            // The result reports a finish step taken from the time-sliced queue.
            EXPECT_EQ(c.slicing != kReflectionProbeNoTimeSlicing && probe->realtimeTextureValid, finished);
        }
        EXPECT_EQ(c.finishingFrame, frame) << c.slicing;
        EXPECT_FALSE(probe->rendering);
        EXPECT_FALSE(probe->refreshPending);
        ASSERT_NE(nullptr, probe->GetRealtimeTexture());
        EXPECT_EQ(probe->realtimeTextureID, GetProbeTexture(*probe));
        // The finished probe's data entry names its texture.
        EXPECT_EQ(static_cast<uint32_t>(probe->GetRealtimeTexture()->GetTextureID().m_ID),
                  m_Manager->GetProbeData().entries[probe->dataIndex].textureID);
        // The pool entry is a loan for the time of the refresh; the finished result lives in the
        // probe's own realtime texture.
        EXPECT_EQ(nullptr, probe->poolEntry);
        m_Manager->RemoveProbe(probe);
    }
    // Every refresh returned its entry; one entry served all three.
    ASSERT_EQ(1u, m_Manager->GetPool().size());
    EXPECT_TRUE(m_Manager->GetPool()[0]->free);
    m_Manager->ReleaseFreePoolEntries(true);
    EXPECT_TRUE(m_Manager->GetPool().empty());
}

TEST_F(ReflectionProbeTest, ForcedRefreshesQueueOnceAndWaitForTheQualityFlag)
{
    ReflectionProbe* probe = AddProbe("Probe");
    m_Manager->RenderProbe(probe, kReflectionProbeNoTimeSlicing, 0, true);
    // The second request finds the probe already queued and adds no step, so the count stays at 1.
    m_Manager->RenderProbe(probe, kReflectionProbeNoTimeSlicing, 0, true);
    EXPECT_EQ(1u, m_Manager->GetImmediateStepCount());

    // With the flag off the step is held back, not dropped: the count stays at 1 and no texture
    // appears. Turning the flag on again lets the same step run without a new request.
    SetRealtime(false);
    EXPECT_FALSE(m_Manager->ProcessRefreshSteps());
    EXPECT_EQ(1u, m_Manager->GetImmediateStepCount());
    EXPECT_FALSE(probe->realtimeTextureValid);

    SetRealtime(true);
    m_Manager->ProcessRefreshSteps();
    EXPECT_EQ(0u, m_Manager->GetImmediateStepCount());
    EXPECT_TRUE(probe->realtimeTextureValid);
}

TEST_F(ReflectionProbeTest, AForcedRefreshReturnsTheEntryARunningRefreshHeld)
{
    ReflectionProbe* probe = AddProbe("Probe");
    m_Manager->RenderProbe(probe, kReflectionProbeIndividualFaces, 0, false);
    // One step is enough for the refresh to take a pool entry, while individual faces need eight
    // frames to finish, so the next request arrives in the middle of it.
    m_Manager->ProcessRefreshSteps();
    ASSERT_NE(nullptr, probe->poolEntry);
    ProbeRenderPoolEntry* first = probe->poolEntry;

    // The forced request gives the entry back inside RenderProbe itself, before any further step
    // is processed. The probe must not keep pointing at an entry that is marked free and may be
    // lent out again.
    m_Manager->RenderProbe(probe, kReflectionProbeAllFacesAtOnce, 0, true);
    EXPECT_EQ(nullptr, probe->poolEntry);
    EXPECT_TRUE(first->free);
    for (int frame = 0; frame < 20 && m_Manager->GetTimeSlicedStepCount() > 0; ++frame)
        m_Manager->ProcessRefreshSteps();
    EXPECT_TRUE(probe->realtimeTextureValid);
    // The dropped entry was taken again rather than a second pair of cubes made.
    ASSERT_EQ(1u, m_Manager->GetPool().size());
    EXPECT_EQ(first, m_Manager->GetPool()[0]);
    EXPECT_TRUE(first->free);
}

TEST_F(ReflectionProbeTest, SchedulingRefusesDisabledProbesAndRecursion)
{
    // Never given to the manager, which is what counts as disabled here: the request logs the
    // message and queues nothing.
    ReflectionProbe outside;
    outside.name = "Outside";
    m_Manager->RenderProbe(&outside, kReflectionProbeNoTimeSlicing, 0, true);
    EXPECT_TRUE(LogCapture::Contains("Attempting to update a disabled Reflection Probe. Action will be ignored."));
    EXPECT_EQ(0u, m_Manager->GetImmediateStepCount());

    ReflectionProbe* probe = AddProbe("Mirror");
    ReflectionProbeRenderServices services;
    services.copyCubemap = &CopyAndReschedule;
    SetReflectionProbeRenderServices(services);
    s_Reentered = m_Manager;
    s_ReenteredProbe = probe;
    m_Manager->RenderProbe(probe, kReflectionProbeNoTimeSlicing, 0, true);
    // Runs the queued refresh, which reaches CopyAndReschedule. A count of 0 afterwards shows that
    // the first step was consumed and the nested request added none.
    m_Manager->ProcessRefreshSteps();
    EXPECT_TRUE(LogCapture::Contains(
        "Reflection Probe 'Mirror' cannot schedule a refresh at this point. Recursive rendering has been detected."));
    EXPECT_EQ(0u, m_Manager->GetImmediateStepCount());
}

TEST_F(ReflectionProbeTest, ResolutionsOutsideTheLimitsAreClampedWithAWarning)
{
    struct Case
    {
        int resolution, expected;
        const char* warning;
    } const cases[] = {
        {8, 16, "The minimum cubemap resolution is 16. The reflection probe 'Tiny' will use this resolution instead "
                "when baking the cubemap."},
        {4096, 2048, "The maximum cubemap resolution is 2048. The reflection probe 'Tiny' will use this resolution "
                     "instead when baking the cubemap."},
        {64, 64, nullptr},
    };
    for (const Case& c : cases)
    {
        ReflectionProbe probe;
        probe.name = "Tiny";
        probe.resolution = c.resolution;
        probe.hdr = false;
        // Counts the message before and after instead of only looking for it, so a copy already in
        // the log cannot satisfy the check.
        const int before = c.warning ? LogCapture::Count(c.warning) : 0;
        EXPECT_EQ(c.expected, GetProbeResolution(probe, 0, true));
        if (c.warning)
        {
            EXPECT_EQ(before + 1, LogCapture::Count(c.warning));
        }
        // Tests the requested size, not the clamped one: 4096 leaves here, while 8 goes on and
        // creates a cube of 16.
        if (c.resolution > 2048)
            continue; // not worth a 2048 cube on a software device
        RenderTexture* texture = CreateProbeTexture(probe, 0);
        ASSERT_NE(nullptr, texture);
        EXPECT_EQ(c.expected, texture->GetWidth());
        EXPECT_EQ(kTexDimCube, texture->GetDimension());
        EXPECT_EQ(61, texture->GetHideFlags());
        // The probe is a local that no manager knows, so the test has to destroy the texture it
        // asked for.
        DestroyObject(texture);
    }
    ReflectionProbe probe;
    // No such mode exists; the lookup answers with ID 0 and logs the number instead of failing.
    probe.mode = 7;
    EXPECT_EQ(0, GetProbeTexture(probe));
    EXPECT_TRUE(LogCapture::Contains("Unknown probe mode: 7"));
}

TEST_F(ReflectionProbeTest, RenderersBlendTheProbesTheirBoundsTouch)
{
    ReflectionProbe* big = AddProbe("Big");
    big->mode = kReflectionProbeBaked;
    // Box sizes are full widths: 6 wide around offset 2 gives 2 - 3 = -1 to 2 + 3 = 5.
    big->boxSize = Vector3f(6, 2, 2);
    big->boxOffset = Vector3f(2, 0, 0); // x -1..5: holds the small box
    ReflectionProbe* small = AddProbe("Small");
    small->mode = kReflectionProbeBaked;
    small->boxSize = Vector3f(2, 2, 2);
    small->boxProjection = true;
    ReflectionProbe* far = AddProbe("Far");
    far->mode = kReflectionProbeBaked;
    far->boxSize = Vector3f(1, 1, 1);
    far->boxOffset = Vector3f(100, 0, 0);
    // The highest importance of the three, but its box at x 99.5..100.5 does not touch the first
    // renderer, so it must not displace the two that do.
    far->importance = 5;
    // The boxes were changed after AddProbe registered the probes, so the frame data is rebuilt
    // before it is used.
    m_Manager->RebuildProbeData();
    const ReflectionProbeFrameData& data = m_Manager->GetProbeData();
    const NodeReflectionProbes& fallback = data.defaultBlock;
    // Infinite extents mark the default block; the test uses them further down to recognise that
    // it was chosen.
    EXPECT_TRUE(std::isinf(fallback.slots[0].extents[0]));

    // x -2..0: half of the renderer's volume 8 lies in both boxes; the small
    // box, nearer, comes first.
    ReflectionProbeAnchorResult node;
    node.bounds = AABB(Vector3f(-1, 0, 0), Vector3f(1, 1, 1));

    // Equal importance, the small box inside the big one: its share of the
    // renderer's volume.
    NodeReflectionProbes out;
    GetNodeReflectionProbes(data, 1, node, fallback, out);
    // The renderer is 2 * 2 * 2 = 8 in volume. The small box covers x -1..0 of it, 1 * 2 * 2 = 4,
    // which gives 4 / 8.
    EXPECT_FLOAT_EQ(4.0f / 8.0f, out.blendFactor);
    // Box projection grew the small box to hold the renderer (x -2..1).
    EXPECT_FLOAT_EQ(-0.5f, out.slots[0].center[0]);
    EXPECT_FLOAT_EQ(1.5f, out.slots[0].extents[0]);
    EXPECT_FLOAT_EQ(2.0f, out.slots[1].center[0]);
    EXPECT_FLOAT_EQ(3.0f, out.slots[1].extents[0]);

    // Usage off, and bounds touching nothing: the default block.
    GetNodeReflectionProbes(data, 0, node, fallback, out);
    EXPECT_EQ(0.0f, out.blendFactor);
    ReflectionProbeAnchorResult away;
    away.bounds = AABB(Vector3f(50, 50, 50), Vector3f(1, 1, 1));
    GetNodeReflectionProbes(data, 1, away, fallback, out);
    EXPECT_EQ(0.0f, out.blendFactor);
    EXPECT_TRUE(std::isinf(out.slots[0].extents[0]));

    // One probe: blend probes gives 1, blend with the sky gives the share.
    ReflectionProbeAnchorResult edge;
    edge.bounds = AABB(Vector3f(100.5f, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)); // half inside "Far"
    // The same renderer is asked twice. Its x range is 100..101 and the box ends at 100.5, so half
    // of it is covered: usage 1 ignores that and gives 1, usage 2 gives 0.5 and takes the second
    // slot from the default block.
    GetNodeReflectionProbes(data, 1, edge, fallback, out);
    EXPECT_EQ(1.0f, out.blendFactor);
    GetNodeReflectionProbes(data, 2, edge, fallback, out);
    EXPECT_FLOAT_EQ(0.5f, out.blendFactor);
    EXPECT_EQ(fallback.slots[1].textureID, out.slots[1].textureID);

    // An anchor holding a probe forces it alone, unblended; any other anchor
    // moves the bounds onto itself.
    Light* anchorObject = MakeLight(1, Vector3f(7, 8, 9));
    Transform* anchor = anchorObject->GetGameObject().QueryComponent<Transform>();
    ReflectionProbeAnchorResult forced;
    // The bounds passed in lie around x -1, far from this probe, so centre 100 in the first slot
    // can come from the forced index alone.
    ResolveProbeAnchor(data, m_Manager->GetEnabledProbes(), anchor, far, node.bounds, forced);
    EXPECT_EQ(far->dataIndex, forced.forcedIndex);
    GetNodeReflectionProbes(data, 1, forced, fallback, out);
    EXPECT_EQ(1.0f, out.blendFactor);
    EXPECT_FLOAT_EQ(100.0f, out.slots[0].center[0]);
    ReflectionProbeAnchorResult moved;
    ResolveProbeAnchor(data, m_Manager->GetEnabledProbes(), anchor, nullptr, node.bounds, moved);
    EXPECT_EQ(-1, moved.forcedIndex);
    // The centre moves to the anchor, hence y = 8, while the extent of 1 is kept.
    EXPECT_FLOAT_EQ(8.0f, moved.bounds.m_Center.y);
    EXPECT_FLOAT_EQ(1.0f, moved.bounds.m_Extent.x);
}

// Teardown frees objects by type in any order: a probe whose game object and
// transform went first reads as at the origin while another probe leaves, and
// a destroyed probe takes its own result texture with it.
TEST_F(ReflectionProbeTest, ProbeComponentsOutliveTheirTransformsAndReleaseTheirResults)
{
    // Components register with the global manager, not with the fixture's m_Manager, so this test
    // needs its own and destroys it at the end.
    CreateReflectionProbeManager();
    ReflectionProbeManager* manager = GetReflectionProbeManagerPtr();
    auto make = [](const char* name, const Vector3f& position) {
        GameObject* go = CreateGameObjectWithComponents(name, {"Transform", "ReflectionProbe"});
        go->QueryComponent<Transform>()->SetPosition(position);
        ReflectionProbeComponent* probe = go->QueryComponent<ReflectionProbeComponent>();
        // The component is switched off while its fields change and on again afterwards, so that
        // it registers with the final settings.
        probe->SetEnabled(false);
        probe->m_Mode = kReflectionProbeRealtime;
        probe->m_RefreshMode = kReflectionProbeRefreshViaScripting;
        probe->m_Resolution = 16;
        probe->m_HDR = false;
        probe->SetEnabled(true);
        return probe;
    };
    ReflectionProbeComponent* a = make("A", Vector3f(1, 2, 3));
    ReflectionProbeComponent* b = make("B", Vector3f(5, 0, 0));
    ASSERT_EQ(2u, manager->GetEnabledProbes().size());
    EXPECT_FLOAT_EQ(5.0f, b->GetProbe().GetPosition().x);

    manager->RenderProbe(&a->GetProbe(), kReflectionProbeNoTimeSlicing, 0, true);
    for (int frame = 0; frame < 4 && !a->GetProbe().realtimeTextureValid; ++frame)
        manager->ProcessRefreshSteps();
    // The ID is kept as a plain number because it is looked up again after the probe is gone, when
    // the component can no longer be asked.
    const int32_t result = a->GetProbe().realtimeTextureID;
    ASSERT_NE(0, result);
    ASSERT_NE(nullptr, FindLiveObject(result));

    // Fetched first, since the lookup goes through the game object that the next line destroys.
    // Destroying that object leaves its transform and probe alive, so the transform is destroyed
    // separately.
    Transform* bTransform = b->GetGameObject().QueryComponent<Transform>();
    DestroyObject(&b->GetGameObject());
    DestroyObject(bTransform);
    ASSERT_EQ(2u, manager->GetEnabledProbes().size());
    EXPECT_EQ(Vector3f(0, 0, 0), b->GetProbe().GetPosition());

    DestroyObject(a);
    EXPECT_EQ(nullptr, FindLiveObject(result));
    ASSERT_EQ(1u, manager->GetEnabledProbes().size());
    // With the first probe gone the remaining one sits at index 0. Its entry reads x = 0 instead
    // of the earlier 5, because its transform no longer exists.
    EXPECT_EQ(0, b->GetProbe().dataIndex);
    EXPECT_FLOAT_EQ(0.0f, manager->GetProbeData().entries[0].localToWorld.GetPosition().x);
    DestroyObject(b);
    EXPECT_TRUE(manager->GetEnabledProbes().empty());
    DestroyReflectionProbeManager();
}

// A renderer anchored on a probe's game object takes that probe alone,
// wherever its bounds are; the probe's own box is what it shows.
TEST_F(ReflectionProbeTest, ARendererAnchoredOnAProbeTakesThatProbe)
{
    // FillNodeReflectionProbes is given no manager, so the probes have to be in the global one.
    CreateReflectionProbeManager();
    auto make = [](const char* name, const Vector3f& position, const Vector3f& boxOffset) {
        GameObject* go = CreateGameObjectWithComponents(name, {"Transform", "ReflectionProbe"});
        go->QueryComponent<Transform>()->SetPosition(position);
        ReflectionProbeComponent* probe = go->QueryComponent<ReflectionProbeComponent>();
        probe->SetEnabled(false);
        probe->m_Mode = kReflectionProbeBaked;
        probe->m_BoxSize = Vector3f(2, 2, 2);
        probe->m_BoxOffset = boxOffset;
        probe->SetEnabled(true);
        return probe;
    };
    ReflectionProbeComponent* near = make("Near", Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    // Its box lies away from the probe itself: bounds moved onto the
    // anchor would touch no probe.
    ReflectionProbeComponent* held = make("Held", Vector3f(50, 0, 0), Vector3f(10, 0, 0));
    // Indices follow the order of creation here: "Near" is 0 and "Held" is 1, which the checks
    // below rely on.
    ASSERT_EQ(1, held->GetProbe().dataIndex);
    Transform* anchor = held->GetGameObject().QueryComponent<Transform>();
    const AABB bounds(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)); // inside "Near" only

    int16_t indices[2];
    float blend = 0.0f;
    FillNodeReflectionProbes(1, anchor, bounds, indices, blend);
    EXPECT_EQ(1, indices[0]);
    // -1 means that there is no second probe, which goes with the blend of 1.
    EXPECT_EQ(-1, indices[1]);
    EXPECT_EQ(1.0f, blend);
    // The same bounds without an anchor fall back to the choice by overlap and find "Near".
    FillNodeReflectionProbes(1, nullptr, bounds, indices, blend);
    EXPECT_EQ(0, indices[0]);
    DestroyObject(near);
    DestroyObject(held);
    DestroyReflectionProbeManager();
}

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's allocation hooks (its runtime defines them).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
namespace
{
// Heap blocks taken on this thread while counting.
thread_local bool t_CountHeap = false;
thread_local int t_HeapBlocks = 0;
// Must not allocate itself, or it would be entered again from its own allocation.
void CountBlock(const volatile void*, size_t)
{
    if (t_CountHeap)
        ++t_HeapBlocks;
}
// The installer takes a pair of hooks. Frees are not subtracted, so a block that is taken and
// returned during the selection still counts.
void IgnoreFree(const volatile void*) {}
} // namespace

// The selection runs for every render node in extraction: its candidate
// lists live in the thread's temporary memory, never on the heap.
TEST_F(ReflectionProbeTest, SelectionTakesNothingFromTheHeap)
{
    // Four boxes 2 to 5 wide, all around the origin, touch the renderer, so there are more
    // candidates than the two slots of the result.
    for (int i = 0; i < 4; ++i)
    {
        ReflectionProbe* probe = AddProbe("Probe");
        probe->mode = kReflectionProbeBaked;
        probe->boxSize = Vector3f(2.0f + static_cast<float>(i), 2, 2);
    }
    m_Manager->RebuildProbeData();
    const ReflectionProbeFrameData& data = m_Manager->GetProbeData();
    ReflectionProbeAnchorResult node;
    node.bounds = AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    // With the thread's temporary memory in place, as in the player; the
    // heap's blocks are counted by the sanitizer's hooks.
    MemoryManager::InitializeMainThread();
    // A static local installs the hooks once per process; installing them again when the test is
    // repeated would count each block twice. The installer returns 0 on failure.
    static bool installed = __sanitizer_install_malloc_and_free_hooks(&CountBlock, &IgnoreFree) != 0;
    ASSERT_TRUE(installed);
    NodeReflectionProbes out;
    t_HeapBlocks = 0;
    // Counting covers the one call and stops before the checks, whose own allocations would
    // otherwise be included.
    t_CountHeap = true;
    GetNodeReflectionProbes(data, 1, node, data.defaultBlock, out);
    t_CountHeap = false;
    EXPECT_EQ(0, t_HeapBlocks);
    // Two valid indices show that the selection really ran, so a count of 0 cannot come from an
    // early return.
    EXPECT_GE(out.indices[0], 0);
    EXPECT_GE(out.indices[1], 0);
}
#endif
