#include "tests/ParticleSystem/ParticleTestSupport.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/ParticleSystem/ParticleSystemManager.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"
#include "Runtime/Transform/Transform.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/TestObjects.h"

namespace
{
float Speed(const ParticleArrays& ps, size_t i)
{
    const float x = ps.velocity[0][i] + ps.moduleVelocity[0][i], y = ps.velocity[1][i] + ps.moduleVelocity[1][i],
                z = ps.velocity[2][i] + ps.moduleVelocity[2][i];
    return std::sqrt(x * x + y * y + z * z);
}
} // namespace

TEST_F(ParticleTest, EmitWithParamsPlacesParticlesAndLimitsTheCount)
{
    ParticleSystem& system = MakeSystem();
    system.EmitWithParams(Params(Vector3f(1, 2, 3), Vector3f(0, 1, 0), 2.0f), 0);
    system.EmitWithParams(Params(Vector3f(1, 2, 3), Vector3f(0, 1, 0), 2.0f), -5);
    EXPECT_EQ(0u, system.GetParticleCount());
    EXPECT_FALSE(system.IsPlaying());
    system.EmitWithParams(Params(Vector3f(1, 2, 3), Vector3f(0, 1, 0), 2.0f), 3);
    ASSERT_EQ(3u, system.GetParticleCount());
    EXPECT_TRUE(system.IsPlaying());
    EXPECT_TRUE(system.GetState().stopEmitting);
    const ParticleArrays& ps = system.GetParticles();
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(1.0f, ps.position[0][i]);
        EXPECT_EQ(3.0f, ps.position[2][i]);
        EXPECT_EQ(0.0f, ps.agePercent[i]);
        EXPECT_FLOAT_EQ(0.5f, ps.invStartLifetime[i]);
    }
    // A huge count from a script is cut to the room under the maximum.
    system.GetModules().initial.maxNumParticles = 10;
    system.EmitWithParams(Params(Vector3f(0, 0, 0), Vector3f(0, 0, 0), 1.0f), 0x7FFFFFFF);
    EXPECT_EQ(10u, system.GetParticleCount());
    system.EmitWithParams(Params(Vector3f(0, 0, 0), Vector3f(0, 0, 0), 1.0f), 5);
    EXPECT_EQ(10u, system.GetParticleCount());
}

// A script's emission that asks the shape to place its particles draws from
// a stream seeded afresh from the system's seed: equal seeds give equal
// placements on every call, and the shape's own stream, which regular
// emission continues, is left as it was.
TEST_F(ParticleTest, ScriptPlacementsByTheShapeRepeatForEqualSeeds)
{
    const auto positions = [](const ParticleSystem& system, size_t first, size_t n) {
        std::vector<Vector3f> out;
        const ParticleArrays& ps = system.GetParticles();
        for (size_t i = first; i < first + n; ++i)
            out.push_back(Vector3f(ps.position[0][i], ps.position[1][i], ps.position[2][i]));
        return out;
    };
    ParticleSystem* systems[2] = {&MakeSystem("scripted"), &MakeSystem("plain")};
    for (ParticleSystem* system : systems)
    {
        ShapeModule& shape = system->GetModules().shape;
        shape.enabled = true;
        shape.type = kShapeSphere;
        shape.radius.value = 2.0f;
        shape.radiusThickness = 0.0f; // on the surface
        shape.Reseed(1234);
    }
    EmitParams p = Params(Vector3f(10, 0, 0), Vector3f(0, 0, 0), 5.0f);
    p.applyShapeToPosition = true;
    // Whole groups of four: no spawn gap reorders the second call's particles.
    systems[0]->EmitWithParams(p, 8);
    systems[0]->EmitWithParams(p, 8);
    ASSERT_EQ(16u, systems[0]->GetParticleCount());
    const std::vector<Vector3f> first = positions(*systems[0], 0, 8), second = positions(*systems[0], 8, 8);
    for (size_t i = 0; i < 8; ++i)
    {
        EXPECT_NEAR(2.0f, Magnitude(first[i] - Vector3f(10, 0, 0)), 1e-3f) << i;
        EXPECT_EQ(first[i], second[i]) << i;
    }
    // Regular emission afterwards places as it would have without the
    // scripted calls.
    systems[0]->Emit(8);
    systems[1]->Emit(8);
    ASSERT_EQ(24u, systems[0]->GetParticleCount());
    const std::vector<Vector3f> after = positions(*systems[0], 16, 8), plain = positions(*systems[1], 0, 8);
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(plain[i], after[i]) << i;
}

TEST_F(ParticleTest, RoomForNewParticlesStartsAtAMultipleOfFour)
{
    ParticleSystem& system = MakeSystem();
    system.EmitWithParams(Params(Vector3f(0, 0, 0), Vector3f(0, 0, 0), 1.0f), 5);
    size_t n = 3, old = 0;
    const size_t first = system.ReserveForNewParticles(n, old);
    EXPECT_EQ(8u, first);
    EXPECT_EQ(5u, old);
    EXPECT_EQ(12u, system.GetParticleCount());
    EXPECT_EQ(0u, system.GetParticles().GetCapacity() % 32);
}

