// Systems that nobody sees: culling while the renderer is invisible and the
// catch-up when it is seen again, on the virtual clock; and the emitter
// transforms that follow the transform change dispatch.
#include <cmath>

#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/ParticleSystem/ParticleSystemManager.h"
#include "Runtime/Transform/Transform.h"
#include "tests/ParticleSystem/ParticleTestSupport.h"
#include "tests/Support/TestObjects.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Graphics/MeshRenderer/MeshRenderer.h"

namespace
{
class ParticleCullingTest : public ParticleTest
{
protected:
    void SetUp() override
    {
        ParticleTest::SetUp();
        MakeGameManager<TimeManager>(kTimeManager);
        GetTimeManager().SetMaximumDeltaTime(1000.0f);
        SetVirtualClockStep(1.0 / 60.0);
        // The clock's first frame starts it and the next takes a nominal
        // step: from then on a frame is what the clock steps.
        GetTimeManager().Update();
        GetTimeManager().Update();
    }
    void TearDown() override
    {
        SetVirtualClockStep(0.0);
        ParticleTest::TearDown();
    }

    // One frame of the player loop's particle slots after `seconds`.
    static void Frame(double seconds = 1.0 / 60.0)
    {
        SetVirtualClockStep(seconds);
        GetTimeManager().Update();
        ParticleSystemManager::UpdateAllSystems();
        ParticleSystemManager::EndUpdateAllSystems();
    }

    // A looping system emitting `rate` particles a second that lives `lifetime`.
    ParticleSystemRenderer& Emitter(float duration, float rate, float lifetime, bool looping = true)
    {
        ParticleSystemRenderer& r = MakeRenderedSystem();
        ParticleSystem& system = SystemOf(r);
        system.GetSettings().lengthInSec = duration;
        system.GetSettings().looping = looping;
        ParticleModuleSet& m = system.GetModules();
        m.initial.startLifetime.Reset(kCurveFixedValue, lifetime);
        m.initial.startSpeed.Reset(kCurveFixedValue, 0.0f);
        m.initial.maxNumParticles = 10000;
        m.emission.rateOverTime.Reset(kCurveFixedValue, rate);
        m.shape.enabled = false;
        system.Play();
        return r;
    }
    static ParticleSystem& SystemOf(ParticleSystemRenderer& r) { return *r.GetGameObject().QueryComponent<ParticleSystem>(); }
    static bool IsActive(ParticleSystem& s) { return s.GetManagerIndex() >= 0; }
};
} // namespace

TEST_F(ParticleCullingTest, AnUnseenProceduralSystemIsCulledAndCatchesUpModuloItsDuration)
{
    ParticleSystemRenderer& r = Emitter(5.0f, 10.0f, 1.0f);
    ParticleSystem& system = SystemOf(r);
    ASSERT_NE(-1, r.GetSceneHandle());
    Frame();
    ASSERT_TRUE(system.GetState().proceduralCapable);
    // Nobody has seen it: the end of the update pass culls it.
    EXPECT_TRUE(system.GetState().culled);
    EXPECT_FALSE(IsActive(system));
    const float cycle = system.GetState().time;
    Frame(100.0);
    EXPECT_EQ(cycle, system.GetState().time); // not updated while culled
    // Seen again: fmod(100, 5) = 0 s to catch up, and it plays on.
    r.BecameVisible();
    EXPECT_FALSE(system.GetState().culled);
    EXPECT_TRUE(IsActive(system));
    EXPECT_NEAR(cycle, system.GetState().time, 0.021f); // a carried part of a fixed step at most
    // Culled again for 102 s: 2 s to catch up.
    r.BecameInvisible();
    ASSERT_TRUE(system.GetState().culled);
    Frame(102.0);
    r.BecameVisible();
    EXPECT_NEAR(std::fmod(cycle + 2.0f, 5.0f), system.GetState().time, 0.05f);
}

TEST_F(ParticleCullingTest, StoppingWhileCulledEmitsOnlyUntilTheStop)
{
    ParticleSystemRenderer& r = Emitter(100.0f, 10.0f, 20.0f);
    ParticleSystem& system = SystemOf(r);
    Frame(1.0);
    ASSERT_TRUE(system.GetState().culled);
    const size_t before = system.GetParticleCount();
    ASSERT_NEAR(10.0, double(before), 1.0);
    Frame(3.0);
    system.Stop(kStopEmitting);
    Frame(7.0);
    r.BecameVisible();
    // 3 s of emission at 10 a second, then 7 s of ageing.
    EXPECT_NEAR(double(before + 30), double(system.GetParticleCount()), 2.0);
    EXPECT_TRUE(system.GetState().stopEmitting);
    float youngest = 1e9f;
    const ParticleArrays& ps = system.GetParticles();
    for (size_t i = 0; i < ps.GetParticleCount(); ++i)
        youngest = std::min(youngest, ps.agePercent[i] / ps.invStartLifetime[i] * 0.01f);
    EXPECT_NEAR(7.0f, youngest, 0.2f);
    // The catch-up kept the stop: the next play starts a new run.
    EXPECT_TRUE(system.GetState().restartOnPlay);
    system.Play();
    EXPECT_EQ(0.0f, system.GetState().time);
}

