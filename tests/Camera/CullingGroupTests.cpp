/*
 * Checks how culling groups turn sphere tests into visibility bits, distance bands and events.
 * Each test lists groups for a camera, culls it and then reads the group states or the events that
 * an installed sink has copied into a static list. The sink and the list are shared by the
 * process, so the fixture resets them around each test. Further cases cover the group list itself,
 * destruction handed over from another thread and the order of events against renderer culling.
 */
#include <thread>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/CullingGroup.h"
#include "Runtime/Jobs/BackgroundJobWorker.h"
#include "Runtime/Jobs/JobSystem.h"
#include "tests/Camera/CameraTestSupport.h"

namespace
{
// One call of the sink. The events are copied because the array belongs to the caller, and the
// vector lets a test tell separate calls apart.
struct SentEvents
{
    CullingGroup* group;
    std::vector<CullingGroupEvent> events;
};

std::vector<SentEvents>& Sent()
{
    static std::vector<SentEvents> s_Sent;
    return s_Sent;
}

void RecordEvents(CullingGroup& group, ScriptingObjectPtr, const CullingGroupEvent* events, int count)
{
    Sent().push_back(SentEvents{&group, std::vector<CullingGroupEvent>(events, events + count)});
}

// Cameras look down +z from the origin; these spheres lie in and out of view.
const Vector3f kInView(0, 0, 10);
const Vector3f kBehind(0, 0, -10);

class CullingGroupTest : public CameraTest
{
protected:
    bool WantsJobSystem() const override { return true; }
    void SetUp() override
    {
        CameraTest::SetUp();
        Sent().clear();
        // Installed after the base set-up has started the runtime, and removed in TearDown before
        // the groups are disposed, so disposal cannot record anything.
        SetCullingGroupEventSink(&RecordEvents);
    }
    void TearDown() override
    {
        SetCullingGroupEventSink(nullptr);
        for (CullingGroup* group : m_Groups)
            CullingGroupDispose(group);
        CameraTest::TearDown();
    }
    // The group works on the caller's sphere array, which is why a test can move spheres between
    // two cullings. The vector must therefore stay alive and keep its size while cameras cull. A
    // null target becomes instance ID 0. The fixture disposes the group, so a test that destroys
    // one itself has to take it out of m_Groups.
    CullingGroup* MakeGroup(Camera* target, std::vector<CullingGroupSphere>& spheres)
    {
        CullingGroup* group = VELMO_NEW(CullingGroup, kMemCulling);
        group->SetTargetCamera(target ? target->GetInstanceID() : 0);
        group->SetBoundingSpheres(spheres.data(), static_cast<int>(spheres.size()));
        group->SetListed(true);
        m_Groups.push_back(group);
        return group;
    }
    void Cull(Camera* camera)
    {
        CullingResults results;
        camera->Cull(results);
    }
    std::vector<CullingGroup*> m_Groups;
};
}

TEST_F(CullingGroupTest, SpheresEnteringViewAreReportedBeforeThoseLeaving)
{
    Camera* camera = MakeCamera("Camera");
    std::vector<CullingGroupSphere> spheres = {{kInView, 1}, {kBehind, 1}};
    CullingGroup* group = MakeGroup(camera, spheres);

    Cull(camera);
    ASSERT_EQ(1u, Sent().size());
    // The sphere behind the camera starts at state 0 and stays there, so it causes no event.
    ASSERT_EQ(1u, Sent()[0].events.size());
    EXPECT_EQ(0, Sent()[0].events[0].index);
    EXPECT_EQ(0, Sent()[0].events[0].previousState);
    EXPECT_EQ(kCullingGroupVisibleBit, Sent()[0].events[0].currentState);

    // Unchanged states send nothing.
    Cull(camera);
    EXPECT_EQ(1u, Sent().size());

    // After the swap index 0 lies behind and index 1 in view. Both change in one culling, but
    // arrive in two sink calls: the entering sphere first, then the leaving one.
    std::swap(spheres[0], spheres[1]);
    Cull(camera);
    ASSERT_EQ(3u, Sent().size());
    EXPECT_EQ(group, Sent()[1].group);
    ASSERT_EQ(1u, Sent()[1].events.size());
    EXPECT_EQ(1, Sent()[1].events[0].index);
    EXPECT_EQ(kCullingGroupVisibleBit, Sent()[1].events[0].currentState);
    ASSERT_EQ(1u, Sent()[2].events.size());
    EXPECT_EQ(0, Sent()[2].events[0].index);
    EXPECT_EQ(kCullingGroupVisibleBit, Sent()[2].events[0].previousState);
    EXPECT_EQ(0, Sent()[2].events[0].currentState);
}