// The expected peak of bursts takes them by time, whatever order the table
// holds them in: the most that live at once start at one burst and end a
// lifetime later.
TEST_F(ParticleTest, ThePeakEstimateTakesTheBurstsByTime)
{
    struct Burst
    {
        float time;
        float count;
    };
    struct Case
    {
        std::vector<Burst> bursts;
        float lifetime;
        uint64_t expected;
    } cases[] = {
        {{{5.0f, 100.0f}, {0.0f, 100.0f}}, 1.0f, 100},
        {{{0.0f, 10.0f}, {0.5f, 20.0f}, {3.0f, 40.0f}}, 1.0f, 40},
        {{{2.0f, 30.0f}, {0.0f, 10.0f}, {1.5f, 5.0f}}, 1.0f, 35},
        {{{2.0f, 30.0f}, {0.0f, 10.0f}, {1.5f, 5.0f}}, 3.0f, 45},
    };
    for (const Case& c : cases)
    {
        ParticleSystem& system = MakeSystem();
        ParticleModuleSet& m = system.GetModules();
        m.initial.startLifetime.Reset(kCurveFixedValue, c.lifetime);
        m.emission.rateOverTime.Reset(kCurveFixedValue, 0.0f);
        m.emission.rateOverDistance.Reset(kCurveFixedValue, 0.0f);
        m.emission.burstCount = int(c.bursts.size());
        for (size_t i = 0; i < c.bursts.size(); ++i)
        {
            m.emission.bursts[i].time = c.bursts[i].time;
            m.emission.bursts[i].countCurve.Reset(kCurveFixedValue, c.bursts[i].count);
        }
        EXPECT_EQ(c.expected, system.EstimateMaxParticles()) << c.bursts.size() << " bursts, lifetime " << c.lifetime;
    }
}

TEST_F(ParticleTest, IntegrationMovesAgesAndRemoves)
{
    ParticleSystem& system = MakeSystem();
    system.EmitWithParams(Params(Vector3f(0, 0, 0), Vector3f(2, 0, 0), 1.0f), 1);
    system.EmitWithParams(Params(Vector3f(5, 0, 0), Vector3f(0, 0, 0), 1.0f), 1);
    ParticleSystemUpdateData data;
    data.Init(system);
    ParticleArrays& ps = system.GetParticles();
    ps.agePercent[1] = 50.0f; // half its life gone
    UpdateParticles(data, ps, 0, nullptr, 0.25f);
    ASSERT_EQ(2u, ps.GetParticleCount());
    EXPECT_FLOAT_EQ(0.5f, ps.position[0][0]);
    EXPECT_FLOAT_EQ(25.0f, ps.agePercent[0]);
    EXPECT_FLOAT_EQ(75.0f, ps.agePercent[1]);
    // Exactly 100 lives one more step; above 100 it is removed.
    UpdateParticles(data, ps, 0, nullptr, 0.25f);
    EXPECT_EQ(2u, ps.GetParticleCount());
    EXPECT_FLOAT_EQ(100.0f, ps.agePercent[1]);
    UpdateParticles(data, ps, 0, nullptr, 0.01f);
    ASSERT_EQ(1u, ps.GetParticleCount());
    EXPECT_FLOAT_EQ(51.0f, ps.agePercent[0]);
}

// Trails in particle mode that outlive their particle: the dead particle
// stays, still, at the place its last step took it, until its trail has no
// points; with "dieWithParticles" it goes at once.
TEST_F(ParticleTest, ADeadParticleStaysStillWhileItsTrailHasPoints)
{
    for (const bool dieWithParticles : {false, true})
    {
        ParticleSystem& system = MakeSystem();
        TrailModule& trail = system.GetModules().trail;
        trail.enabled = true;
        trail.mode = 0;
        trail.ratio = 1.0f;
        trail.dieWithParticles = dieWithParticles;
        trail.minVertexDistance = 0.0f;
        trail.lifetime.Reset(kCurveFixedValue, 0.5f); // half the 1 s life
        system.EmitWithParams(Params(Vector3f(0, 0, 0), Vector3f(2, 0, 0), 1.0f), 1);
        ParticleArrays& ps = system.GetParticles();
        ps.EnableHistoryRing();
        ParticleSystemUpdateData data;
        data.Init(system);
        // Points at 0.25, 0.5 and 0.75 s; at 1.0 s the age is exactly 100.
        for (int step = 0; step < 4; ++step)
            UpdateParticles(data, ps, 0, nullptr, 0.25f);
        ASSERT_EQ(1u, ps.GetParticleCount());
        // Dead at 1.25 s: its last step still moved it to 2.5.
        UpdateParticles(data, ps, 0, nullptr, 0.25f);
        if (dieWithParticles)
        {
            EXPECT_EQ(0u, ps.GetParticleCount());
            continue;
        }
        ASSERT_EQ(1u, ps.GetParticleCount());
        EXPECT_FLOAT_EQ(2.5f, ps.position[0][0]);
        EXPECT_EQ(0.0f, ps.velocity[0][0]);
        EXPECT_EQ(1u, ps.historyRing.GetCount(0)) << "the point of 0.75 s outlives 1.25 s";
        // At 1.5 s it has not moved; its last point expires in this step.
        UpdateParticles(data, ps, 0, nullptr, 0.25f);
        ASSERT_EQ(1u, ps.GetParticleCount());
        EXPECT_FLOAT_EQ(2.5f, ps.position[0][0]);
        EXPECT_EQ(0u, ps.historyRing.GetCount(0));
        // The trail is empty: the next step removes it.
        UpdateParticles(data, ps, 0, nullptr, 0.25f);
        EXPECT_EQ(0u, ps.GetParticleCount());
    }
}

