// Children emitting for their parents' particles: while the parents live
// (after the child's delay and within its duration), when they collide with
// a plane, and when they die.

#include <vector>

#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"
#include "Runtime/Transform/Transform.h"
#include "tests/ParticleSystem/ParticleTestSupport.h"

namespace
{
class SubEmitterTest : public ParticleTest
{
protected:
    void SetUp() override
    {
        ParticleTest::SetUp();
        m_Parent = &MakeSystem("parent");
        m_Parent->GetSettings().moveWithTransform = kSimulationSpaceWorld;
        m_Parent->GetModules().emission.enabled = false;
        m_Parent->GetModules().shape.enabled = false;
        m_Child = &MakeSystem("child");
        ParticleModuleSet& c = m_Child->GetModules();
        m_Child->GetSettings().moveWithTransform = kSimulationSpaceWorld;
        m_Child->GetSettings().looping = false;
        m_Child->GetSettings().lengthInSec = 1.0f;
        c.initial.startLifetime.Reset(kCurveFixedValue, 5.0f);
        c.initial.startSpeed.Reset(kCurveFixedValue, 0.0f);
        c.shape.enabled = false;
        c.emission.rateOverTime.Reset(kCurveFixedValue, 0.0f);
        m_Child->Play();
    }
    void AddChild(int type, int properties = 0)
    {
        SubModule& sub = m_Parent->GetModules().sub;
        sub.enabled = true;
        SubEmitterData entry;
        entry.emitter = m_Child;
        entry.type = type;
        entry.properties = properties;
        sub.subEmitters.push_back(entry);
    }
    void ChildBurst(int count)
    {
        EmissionModule& e = m_Child->GetModules().emission;
        e.burstCount = 1;
        e.bursts[0].time = 0.0f;
        e.bursts[0].cycleCount = 1;
        e.bursts[0].countCurve.Reset(kCurveFixedValue, float(count));
    }
    // The child's particle count after each 0.1 s step of one parent
    // particle of 2 s lifetime, at the ages (in percent) of the steps' ends.
    std::vector<size_t> CountsAtParentAges(const std::vector<float>& ages)
    {
        ParticleArrays& ps = m_Parent->GetParticles();
        ps.Reserve(8);
        ps.Resize(1);
        for (int c = 0; c < 3; ++c)
            ps.position[c][0] = ps.velocity[c][0] = ps.moduleVelocity[c][0] = 0.0f;
        ps.agePercent[0] = 0.0f;
        ps.invStartLifetime[0] = 0.5f;
        ps.randomSeed[0] = 99;
        ps.size[0][0] = 1.0f;
        ps.rotation[2][0] = 0.0f;
        ps.color[0] = 0xFFFFFFFFu;
        ParticleSystemUpdateData data;
        data.Init(*m_Parent);
        data.CollectSubEmitters();
        std::vector<size_t> counts;
        for (float age : ages)
        {
            ps.agePercent[0] = age;
            m_Parent->GetModules().sub.Update(data, ps, 0, 1, simd::float4(0.1f));
            counts.push_back(m_Child->GetParticleCount());
        }
        data.Release();
        return counts;
    }
    // ... over the parent's whole life, until it dies.
    std::vector<size_t> CountsOverTheParentsLife()
    {
        std::vector<float> ages;
        for (int step = 1; step <= 20; ++step)
            ages.push_back(5.0f * float(step));
        return CountsAtParentAges(ages);
    }

    ParticleSystem* m_Parent = nullptr;
    ParticleSystem* m_Child = nullptr;
};
} // namespace

TEST_F(SubEmitterTest, BirthChildrenEmitFromTheirDelayForTheirDuration)
{
    AddChild(kSubEmitterBirth);
    m_Child->GetSettings().startDelay.Reset(kCurveFixedValue, 0.5f);
    m_Child->GetModules().emission.rateOverTime.Reset(kCurveFixedValue, 10.0f);
    const std::vector<size_t> counts = CountsOverTheParentsLife();
    // Steps end at 0.1 s, 0.2 s, ...: nothing up to 0.5 s; one a step for
    // the windows ending 0.1 s to 0.9 s into the child's second (the carry
    // may hold back the last one: 0.1 s times 10 rounds below 1); nothing
    // from 1.5 s on.
    EXPECT_EQ(0u, counts[4]);
    EXPECT_LE(counts[6], 2u);
    EXPECT_NEAR(9.0, double(counts[16]), 1.0);
    EXPECT_EQ(counts[16], counts[19]);

    // A looping child keeps emitting until the parent dies.
    m_Child->ClearParticles();
    m_Child->GetSettings().looping = true;
    const std::vector<size_t> looped = CountsOverTheParentsLife();
    EXPECT_EQ(0u, looped[4]);
    EXPECT_NEAR(15.0, double(looped[19]), 1.0);
    EXPECT_GT(looped[19], counts[19] + 3);
}