TEST_F(ParticleCullingTest, ASystemSeenAfterItsLifeIsStoppedAndCleared)
{
    ParticleSystemRenderer& r = Emitter(1.0f, 10.0f, 0.5f, false);
    ParticleSystem& system = SystemOf(r);
    Frame();
    ASSERT_TRUE(system.GetState().culled);
    Frame(10.0);
    r.BecameVisible();
    EXPECT_EQ(0u, system.GetParticleCount());
    EXPECT_TRUE(system.GetState().stopEmitting);
}

TEST_F(ParticleCullingTest, WorldSpaceStopActionsAndCollisionNeverCull)
{
    for (int kind = 0; kind < 3; ++kind)
    {
        ParticleSystemRenderer& r = Emitter(5.0f, 10.0f, 1.0f);
        ParticleSystem& system = SystemOf(r);
        system.Stop(kStopEmittingAndClear);
        if (kind == 0)
            system.GetSettings().moveWithTransform = kSimulationSpaceWorld;
        else if (kind == 1)
            system.GetSettings().stopAction = kStopActionDisable;
        else
            system.GetModules().collision.enabled = true;
        system.Play();
        Frame();
        EXPECT_FALSE(system.GetState().culled) << kind;
        EXPECT_TRUE(IsActive(system)) << kind;
        system.Stop(kStopEmittingAndClear);
    }
}

TEST_F(ParticleCullingTest, EmittersFollowTheirTransformsThroughTheDispatch)
{
    ParticleSystem& system = MakeSystem();
    system.GetSettings().lengthInSec = 5.0f;
    system.GetModules().emission.rateOverTime.Reset(kCurveFixedValue, 0.0f);
    Transform& t = *system.GetGameObject().QueryComponent<Transform>();
    // Seen by a camera, so it is never culled.
    system.GetGameObject().QueryComponent<ParticleSystemRenderer>()->BecameVisible();
    system.Play();
    Frame();
    Frame();
    EXPECT_EQ(Vector3f(0, 0, 0), system.GetState().emitterVelocity);
    // Moved by 0.5 in a frame of 1/60 s: 30 units a second.
    t.SetPosition(Vector3f(0.5f, 0, 0));
    Frame();
    EXPECT_EQ(Vector3f(0.5f, 0, 0), system.GetState().emitterMatrix.GetPosition());
    EXPECT_NEAR(30.0f, system.GetState().emitterVelocity.x, 0.01f);
    Frame();
    EXPECT_NEAR(0.0f, system.GetState().emitterVelocity.x, 1e-4f);

    // Scaling modes under a parent scaled by 2.
    GameObject* parent = CreateGameObjectWithComponents("parent", {"Transform"});
    parent->QueryComponent<Transform>()->SetLocalScale(Vector3f(2, 2, 2));
    t.SetParent(parent->QueryComponent<Transform>());
    t.SetLocalScale(Vector3f(1, 1, 1));
    system.GetSettings().scalingMode = kScalingModeLocal;
    Frame();
    EXPECT_EQ(Vector3f(1, 1, 1), system.GetState().emitterScale);
    system.GetSettings().scalingMode = kScalingModeHierarchy;
    system.GetState().forceTransformRefresh = true;
    Frame();
    EXPECT_EQ(Vector3f(2, 2, 2), system.GetState().emitterScale);

    // A custom space whose transform is gone is the world origin.
    GameObject* space = CreateGameObjectWithComponents("space", {"Transform"});
    space->QueryComponent<Transform>()->SetPosition(Vector3f(0, 7, 0));
    system.GetSettings().moveWithTransform = kSimulationSpaceCustom;
    system.GetSettings().moveWithCustomTransform = space->QueryComponent<Transform>();
    Frame();
    EXPECT_EQ(Vector3f(0, 7, 0), system.GetState().emitterMatrix.GetPosition());
    DestroyObjectImmediate(space, true);
    Frame();
    EXPECT_EQ(Vector3f(0, 0, 0), system.GetState().emitterMatrix.GetPosition());
}