// ... also while a module gives it a velocity of its own: the head of its
// trail stays where the particle died.
TEST_F(ParticleTest, ADeadParticleHeldForItsTrailIgnoresModuleVelocities)
{
    ParticleSystem& system = MakeSystem();
    TrailModule& trail = system.GetModules().trail;
    trail.enabled = true;
    trail.dieWithParticles = false;
    trail.minVertexDistance = 0.0f;
    VelocityModule& velocity = system.GetModules().velocity;
    velocity.enabled = true;
    velocity.x.Reset(kCurveFixedValue, 1.0f);
    system.EmitWithParams(Params(Vector3f(0, 0, 0), Vector3f(0, 0, 0), 0.5f), 1);
    ParticleArrays& ps = system.GetParticles();
    ps.EnableHistoryRing();
    ParticleSystemUpdateData data;
    data.Init(system);
    // Its point of 0.25 s lasts the trail's 0.5 s; it dies in the step to
    // 0.75 s, which still moves it.
    for (int step = 0; step < 3; ++step)
        UpdateParticles(data, ps, 0, nullptr, 0.25f);
    ASSERT_EQ(1u, ps.GetParticleCount());
    EXPECT_FLOAT_EQ(0.75f, ps.position[0][0]);
    UpdateParticles(data, ps, 0, nullptr, 0.25f);
    ASSERT_EQ(1u, ps.GetParticleCount());
    EXPECT_FLOAT_EQ(0.75f, ps.position[0][0]);
}

// The size-related modules run in every step exactly when one of the
// modules that reads sizes during the step is on; otherwise once after all
// steps.
TEST_F(ParticleTest, TheSizeModulesRunPerStepOnlyForTheModulesThatReadSizes)
{
    ParticleSystem& system = MakeSystem();
    ParticleModuleSet& m = system.GetModules();
    struct Case
    {
        const char* name;
        void (*set)(ParticleModuleSet&);
        bool perStep;
    };
    const Case cases[] = {
        {"none", [](ParticleModuleSet&) {}, false},
        {"drag by size", [](ParticleModuleSet& s) { s.clampVelocity.enabled = s.clampVelocity.multiplyDragByParticleSize = true; s.clampVelocity.drag.scalar = 1.0f; }, true},
        {"drag 0 by size", [](ParticleModuleSet& s) { s.clampVelocity.enabled = s.clampVelocity.multiplyDragByParticleSize = true; s.clampVelocity.drag.scalar = 0.0f; }, false},
        {"drag not by size", [](ParticleModuleSet& s) { s.clampVelocity.enabled = true; s.clampVelocity.drag.scalar = 1.0f; }, false},
        {"collision", [](ParticleModuleSet& s) { s.collision.enabled = true; }, true},
        {"lights with range", [](ParticleModuleSet& s) { s.lights.enabled = s.lights.sizeAffectsRange = true; }, true},
        {"lights", [](ParticleModuleSet& s) { s.lights.enabled = true; }, false},
        {"trails with size lifetime", [](ParticleModuleSet& s) { s.trail.enabled = s.trail.sizeAffectsLifetime = true; }, true},
        {"trails", [](ParticleModuleSet& s) { s.trail.enabled = true; }, false},
        {"trigger", [](ParticleModuleSet& s) { s.trigger.enabled = true; }, true},
        {"sub-emitters without size needs", [](ParticleModuleSet& s) { s.sub.enabled = true; }, false},
    };
    for (const Case& c : cases)
    {
        m.clampVelocity.enabled = m.clampVelocity.multiplyDragByParticleSize = false;
        m.clampVelocity.drag.scalar = 0.0f;
        m.collision.enabled = m.lights.enabled = m.lights.sizeAffectsRange = false;
        m.trail.enabled = m.trail.sizeAffectsLifetime = m.trigger.enabled = m.sub.enabled = false;
        c.set(m);
        EXPECT_EQ(c.perStep, NeedsPerStepSizeEvaluation(m)) << c.name;
    }
}

TEST_F(ParticleTest, FixedSubstepsOfUnscaledSystemsTakeTheFixedStepsRealLength)
{
    MakeGameManager<TimeManager>(kTimeManager);
    TimeManager& time = GetTimeManager();
    time.SetMaximumDeltaTime(1000.0f);
    time.SetFixedDeltaTime(0.02f);
    time.ResetTime();
    // Before any fixed step both time sources step by the fixed step.
    EXPECT_FLOAT_EQ(0.02f, ParticleSystem::GetSubstepSize(true, true, 0.0f));
    // At half speed a fixed step of 0.02 game seconds lasts 0.04 real ones.
    time.SetTimeScale(0.5f);
    SetVirtualClockStep(0.1);
    for (int frame = 0; frame < 4; ++frame)
    {
        time.Update();
        while (time.StepFixedTime())
        {
        }
    }
    SetVirtualClockStep(0.0);
    EXPECT_NEAR(0.04f, time.GetFixedClock().unscaledDeltaTime, 1e-4f);
    EXPECT_NEAR(0.04f, ParticleSystem::GetSubstepSize(true, true, 0.0f), 1e-4f);
    EXPECT_FLOAT_EQ(0.02f, ParticleSystem::GetSubstepSize(true, false, 0.0f));
    // Outside the fixed flag neither depends on the fixed clock.
    EXPECT_FLOAT_EQ(0.01f, ParticleSystem::GetSubstepSize(false, true, 0.01f));
}