TEST_F(CullingGroupTest, DistanceBandsAndTheLastBand)
{
    Camera* camera = MakeCamera("Camera");
    Camera* other = MakeCamera("Other");
    other->SetEnabled(false);
    // Bands compare d^2 - r^2 with the thresholds: 1, 10 and 100 away.
    std::vector<CullingGroupSphere> spheres = {{Vector3f(0, 0, 1), 0}, {Vector3f(0, 0, 10), 0}, {Vector3f(0, 0, 100), 0}};
    const float thresholds[] = {25, 400};
    CullingGroup* near = MakeGroup(camera, spheres);
    CullingGroup* cut = MakeGroup(camera, spheres);
    CullingGroup* elsewhere = MakeGroup(other, spheres);
    for (CullingGroup* g : {near, cut, elsewhere})
        g->SetBandThresholds(thresholds, 2);
    cut->SetKeepBeyondLastBand(false);

    Cull(camera);
    // A state joins the visible bit with the band number. The squared distances 1, 100 and 10000
    // against 25 and 400 give the bands 0, 1 and 2, where 2 lies past the last threshold.
    EXPECT_EQ(kCullingGroupVisibleBit | 0, near->GetState(0));
    EXPECT_EQ(kCullingGroupVisibleBit | 1, near->GetState(1));
    EXPECT_EQ(kCullingGroupVisibleBit | 2, near->GetState(2));
    // Beyond the last band: never visible with the keep flag off.
    EXPECT_EQ(1 | kCullingGroupVisibleBit, cut->GetState(1));
    // The band is still reported, but the visible bit is gone although the sphere lies in view.
    EXPECT_EQ(2, cut->GetState(2));
    // A group of another camera gets its bands but no visibility and no
    // events; its previous states stay.
    EXPECT_EQ(2, elsewhere->GetState(2));
    EXPECT_EQ(0, elsewhere->GetPreviousStates()[2]);
    for (const SentEvents& sent : Sent())
        EXPECT_NE(elsewhere, sent.group);
}

TEST_F(CullingGroupTest, ManySpheresAcrossGroupsAreAllTested)
{
    Camera* camera = MakeCamera("Camera");
    std::vector<CullingGroupSphere> a(700, CullingGroupSphere{kInView, 1});
    std::vector<CullingGroupSphere> b(333, CullingGroupSphere{kBehind, 1});
    // Every third sphere moves into view: 0, 3, up to 330, which makes 111 of 333. The alternating
    // pattern exposes a result stored at the wrong index or in the wrong group.
    for (size_t i = 0; i < b.size(); i += 3)
        b[i].position = kInView;
    CullingGroup* ga = MakeGroup(camera, a);
    CullingGroup* gb = MakeGroup(camera, b);
    Cull(camera);
    for (int i = 0; i < 700; ++i)
        ASSERT_EQ(kCullingGroupVisibleBit, ga->GetState(i)) << i;
    for (int i = 0; i < 333; ++i)
        ASSERT_EQ(i % 3 == 0 ? kCullingGroupVisibleBit : 0, gb->GetState(i)) << i;
}