// A child's burst at its time 0 fires for every parent, also for those born
// part of a step before its end: their first share of the step is already
// the child's window from 0.
TEST_F(SubEmitterTest, BirthChildrenFireTheirStartBurstForEveryNewborn)
{
    AddChild(kSubEmitterBirth);
    ChildBurst(1);
    m_Child->GetSettings().looping = true;
    EmissionModule& e = m_Parent->GetModules().emission;
    e.enabled = true;
    e.rateOverTime.Reset(kCurveFixedValue, 100.0f); // two a 0.02 s step, one of them mid-step
    m_Parent->Play();
    m_Parent->Simulate(kSimulateFixedTimeStep, 0.1f);
    ASSERT_LE(8u, m_Parent->GetParticleCount());
    EXPECT_EQ(m_Parent->GetParticleCount(), m_Child->GetParticleCount());
}

// A parent whose life has ended but which stays while its trail fades emits
// nothing more, also into a child whose delay would leave it time.
TEST_F(SubEmitterTest, ADeadParentHeldForItsTrailEmitsNoMore)
{
    AddChild(kSubEmitterBirth);
    m_Child->GetSettings().looping = true;
    m_Child->GetSettings().startDelay.Reset(kCurveFixedValue, 0.5f);
    m_Child->GetModules().emission.rateOverTime.Reset(kCurveFixedValue, 10.0f);
    const std::vector<size_t> counts = CountsAtParentAges({95.0f, 100.00001f, 100.00001f, 100.00001f});
    EXPECT_EQ(counts[0], counts[3]);
}

TEST_F(SubEmitterTest, BirthChildrenKeepACarryPerParent)
{
    AddChild(kSubEmitterBirth);
    m_Child->GetSettings().looping = true;
    m_Child->GetModules().emission.rateOverTime.Reset(kCurveFixedValue, 2.5f);
    // 2.5 a second over 1.9 s of stepping: 4 whole particles, carried
    // across the 0.1 s steps that each hold a quarter of one.
    const std::vector<size_t> counts = CountsOverTheParentsLife();
    EXPECT_EQ(4u, counts[18]);
    EXPECT_EQ(1u, m_Parent->GetParticles().extraArrayCount);
}

TEST_F(SubEmitterTest, CollisionsAndDeathsFireTheFirstBurstAtTheParent)
{
    AddChild(kSubEmitterCollision, kSubEmitterInheritColor);
    AddChild(kSubEmitterDeath);
    ChildBurst(3);
    GameObject* plane = CreateGameObjectWithComponents("plane", {"Transform"});
    CollisionModule& collision = m_Parent->GetModules().collision;
    collision.enabled = true;
    collision.planes[0] = PPtr<Transform>(plane->QueryComponent<Transform>());
    collision.m_Bounce.SetScalar(1.0f);
    collision.m_Dampen.SetScalar(0.0f);
    collision.m_EnergyLossOnCollision.SetScalar(0.0f);
    // Falling onto the plane at y 0 and living 0.45 s.
    EmitParams p = Params(Vector3f(2, 0.6f, 0), Vector3f(0, -2, 0), 0.45f, 0.2f);
    p.particle.startColor = 0xFF0000FFu;
    m_Parent->EmitWithParams(p, 1);
    m_Parent->Simulate(kSimulateFixedTimeStep, 0.3f);
    ASSERT_EQ(3u, m_Child->GetParticleCount());
    const ParticleArrays& ps = m_Child->GetParticles();
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(2.0f, ps.position[0][i], 1e-4f);
        EXPECT_NEAR(0.1f, ps.position[1][i], 0.05f); // where it touched
        EXPECT_EQ(0xFF0000FFu, ps.color[i]);
    }
    // Its death adds three more, without the colour.
    m_Parent->Simulate(kSimulateFixedTimeStep, 0.3f);
    EXPECT_EQ(0u, m_Parent->GetParticleCount());
    ASSERT_EQ(6u, m_Child->GetParticleCount());
    EXPECT_EQ(0xFFFFFFFFu, ps.color[5]);
}

TEST_F(SubEmitterTest, ACollisionOrDeathBurstCountsAtTheParentsTime)
{
    // The first burst's count rises from 0 to 10 over the normalised time:
    // a collision at a little over half the parent's life gives 5, its death
    // (time 1) 10.
    AddChild(kSubEmitterCollision);
    AddChild(kSubEmitterDeath);
    ChildBurst(0);
    m_Child->GetModules().emission.bursts[0].countCurve.Reset(kCurveScaledCurve, 10.0f);
    GameObject* plane = CreateGameObjectWithComponents("plane", {"Transform"});
    CollisionModule& collision = m_Parent->GetModules().collision;
    collision.enabled = true;
    collision.planes[0] = PPtr<Transform>(plane->QueryComponent<Transform>());
    m_Parent->EmitWithParams(Params(Vector3f(2, 0.6f, 0), Vector3f(0, -2, 0), 0.45f, 0.2f), 1);
    m_Parent->Simulate(kSimulateFixedTimeStep, 0.3f);
    EXPECT_EQ(5u, m_Child->GetParticleCount());
    m_Parent->Simulate(kSimulateFixedTimeStep, 0.3f);
    EXPECT_EQ(0u, m_Parent->GetParticleCount());
    EXPECT_EQ(15u, m_Child->GetParticleCount());
}