TEST_F(ParticleTest, SubstepSizesAndBudgetShares)
{
    EXPECT_FLOAT_EQ(0.025f, ParticleSystem::GetSubstepSize(false, false, 0.1f));
    EXPECT_FLOAT_EQ(0.02f, ParticleSystem::GetSubstepSize(false, false, 0.02f));
    ParticleSystem* systems[3] = {&MakeSystem("a"), &MakeSystem("b"), &MakeSystem("c")};
    const int counts[3] = {2, 20, 20};
    for (int i = 0; i < 3; ++i)
    {
        systems[i]->GetModules().initial.maxNumParticles = 100;
        systems[i]->EmitWithParams(Params(Vector3f(0, 0, 0), Vector3f(0, 0, 0), 5.0f), counts[i]);
        CollisionModule& c = systems[i]->GetModules().collision;
        c.enabled = true;
        c.type = 1;
        c.quality = 1;
    }
    GetParticleSystemManager().DistributeRaycastBudget(10);
    EXPECT_EQ(2, systems[0]->GetRaycastBudget());
    EXPECT_EQ(5, systems[1]->GetRaycastBudget());
    EXPECT_EQ(3, systems[2]->GetRaycastBudget());
}

TEST_F(ParticleTest, AHugeBacklogEndsTheSubStepLoop)
{
    ParticleSystem& system = MakeSystem();
    system.GetModules().emission.enabled = false;
    system.Play();
    ParticleSystemUpdateData data;
    data.Init(system);
    ParticleSystem::Update(data, 0, 0, 1e30f);
    EXPECT_TRUE(system.IsPlaying());
}

// A 12-second backlog of a 5-second cycle runs in 1-second steps until at
// most 5 seconds remain, then in the frame's sub-steps: drag that grows
// with the square of the speed shows every step length it was given.
TEST_F(ParticleTest, ALongBacklogStepsByWholeSecondsFirst)
{
    ParticleSystem& system = MakeSystem();
    system.GetModules().emission.enabled = false;
    ClampVelocityModule& clamp = system.GetModules().clampVelocity;
    clamp.enabled = true;
    clamp.multiplyDragByParticleSize = false;
    clamp.drag.Reset(kCurveFixedValue, 0.5f);
    system.EmitWithParams(Params(Vector3f(0, 0, 0), Vector3f(1, 0, 0), 100.0f), 1);
    ParticleSystemUpdateData data;
    data.Init(system);
    ParticleSystem::Update(data, 0, 0, 12.0f);
    data.Release();
    const float h = ParticleSystem::GetSubstepSize(false, false, 12.0f);
    float A = 12.0f, previous = h, v = 1.0f;
    while (A >= h)
    {
        const float k = A > 10.0f ? (previous > 1.0f ? previous : 1.0f) : A > 5.0f ? (previous > 0.2f ? previous : 0.2f) : h;
        previous = k;
        v = std::max(0.0f, v - k * 0.5f * v * v);
        A -= k;
    }
    EXPECT_NEAR(v, Speed(system.GetParticles(), 0), 1e-4f);
    EXPECT_NEAR(A, system.GetState().accumulatedTime, 1e-4f);
}

// A world-space emitter moving at 10 units a second spreads a 0.1-second
// frame's births along its path: each newborn lies as far behind the
// emitter as the emitter went since that birth, the oldest up to 1 unit.
TEST_F(ParticleTest, WorldSpaceBirthsLieAlongTheEmittersPath)
{
    ParticleSystem& system = MakeSystem();
    system.GetSettings().moveWithTransform = kSimulationSpaceWorld;
    system.GetModules().shape.enabled = false;
    system.GetModules().initial.startSpeed.Reset(kCurveFixedValue, 0.0f);
    system.GetModules().emission.rateOverTime.Reset(kCurveFixedValue, 100.0f);
    system.Play();
    ParticleSystemUpdateData first;
    first.Init(system);
    ParticleSystem::Update(first, 0, 0, 0.00005f); // the first update takes the emitter's place
    first.Release();
    system.GetState().previousEmitterPosition = Vector3f(-1, 0, 0);
    ParticleSystemUpdateData data;
    data.Init(system);
    ParticleSystem::Update(data, 0, 0, 0.1f);
    data.Release();
    EXPECT_FLOAT_EQ(10.0f, system.GetState().emitterVelocity.x);
    const ParticleArrays& ps = system.GetParticles();
    ASSERT_EQ(10u, ps.GetParticleCount());
    float oldest = 0.0f;
    for (size_t i = 0; i < ps.GetParticleCount(); ++i)
    {
        const float age = ps.agePercent[i] * 0.01f / ps.invStartLifetime[i];
        EXPECT_NEAR(-10.0f * age, ps.position[0][i], 1e-3f) << i;
        EXPECT_GE(ps.position[0][i], -1.0f) << i;
        oldest = std::max(oldest, age);
    }
    EXPECT_GT(oldest, 0.08f);
}

TEST_F(ParticleTest, PlaybackRunsAndStops)
{
    ParticleSystem& system = MakeSystem();
    system.GetModules().emission.enabled = false;
    system.Play();
    system.GetState().time = 2.0f;
    system.EmitWithParams(Params(Vector3f(0, 0, 0), Vector3f(0, 0, 0), 5.0f), 2);
    // A second Play starts a new run and keeps the particles.
    system.GetState().restartOnPlay = true;
    system.Play();
    EXPECT_EQ(0.0f, system.GetState().time);
    EXPECT_EQ(2u, system.GetParticleCount());
    system.Stop(kStopEmitting);
    EXPECT_TRUE(system.IsPlaying());
    system.Stop(kStopEmittingAndClear);
    EXPECT_TRUE(system.IsStopped());
    EXPECT_EQ(0u, system.GetParticleCount());
    // Stop(1) without particles stops at once.
    system.Play();
    system.Stop(kStopEmitting);
    EXPECT_TRUE(system.IsStopped());
    // Simulate with restart ends paused.
    system.Simulate(kSimulateFixedTimeStep | kSimulateRestart, 0.0f);
    EXPECT_FALSE(system.IsPlaying());
    EXPECT_FALSE(system.IsStopped());
}