TEST_F(CullingGroupTest, UnlistingMovesTheLastGroupIntoTheSlot)
{
    std::vector<CullingGroupSphere> none;
    CullingGroup* a = MakeGroup(nullptr, none);
    MakeGroup(nullptr, none);
    CullingGroup* c = MakeGroup(nullptr, none);
    // The first of three groups leaves and the last one takes slot 0, so the list stays dense but
    // does not keep its order. Code that holds a list index must read it again after a removal.
    a->SetListed(false);
    EXPECT_EQ(-1, a->GetListIndex());
    EXPECT_EQ(0, c->GetListIndex());
    EXPECT_EQ(c, GetCullingGroups()[0]);
    EXPECT_EQ(2u, GetCullingGroups().size());
}

TEST_F(CullingGroupTest, FinalizerFailureDestroysOnTheMainThread)
{
    std::vector<CullingGroupSphere> none;
    CullingGroup* group = MakeGroup(nullptr, none);
    // The group is destroyed by the callback below, so TearDown must not dispose it a second time.
    m_Groups.clear();
    std::thread finalizer([group] { CullingGroupFinalizerFailure(group); });
    // Joined first, so the failure has been logged and the destruction queued before the checks
    // run.
    finalizer.join();
    EXPECT_EQ(1, CountLogs("Culling group was not disposed. You have to call Dispose explicitly from the main thread."));
    // Still listed until the main thread runs its callbacks.
    EXPECT_EQ(1u, GetCullingGroups().size());
    GetBackgroundJobWorker()->RunMainThreadCallbacks();
    EXPECT_EQ(0u, GetCullingGroups().size());
}

namespace
{
// Set during one test alone; while it is null the sink just records and journals.
TestRenderer* s_ShownOnEvent = nullptr;

void EnableRendererOnEvent(CullingGroup& group, ScriptingObjectPtr receiver, const CullingGroupEvent* events, int count)
{
    RecordEvents(group, receiver, events, count);
    // Puts a marker among the camera messages, so one journal shows the order of both.
    CameraJournal().push_back("events");
    if (s_ShownOnEvent)
        s_ShownOnEvent->SetEnabled(true);
}
}

TEST_F(CullingGroupTest, EventsArriveBeforeTheRenderersAreCulled)
{
    // A script that shows a renderer once its sphere comes into view: the
    // same culling already sees it.
    Camera* camera = MakeCamera("Camera");
    GameObject* go = CreateGameObjectWithComponents("Shown", {"Transform", "TestRenderer", "CameraProbe"});
    TestRenderer* renderer = go->QueryComponent<TestRenderer>();
    // The box surrounds the sphere's centre, so the renderer passes the frustum test as soon as it
    // is enabled.
    renderer->SetWorldAABB(AABB(kInView, Vector3f(0.5f, 0.5f, 0.5f)));
    renderer->SetEnabled(false);
    std::vector<CullingGroupSphere> spheres = {{kInView, 1}};
    MakeGroup(camera, spheres);
    s_ShownOnEvent = renderer;
    // Replaces the sink that SetUp installed; TearDown clears whichever one is set.
    SetCullingGroupEventSink(&EnableRendererOnEvent);
    // Creating and disabling the objects may have journaled messages, and the comparison below is
    // for the whole journal.
    CameraJournal().clear();

    CullingResults results;
    camera->Cull(results);
    // Reset before the checks, as the static pointer would otherwise outlive the renderer.
    s_ShownOnEvent = nullptr;
    EXPECT_EQ(1, results.visible[1].count);
    // The renderer is enabled between OnPreCull and its own culling. If the events came after the
    // renderers were culled, the two messages for Shown would be missing from this pass.
    EXPECT_EQ((std::vector<std::string>{"OnPreCull:Camera", "events", "OnBecameVisible:Shown", "OnWillRenderObject:Shown"}),
              CameraJournal());
}