// A parent's event spawns at the shape's present place: the child's own
// emission interval and carry do not spread a loop's placements.
TEST_F(SubEmitterTest, AnEventSpawnsAtTheChildsPresentLoopAngle)
{
    AddChild(kSubEmitterDeath);
    ChildBurst(4);
    ShapeModule& shape = m_Child->GetModules().shape;
    shape.enabled = true;
    shape.type = kShapeCircle;
    shape.radiusThickness = 0.0f;
    shape.arc.mode = kShapeModeLoop;
    shape.AdvancePositions(m_Child->GetSettings(), m_Child->GetState(), 0.25f); // a quarter turn
    m_Child->GetState().emission.interval = 0.25f;
    m_Child->GetState().emission.carry = 0.5f;
    m_Parent->EmitWithParams(Params(Vector3f(2, 5, 0), Vector3f(0, 0, 0), 0.1f), 1);
    m_Parent->Simulate(kSimulateFixedTimeStep, 0.3f);
    const ParticleArrays& ps = m_Child->GetParticles();
    ASSERT_EQ(4u, ps.GetParticleCount());
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(2.0f, ps.position[0][i], 1e-4f) << i;
        EXPECT_NEAR(6.0f, ps.position[1][i], 1e-4f) << i;
    }
}

// A child emitting from a mesh places its particles on the mesh also when
// its parent is simulated at once, outside the frame's jobs.
TEST_F(SubEmitterTest, AMeshShapedChildEmitsOnItsMeshForASimulatedParent)
{
    AddChild(kSubEmitterDeath);
    ChildBurst(12);
    ShapeModule& shape = m_Child->GetModules().shape;
    shape.enabled = true;
    shape.type = kShapeMesh;
    shape.placementMode = kPlacementVertex;
    shape.m_Mesh = PPtr<Mesh>(MakeMesh(3, false, false)); // corners (0, 0, 0), (1, 0, 0), (0, 1, 0)
    m_Parent->EmitWithParams(Params(Vector3f(2, 5, 0), Vector3f(0, 0, 0), 0.1f), 1);
    m_Parent->Simulate(kSimulateFixedTimeStep, 0.3f);
    const ParticleArrays& ps = m_Child->GetParticles();
    ASSERT_EQ(12u, ps.GetParticleCount());
    size_t offCentre = 0;
    for (size_t i = 0; i < ps.GetParticleCount(); ++i)
    {
        const Vector3f p(ps.position[0][i] - 2.0f, ps.position[1][i] - 5.0f, ps.position[2][i]);
        EXPECT_TRUE(p == Vector3f(0, 0, 0) || p == Vector3f(1, 0, 0) || p == Vector3f(0, 1, 0)) << i;
        offCentre += p != Vector3f(0, 0, 0) ? 1 : 0;
    }
    EXPECT_LT(0u, offCentre);
    EXPECT_EQ(nullptr, shape.meshData);
}

// A simulation runs no update of the children its parent feeds: the
// newborns of a parent's death catch up to the end of the simulated time,
// and a death older than their life spawns none. A frame's job leaves that
// to the children's own jobs, which advance them by the frame's time.
TEST_F(SubEmitterTest, ASimulationCatchesItsSubEmittersNewbornsUp)
{
    AddChild(kSubEmitterDeath);
    ChildBurst(4);
    // Dies in the sixth 0.02 s step of 0.5 s: 0.4 s of it are left.
    m_Parent->EmitWithParams(Params(Vector3f(2, 5, 0), Vector3f(0, 0, 0), 0.1f), 1);
    m_Parent->Simulate(kSimulateFixedTimeStep, 0.5f);
    const ParticleArrays& ps = m_Child->GetParticles();
    ASSERT_EQ(4u, ps.GetParticleCount());
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(8.0f, ps.agePercent[i], 0.45f) << i; // 0.4 s of a 5 s life

    m_Child->Stop(kStopEmittingAndClear);
    m_Child->Play();
    m_Child->GetModules().initial.startLifetime.Reset(kCurveFixedValue, 0.3f);
    m_Parent->EmitWithParams(Params(Vector3f(2, 5, 0), Vector3f(0, 0, 0), 0.1f), 1);
    m_Parent->Simulate(kSimulateFixedTimeStep, 0.5f);
    EXPECT_EQ(0u, m_Child->GetParticleCount());

    // The update a job runs: the newborns start at age 0.
    m_Child->GetModules().initial.startLifetime.Reset(kCurveFixedValue, 5.0f);
    m_Parent->EmitWithParams(Params(Vector3f(2, 5, 0), Vector3f(0, 0, 0), 0.1f), 1);
    m_Parent->GetState().playback = kPlaybackPlaying;
    ParticleSystemUpdateData data;
    data.Init(*m_Parent);
    data.CollectSubEmitters();
    ParticleSystem::Update(data, kParticleUpdateFixedStep, 0, 0.5f);
    data.Release();
    ASSERT_EQ(4u, ps.GetParticleCount());
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(0.0f, ps.agePercent[i]) << i;
}