TEST_F(ParticleTest, PrewarmOfAHugeDurationReportsThePrecisionIssueOnce)
{
    ParticleSystem& system = MakeSystem();
    system.GetSettings().lengthInSec = 1e7f;
    system.GetSettings().prewarm = true;
    system.GetModules().initial.startLifetime.Reset(kCurveFixedValue, 1e7f);
    LogCapture::Clear();
    system.Simulate(kSimulateFixedTimeStep | kSimulateRestart, 0.0f);
    EXPECT_EQ(1, LogCapture::Count("Precision issue while prewarming particle system - 'Duration' or 'Start Lifetime' is likely a too large value."));
    EXPECT_EQ(0u, system.GetParticleCount());
    EXPECT_TRUE(system.IsStopped());
}

// A restart that would leave nothing alive ends stopped and empty rather
// than paused.
TEST_F(ParticleTest, ARestartPastTheLastLifeEndsStopped)
{
    ParticleSystem& system = MakeSystem();
    system.GetSettings().looping = false;
    system.GetSettings().lengthInSec = 1.0f;
    system.GetModules().initial.startLifetime.Reset(kCurveFixedValue, 1.0f);
    system.Simulate(kSimulateFixedTimeStep | kSimulateRestart, 10.0f);
    EXPECT_EQ(0u, system.GetParticleCount());
    EXPECT_TRUE(system.IsStopped());
    EXPECT_FALSE(system.IsPlaying());
}

// A loaded system's mesh shape knows its mesh before the first update, so
// the bounds its first play predicts cover the mesh.
TEST_F(ParticleTest, ALoadedMeshShapeKnowsItsMeshBeforeTheFirstUpdate)
{
    ParticleSystem& system = MakeSystem();
    Mesh* mesh = MakeMesh(3); // corners (0, 0, 0), (1, 0, 0), (0, 1, 0)
    ShapeModule& shape = system.GetModules().shape;
    shape.enabled = true;
    shape.type = kShapeMesh;
    shape.m_Mesh = mesh;
    system.GetModules().initial.startSpeed.Reset(kCurveFixedValue, 0.0f);
    system.GetModules().initial.startSize.Reset(kCurveFixedValue, 0.1f);
    system.GetState().restartOnPlay = true;
    system.AwakeAfterLoad(kDidLoadFromDisk);
    ASSERT_TRUE(system.IsPlaying());
    ASSERT_TRUE(system.GetState().proceduralCapable);
    EXPECT_NEAR(1.071f, system.GetState().boundsMax.x, 1e-4f); // the mesh's 1 and the 0.071 margin
    EXPECT_NEAR(1.071f, system.GetState().boundsMax.y, 1e-4f);
}

// A prewarm creates its particles in deferred batches: with
// a spin over lifetime about z alone, only the z spin rate exists to reset.
TEST_F(ParticleTest, DeferredBatchesResetOnlyTheSpinRatesThatExist)
{
    ParticleSystem& system = MakeSystem();
    system.GetModules().rotation.enabled = true;
    system.GetModules().rotation.curve.Reset(kCurveFixedValue, 1.0f);
    system.GetSettings().prewarm = true;
    system.Play();
    system.Stop(kStopEmittingAndClear);
    ASSERT_TRUE(system.GetState().proceduralCapable);
    system.Play();
    const ParticleArrays& ps = system.GetParticles();
    ASSERT_GT(system.GetParticleCount(), 0u);
    EXPECT_TRUE(ps.hasRotationalSpeed);
    EXPECT_FALSE(ps.has3DRotation);
    EXPECT_EQ(system.GetParticleCount(), ps.rotationalSpeed[2].size());
    EXPECT_EQ(0u, ps.rotationalSpeed[0].size());
}

TEST_F(ParticleTest, TheFrameRunsJobsAndStopsFinishedSystems)
{
    ParticleSystem& system = MakeSystem();
    system.GetModules().emission.enabled = false;
    system.EmitWithParams(Params(Vector3f(0, 0, 0), Vector3f(1, 0, 0), 10.0f), 8);
    ASSERT_EQ(1u, GetParticleSystemManager().GetActiveCount());
    ParticleSystemManager::UpdateAllSystems();
    ParticleSystemManager::EndUpdateAllSystems();
    // Without a time manager the frame is one second long, simulated in
    // whole sub-steps of at most 0.03 s (the rest waits for the next frame).
    const ParticleArrays& ps = system.GetParticles();
    EXPECT_NEAR(0.97f, ps.position[0][0], 0.01f);
    EXPECT_NEAR(ps.position[0][0] * 10.0f, ps.agePercent[7], 1e-4f);
    system.GetModules().initial.startLifetime.Reset(kCurveFixedValue, 1.0f);
    for (size_t i = 0; i < 8; ++i)
        system.GetParticles().agePercent[i] = 99.0f;
    ParticleSystemManager::UpdateAllSystems();
    ParticleSystemManager::EndUpdateAllSystems();
    EXPECT_EQ(0u, system.GetParticleCount());
    EXPECT_TRUE(system.IsStopped());
    EXPECT_EQ(0u, GetParticleSystemManager().GetActiveCount());
}