// The emitter position the velocity is taken from is that of the last
// update's simulation space: an emitter moved after the update (a late
// script, a coroutine) still gets the motion of its frame, at the next
// update, as one moved before it does at once.
TEST_F(ParticleCullingTest, AnEmitterMovedAfterTheUpdateKeepsItsVelocity)
{
    for (const bool late : {false, true})
    {
        ParticleSystem& system = MakeSystem(late ? "late" : "early");
        system.GetModules().emission.rateOverTime.Reset(kCurveFixedValue, 0.0f);
        Transform& t = *system.GetGameObject().QueryComponent<Transform>();
        system.GetGameObject().QueryComponent<ParticleSystemRenderer>()->BecameVisible();
        system.Play();
        Frame();
        Frame();
        // 0.5 a frame of 1/60 s: 30 units a second.
        for (int f = 1; f <= 3; ++f)
        {
            SetVirtualClockStep(1.0 / 60.0);
            GetTimeManager().Update();
            if (!late)
                t.SetPosition(Vector3f(0.5f * float(f), 0, 0));
            ParticleSystemManager::UpdateAllSystems();
            system.SyncJobs(false);
            const float expected = late && f == 1 ? 0.0f : 30.0f;
            EXPECT_NEAR(expected, system.GetState().emitterVelocity.x, 0.01f) << (late ? "late, frame " : "early, frame ") << f;
            if (late)
                t.SetPosition(Vector3f(0.5f * float(f), 0, 0));
            ParticleSystemManager::EndUpdateAllSystems();
        }
    }
}

// A stopped system started by a script's Emit follows its transform while
// its particles live, as a played one does.
TEST_F(ParticleCullingTest, AnEmitStartedSystemFollowsItsTransform)
{
    ParticleSystem& system = MakeSystem();
    system.GetModules().emission.enabled = false;
    system.GetModules().initial.startLifetime.Reset(kCurveFixedValue, 100.0f);
    system.GetGameObject().QueryComponent<ParticleSystemRenderer>()->BecameVisible();
    Frame();
    ASSERT_TRUE(system.IsStopped());
    system.Emit(3);
    ASSERT_TRUE(system.IsPlaying());
    system.GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(0, 3, 0));
    Frame();
    EXPECT_EQ(3u, system.GetParticleCount());
    EXPECT_EQ(Vector3f(0, 3, 0), system.GetState().emitterMatrix.GetPosition());
    EXPECT_EQ(Vector3f(0, 3, 0), system.GetState().simulationMatrix.GetPosition());
}

TEST_F(ParticleCullingTest, AnEmptyMeasuredBoxSitsAtTheEmitter)
{
    ParticleSystem& system = MakeSystem();
    system.GetSettings().moveWithTransform = kSimulationSpaceWorld;
    // World space makes the system measured from its next run on.
    system.GetState().proceduralCapable = system.SupportsProceduralMode();
    ASSERT_FALSE(system.GetState().proceduralCapable);
    system.GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(3, 4, 5));
    system.UpdateEmitterTransform(false);
    system.UpdateBounds();
    const AABB bounds = system.GetWorldBounds();
    EXPECT_EQ(Vector3f(3, 4, 5), bounds.GetCenter());
    EXPECT_NEAR(0.00001f, bounds.GetExtent().x, 1e-7f);
}

// Measured bounds reach the tails of stretched particles and the margin
// grows by the renderer's pivot.
TEST_F(ParticleCullingTest, StretchedTailsAndThePivotWidenMeasuredBounds)
{
    ParticleSystemRenderer& r = MakeRenderedSystem();
    ParticleSystem& system = SystemOf(r);
    r.SetRenderMode(kParticleRenderStretched);
    r.SetVelocityScale(0.5f);
    r.SetLengthScale(2.0f);
    // Script emission makes the system measured; the bounds follow at the
    // next update, as here.
    system.EmitWithParams(Params(Vector3f(0, 0, 0), Vector3f(10, 0, 0), 5.0f, 1.0f), 1);
    ASSERT_TRUE(system.GetState().proceduralInvalid);
    system.CaptureRendererBoundsInputs();
    system.UpdateBounds();
    const float margin = 1.0f; // the size emitted with parameters
    EXPECT_NEAR(-7.0f - margin, system.GetState().boundsMin.x, 1e-4f);
    EXPECT_NEAR(margin, system.GetState().boundsMax.x, 1e-4f);
    r.SetPivot(Vector3f(0, 2, -3));
    system.CaptureRendererBoundsInputs();
    system.UpdateBounds();
    EXPECT_NEAR(-7.0f - margin - 3.0f, system.GetState().boundsMin.x, 1e-4f);
    EXPECT_NEAR(margin + 3.0f, system.GetState().boundsMax.y, 1e-4f);
}