TEST_F(ParticleTest, LimitVelocityFactorsAndAxes)
{
    ParticleSystem& system = MakeSystem();
    ClampVelocityModule& clamp = system.GetModules().clampVelocity;
    ParticleArrays& ps = system.GetParticles();
    system.EmitWithParams(Params(Vector3f(0, 0, 0), Vector3f(10, 0, 0), 10.0f), 4);
    clamp.magnitude.Reset(kCurveFixedValue, 0.0f);
    clamp.dampen = 0.5f;
    struct Case { float dt; float factor; } cases[] = {{1.0f / 30.0f, 0.5f}, {1.0f / 60.0f, 0.29289f}};
    for (const Case& c : cases)
    {
        for (size_t i = 0; i < 4; ++i)
            ps.velocity[0][i] = 10.0f;
        clamp.Update(system.GetSettings(), system.GetState(), ps, 0, 4, simd::float4(c.dt));
        EXPECT_NEAR(10.0f * (1.0f - c.factor), ps.velocity[0][0], 1e-3f) << c.dt;
    }
    // dampen 0 limits nothing; dt 0 changes nothing.
    clamp.dampen = 0.0f;
    clamp.Update(system.GetSettings(), system.GetState(), ps, 0, 4, simd::float4(0.1f));
    EXPECT_NEAR(10.0f * (1.0f - 0.29289f), ps.velocity[0][0], 1e-3f);
    // Per axis: y limit 2, (0, -5, 0), dampen 1.
    clamp.separateAxis = true;
    clamp.dampen = 1.0f;
    clamp.y.Reset(kCurveFixedValue, 2.0f);
    for (size_t i = 0; i < 4; ++i)
    {
        ps.velocity[0][i] = 0.0f;
        ps.velocity[1][i] = -5.0f;
    }
    clamp.Update(system.GetSettings(), system.GetState(), ps, 0, 4, simd::float4(0.1f));
    EXPECT_FLOAT_EQ(-2.0f, ps.velocity[1][0]);
    // Drag with both factors off slows by dt * D, never below 0.
    clamp.separateAxis = false;
    clamp.dampen = 0.0f;
    clamp.multiplyDragByParticleSize = clamp.multiplyDragByParticleVelocity = false;
    clamp.drag.Reset(kCurveFixedValue, 10.0f);
    clamp.Update(system.GetSettings(), system.GetState(), ps, 0, 4, simd::float4(0.1f));
    EXPECT_NEAR(1.0f, Speed(ps, 0), 1e-4f);
    clamp.Update(system.GetSettings(), system.GetState(), ps, 0, 4, simd::float4(1.0f));
    EXPECT_EQ(0.0f, Speed(ps, 0));
}

TEST_F(ParticleTest, PerAxisLimitsAreReadInTheXCurvesMode)
{
    ParticleSystem& system = MakeSystem();
    ClampVelocityModule& clamp = system.GetModules().clampVelocity;
    ParticleArrays& ps = system.GetParticles();
    system.EmitWithParams(Params(Vector3f(0, 0, 0), Vector3f(0, 0, 0), 10.0f), 4);
    clamp.separateAxis = true;
    clamp.dampen = 1.0f;
    const AnimationCurve::Keyframe zero[2] = {AnimationCurve::Keyframe(0.0f, 0.0f), AnimationCurve::Keyframe(1.0f, 0.0f)};
    struct Case
    {
        const char* name;
        int xMode, yMode;
        bool yKeepsItsCurve;  // a ramp times 6 left from an earlier curve mode
        float expected;       // the y limit at half the lifetime
    };
    const Case cases[] = {
        {"constant y read as a curve", kCurveScaledCurve, kCurveFixedValue, true, 3.0f},
        {"constant y without a curve read as one", kCurveScaledCurve, kCurveFixedValue, false, 6.0f},
        {"curve pair y read as one curve", kCurveScaledCurve, kCurveRandomBetweenCurves, true, 3.0f},
        {"curve y read as a constant", kCurveFixedValue, kCurveScaledCurve, true, 6.0f},
    };
    for (const Case& c : cases)
    {
        clamp.x.ReleaseCurves();
        clamp.y.ReleaseCurves();
        clamp.x.Reset(c.xMode, 100.0f);
        clamp.z.Reset(c.xMode, 100.0f);
        clamp.y.Reset(c.yKeepsItsCurve ? kCurveRandomBetweenCurves : c.yMode, 6.0f);
        clamp.y.EnsureMinCurve().Assign(zero, zero + 2);
        if (!c.yKeepsItsCurve)
            clamp.y.ReleaseCurves();
        clamp.y.SetMode(c.yMode);
        for (size_t i = 0; i < 4; ++i)
        {
            ps.agePercent[i] = 50.0f;
            ps.velocity[0][i] = ps.velocity[2][i] = 0.0f;
            ps.velocity[1][i] = -10.0f;
        }
        clamp.Update(system.GetSettings(), system.GetState(), ps, 0, 4, simd::float4(0.1f));
        for (size_t i = 0; i < 4; ++i)
            EXPECT_NEAR(-c.expected, ps.velocity[1][i], 1e-4f) << c.name << " " << i;
    }
}

TEST_F(ParticleTest, OptionalStreamsTakeTheirInitialValues)
{
    ParticleSystem& system = MakeSystem();
    ParticleArrays& ps = system.GetParticles();
    system.EmitWithParams(Params(Vector3f(0, 0, 0), Vector3f(0, 0, 0), 5.0f, 3.0f), 2);
    ps.Enable3DSize();
    EXPECT_EQ(3.0f, ps.size[1][1]);
    EXPECT_EQ(3.0f, ps.size[2][0]);
    ps.EnableAxisOfRotation();
    EXPECT_EQ(1.0f, ps.rotationAxis[1][1]);
    ps.EnableSpeedMultiplier();
    EXPECT_EQ(1.0f, ps.speedMultiplier[0]);
    // A ring of maximum 2 raised by -1 to 4 keeps its entries in order.
    ParticleHistoryRing ring(kMemParticles);
    ring.Resize(1, 2);
    ring.Append(0, {1, 0, 0, 0});
    ring.Append(0, {2, 0, 0, 0});
    ring.Append(0, {3, 0, 0, 0});
    ring.Resize(1, -1);
    EXPECT_EQ(4u, ring.GetMaximum());
    ASSERT_EQ(2u, ring.GetCount(0));
    EXPECT_EQ(2.0f, ring.GetEntry(0, 0).x);
    EXPECT_EQ(3.0f, ring.GetEntry(0, 1).x);
    ring.Resize(3, -1);
    EXPECT_EQ(0u, ring.GetCount(2));
}

TEST_F(ParticleTest, TheExtraArrayCountFollowsWhatIsAskedBothWays)
{
    ParticleSystem& system = MakeSystem();
    ParticleArrays& ps = system.GetParticles();
    system.EmitWithParams(Params(Vector3f(0, 0, 0), Vector3f(0, 0, 0), 5.0f, 1.0f), 3);
    ps.SetExtraArrayCount(2);
    ps.extraArrays[1][0] = 7.0f;
    ps.SetExtraArrayCount(1);
    EXPECT_EQ(1, ps.extraArrayCount);
    EXPECT_EQ(0u, ps.extraArrays[1].size());
    // Raised again, the array starts over at zero for every particle.
    ps.SetExtraArrayCount(2);
    ASSERT_EQ(3u, ps.extraArrays[1].size());
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(0.0f, ps.extraArrays[1][i]);
    ps.SetExtraArrayCount(0);
    EXPECT_EQ(0, ps.extraArrayCount);
}

// Only what the enabled modules need is kept: separate rotation axes come
// and go with the module, unless an emission of this run set a 3D rotation.
TEST_F(ParticleTest, OptionalStreamsFollowTheModulesThatNeedThem)
{
    ParticleSystem& system = MakeSystem();
    const ParticleArrays& ps = system.GetParticles();
    system.Emit(5);
    system.Simulate(0, 0.1f);
    ASSERT_EQ(5u, system.GetParticleCount());
    const bool plain[] = {ps.hasAxisOfRotation, ps.hasRotationalSpeed, ps.hasSize, ps.has3DRotation, ps.has3DSize,
                          ps.hasEmitterVelocity, ps.hasNoiseChannelA, ps.hasNoiseChannelB, ps.hasSpeedMultiplier,
                          ps.hasLightsBitset, ps.hasHistoryRing, ps.hasCustomData1, ps.hasCustomData2, ps.hasTrailExtraWord};
    for (bool flag : plain)
        EXPECT_FALSE(flag);
    EXPECT_EQ(0, ps.extraArrayCount);
    RotationModule& rotation = system.GetModules().rotation;
    rotation.enabled = true;
    rotation.separateAxes = true;
    system.Simulate(0, 0.1f);
    ASSERT_TRUE(ps.has3DRotation);
    EXPECT_EQ(system.GetParticleCount(), ps.rotationalSpeed[0].size());
    rotation.separateAxes = false;
    system.Simulate(0, 0.1f);
    EXPECT_FALSE(ps.has3DRotation);
    EXPECT_EQ(0u, ps.rotation[0].size());
    EXPECT_TRUE(ps.hasRotationalSpeed);
    EmitParams p = Params(Vector3f(0, 0, 0), Vector3f(0, 0, 0), 5.0f, 1.0f);
    p.particle.rotation = Vector3f(0.5f, 0, 0);
    system.EmitWithParams(p, 1);
    system.Simulate(0, 0.1f);
    EXPECT_TRUE(ps.has3DRotation);
}

// When the last particle of a stopped system is gone, the end of the frame
// runs its stop action: the message to its game object, the deactivation,
// or for a value outside the actions the error alone.
TEST_F(ParticleTest, StopActionsRunWhenTheLastParticleIsGone)
{
    for (const int action : {int(kStopActionCallback), int(kStopActionDisable), 7})
    {
        ParticleSystem& system = MakeSystem("ending");
        AddComponentByName(system.GetGameObject(), "ParticleMessageProbe", nullptr);
        system.GetModules().emission.enabled = false;
        system.GetSettings().stopAction = action;
        system.EmitWithParams(Params(Vector3f(0, 0, 0), Vector3f(0, 0, 0), 0.5f), 2);
        ParticleMessageJournal().clear();
        LogCapture::Clear();
        ParticleSystemManager::UpdateAllSystems();
        ParticleSystemManager::EndUpdateAllSystems();
        ASSERT_EQ(0u, system.GetParticleCount()) << action;
        EXPECT_TRUE(system.IsStopped()) << action;
        const bool heard = !ParticleMessageJournal().empty() && ParticleMessageJournal()[0].message == "OnParticleSystemStopped";
        EXPECT_EQ(action == kStopActionCallback, heard) << action;
        EXPECT_EQ(action != kStopActionDisable, system.GetGameObject().IsActive()) << action;
        EXPECT_EQ(action == 7 ? 1 : 0, LogCapture::Count("Unexpected ParticleSystemStopAction")) << action;
        DestroyObjectImmediate(&system.GetGameObject(), true);
    }
}