// Procedural systems predict their box from the start values: travel along
// +z for the longest life at each speed, and half the gravity over it.
TEST_F(ParticleCullingTest, ProceduralBoundsArePredictedFromTheStartValues)
{
    ParticleSystemRenderer& r = Emitter(5.0f, 10.0f, 2.0f);
    ParticleSystem& system = SystemOf(r);
    ParticleModuleSet& m = system.GetModules();
    m.initial.startSpeed.Reset(kCurveRandomBetweenValues, 3.0f);
    m.initial.startSpeed.SetMinScalar(-1.0f);
    m.initial.gravityModifier.Reset(kCurveFixedValue, 1.0f);
    ASSERT_TRUE(system.GetState().proceduralCapable);
    system.UpdateBounds();
    const float margin = 0.71f;
    const ParticleRuntimeState& s = system.GetState();
    EXPECT_NEAR(-2.0f - margin, s.boundsMin.z, 1e-4f);
    EXPECT_NEAR(6.0f + margin, s.boundsMax.z, 1e-4f);
    EXPECT_NEAR(-0.5f * 4.0f * 9.81f - margin, s.boundsMin.y, 1e-3f);
    EXPECT_NEAR(margin, s.boundsMax.y, 1e-4f);
    EXPECT_NEAR(-margin, s.boundsMin.x, 1e-4f);
}

// A run that ends by itself notes when it stopped emitting: a later cull
// counts its particles' remaining life from then.
TEST_F(ParticleCullingTest, ARunEndingByItselfNotesItsStopTime)
{
    ParticleSystemRenderer& r = Emitter(1.0f, 10.0f, 5.0f, false);
    ParticleSystem& system = SystemOf(r);
    r.BecameVisible();
    const double start = GetTimeManager().GetCurTime();
    for (int i = 0; i < 90 && !system.GetState().stopEmitting; ++i)
        Frame();
    ASSERT_TRUE(system.GetState().stopEmitting);
    EXPECT_NEAR(start + 1.0, system.GetState().stopTime, 0.05);
}

// A system with nothing left to draw takes its renderer out of the scene;
// the first update of its next run brings it back.
TEST_F(ParticleCullingTest, AStoppedSystemsRendererLeavesTheSceneUntilItPlays)
{
    ParticleSystemRenderer& r = Emitter(5.0f, 10.0f, 1.0f);
    ParticleSystem& system = SystemOf(r);
    r.BecameVisible();
    Frame();
    ASSERT_NE(-1, r.GetSceneHandle());
    system.Stop(kStopEmittingAndClear);
    Frame();
    EXPECT_TRUE(system.IsStopped());
    EXPECT_EQ(-1, r.GetSceneHandle());
    system.Play();
    EXPECT_EQ(-1, r.GetSceneHandle()) << "nothing updated yet";
    Frame();
    EXPECT_NE(-1, r.GetSceneHandle());
}

// A shape on a (mesh or skinned) renderer scales as the hierarchy does,
// whatever the scaling mode, also while its renderer is not found: the
// shape itself is never scaled again.
TEST_F(ParticleCullingTest, RendererShapesTakeTheHierarchyScale)
{
    ParticleSystem& system = MakeSystem();
    system.GetGameObject().QueryComponent<Transform>()->SetLocalScale(Vector3f(2, 2, 2));
    system.GetSettings().scalingMode = kScalingModeShape;
    ShapeModule& shape = system.GetModules().shape;
    shape.enabled = true;
    for (int type : {int(kShapeMeshRenderer), int(kShapeSkinnedMeshRenderer)})
    {
        shape.type = type;
        system.UpdateEmitterTransform(false);
        EXPECT_EQ(Vector3f(2, 2, 2), system.GetState().emitterScale) << type;
        EXPECT_EQ(Vector3f(1, 1, 1), system.GetState().shapeScale) << type;
    }
    shape.type = kShapeSphere;
    system.UpdateEmitterTransform(false);
    EXPECT_EQ(Vector3f(1, 1, 1), system.GetState().emitterScale);
    EXPECT_EQ(Vector3f(2, 2, 2), system.GetState().shapeScale);
}

// A shape on another object's mesh renderer follows that object every
// frame, while the system itself stays where it is.
TEST_F(ParticleCullingTest, AMeshRendererShapeFollowsItsRenderer)
{
    ParticleSystem& system = MakeSystem();
    system.GetModules().emission.rateOverTime.Reset(kCurveFixedValue, 0.0f);
    system.GetGameObject().QueryComponent<ParticleSystemRenderer>()->BecameVisible();
    GameObject* toy = CreateGameObjectWithComponents("toy", {"Transform", "MeshRenderer"});
    ShapeModule& shape = system.GetModules().shape;
    shape.enabled = true;
    shape.type = kShapeMeshRenderer;
    shape.m_MeshRenderer = PPtr<MeshRenderer>(toy->QueryComponent<MeshRenderer>());
    system.Play();
    Frame();
    for (float x : {2.0f, 5.0f})
    {
        toy->QueryComponent<Transform>()->SetPosition(Vector3f(x, 1, 0));
        Frame();
        EXPECT_EQ(Vector3f(x, 1, 0), system.GetState().emitterMatrix.GetPosition()) << x;
    }
}