// A stop action that deactivates a hierarchy takes systems out of the list
// behind the walk of the end of the frame: the entry moved into their slot
// still has its job synced and its end checked in that frame.
TEST_F(ParticleTest, SystemsMovedByAStopActionStillEndTheirFrame)
{
    // The list keeps the order in which the systems started: child,
    // parent, other.
    ParticleSystem& child = MakeSystem("child");
    ParticleSystem& parent = MakeSystem("ending parent");
    ParticleSystem& other = MakeSystem("other");
    child.GetGameObject().QueryComponent<Transform>()->SetParent(parent.GetGameObject().QueryComponent<Transform>());
    for (ParticleSystem* system : {&parent, &child, &other})
        system->GetModules().emission.enabled = false;
    parent.GetSettings().stopAction = kStopActionDisable;
    child.EmitWithParams(Params(Vector3f(0, 0, 0), Vector3f(0, 0, 0), 10.0f), 1);
    parent.EmitWithParams(Params(Vector3f(0, 0, 0), Vector3f(0, 0, 0), 0.5f), 1);
    other.EmitWithParams(Params(Vector3f(0, 0, 0), Vector3f(0, 0, 0), 0.5f), 1);
    ASSERT_EQ(3u, GetParticleSystemManager().GetActiveCount());
    ParticleSystemManager::UpdateAllSystems();
    ParticleSystemManager::EndUpdateAllSystems();
    ASSERT_FALSE(parent.GetGameObject().IsActive());
    EXPECT_FALSE(other.IsUpdateJobPending());
    EXPECT_EQ(0u, other.GetParticleCount());
    EXPECT_TRUE(other.IsStopped());
    EXPECT_EQ(0u, GetParticleSystemManager().GetActiveCount());
}

// A system stopped and cleared while still listed has one more job; syncing
// it lets go of the transform at once, not only at the end of the frame.
TEST_F(ParticleTest, ASyncedJobOfAStoppedSystemDropsItsTransformInterest)
{
    ParticleSystem& system = MakeSystem("stopped");
    system.Play();
    ASSERT_TRUE(system.HasTransformInterest());
    system.Stop(kStopEmittingAndClear);
    ASSERT_TRUE(system.IsStopped());
    ASSERT_GE(system.GetManagerIndex(), 0);
    ParticleSystemManager::UpdateAllSystems();
    ASSERT_TRUE(system.IsUpdateJobPending());
    system.SyncJobs(false);
    EXPECT_FALSE(system.HasTransformInterest());
    ParticleSystemManager::EndUpdateAllSystems();
    EXPECT_FALSE(system.HasTransformInterest());
    EXPECT_EQ(-1, system.GetManagerIndex());
}

// Play on awake belongs to a whole hierarchy of systems: set on a child it
// changes from the topmost system down, and a system moved under another
// passes its own value to the systems below it.
TEST_F(ParticleTest, PlayOnAwakeSpreadsOverTheHierarchy)
{
    ParticleSystem& top = MakeSystem("top");
    ParticleSystem& child = MakeSystem("child");
    ParticleSystem& grandchild = MakeSystem("grandchild");
    child.GetGameObject().QueryComponent<Transform>()->SetParent(top.GetGameObject().QueryComponent<Transform>());
    grandchild.GetGameObject().QueryComponent<Transform>()->SetParent(child.GetGameObject().QueryComponent<Transform>());
    grandchild.SetPlayOnAwake(false);
    EXPECT_FALSE(top.GetSettings().playOnAwake);
    EXPECT_FALSE(child.GetSettings().playOnAwake);
    EXPECT_FALSE(grandchild.GetSettings().playOnAwake);

    ParticleSystem& other = MakeSystem("other");
    ParticleSystem& below = MakeSystem("below");
    below.GetGameObject().QueryComponent<Transform>()->SetParent(other.GetGameObject().QueryComponent<Transform>());
    below.GetSettings().playOnAwake = false;
    ASSERT_TRUE(other.GetSettings().playOnAwake);
    other.GetGameObject().QueryComponent<Transform>()->SetParent(top.GetGameObject().QueryComponent<Transform>());
    EXPECT_TRUE(other.GetSettings().playOnAwake);
    EXPECT_TRUE(below.GetSettings().playOnAwake);
    EXPECT_FALSE(top.GetSettings().playOnAwake);
}

// A restarting simulation spends the start delay once: what the requested
// time takes of it is gone when the simulation runs.
TEST_F(ParticleTest, ARestartingSimulationSpendsTheStartDelayOnce)
{
    ParticleSystem& system = MakeSystem();
    system.GetSettings().looping = false;
    system.GetSettings().lengthInSec = 5.0f;
    system.GetSettings().startDelay.Reset(kCurveFixedValue, 2.0f);
    system.GetModules().initial.startLifetime.Reset(kCurveFixedValue, 5.0f);
    system.GetModules().initial.maxNumParticles = 1000;
    system.GetModules().emission.rateOverTime.Reset(kCurveFixedValue, 10.0f);
    system.GetModules().shape.enabled = false;
    // 5 s asked: 2 s of delay, then 3 s of emission at 10 a second.
    system.Simulate(kSimulateFixedTimeStep | kSimulateRestart, 5.0f);
    EXPECT_NEAR(30.0, double(system.GetParticleCount()), 1.0);
    EXPECT_NEAR(3.0f, system.GetState().time, 0.03f);
    // 1 s asked: half the delay is left.
    system.Simulate(kSimulateFixedTimeStep | kSimulateRestart, 1.0f);
    EXPECT_EQ(0u, system.GetParticleCount());
    EXPECT_NEAR(1.0f, system.GetState().startDelayRemaining, 1e-4f);
    // Played on, the run waits out only the rest: without a time manager a
    // frame is one second (less what is left over a whole sub-step).
    system.Play();
    ParticleSystemManager::UpdateAllSystems();
    ParticleSystemManager::EndUpdateAllSystems();
    EXPECT_LT(system.GetState().startDelayRemaining, 0.05f);
}
