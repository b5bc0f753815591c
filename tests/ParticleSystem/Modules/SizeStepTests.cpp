// The size modules in the frames of the player loop: after every frame the
// present size of each particle is its start size times the factors of its
// age and speed then, for a system's own particles and for those a parent
// gives its sub-emitter, whether the sizes are needed at every step or only
// once an update.

#include <cmath>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/ParticleSystem/ParticleSystemManager.h"
#include "Runtime/Transform/Transform.h"
#include "tests/ParticleSystem/ParticleTestSupport.h"
#include "tests/Support/TestObjects.h"

namespace
{
struct SizeCase;
void EnableSizes(ParticleSystem& s, const SizeCase& c);

class SizeStepTest : public ParticleTest
{
protected:
    void SetUp() override
    {
        ParticleTest::SetUp();
        MakeGameManager<TimeManager>(kTimeManager);
        GetTimeManager().SetMaximumDeltaTime(1000.0f);
        SetVirtualClockStep(0.1);
        GetTimeManager().Update();
        GetTimeManager().Update();
    }
    void TearDown() override
    {
        SetVirtualClockStep(0.0);
        ParticleTest::TearDown();
    }
    static void Frame()
    {
        GetTimeManager().Update();
        ParticleSystemManager::UpdateAllSystems();
        ParticleSystemManager::EndUpdateAllSystems();
    }
    // Particles of 1 s born at rest at the origin, moving along +z at 0.5,
    // start size 2, world space, no shape.
    // A looping parent emitting 10 a second whose particles each make a
    // child emit 20 a second, both with the sizes of the case.
    void MakeFamily(const SizeCase& c)
    {
        m_Parent = &MakeSystem("parent");
        m_Child = &MakeSystem("child");
        Configure(*m_Parent, 10.0f, c);
        Configure(*m_Child, 20.0f, c);
        SubModule& sub = m_Parent->GetModules().sub;
        sub.enabled = true;
        SubEmitterData entry;
        entry.emitter = m_Child;
        entry.type = kSubEmitterBirth;
        sub.subEmitters.push_back(entry);
        m_Parent->Play();
    }
    void DestroyFamily()
    {
        DestroyGameObjectHierarchy(m_Parent->GetGameObject());
        DestroyGameObjectHierarchy(m_Child->GetGameObject());
    }
    static void Configure(ParticleSystem& s, float rate, const SizeCase& c)
    {
        s.GetSettings().looping = true;
        s.GetSettings().moveWithTransform = kSimulationSpaceWorld;
        ParticleModuleSet& m = s.GetModules();
        m.initial.startLifetime.Reset(kCurveFixedValue, 1.0f);
        m.initial.startSpeed.Reset(kCurveFixedValue, 0.5f);
        m.initial.startSize.Reset(kCurveFixedValue, 2.0f);
        m.shape.enabled = false;
        m.emission.rateOverTime.Reset(kCurveFixedValue, rate);
        EnableSizes(s, c);
    }

    ParticleSystem* m_Parent = nullptr;
    ParticleSystem* m_Child = nullptr;
};

struct SizeCase
{
    const char* name;
    bool overLifetime;
    bool bySpeed;
    bool everyStep; // a plane collision asks for sizes at each step
};

// What the enabled size modules make of a particle's start size: the
// default ramps over age and over speed (range 0 to 1).
float ExpectedSize(const SizeCase& c, const ParticleArrays& ps, size_t i)
{
    float f = ps.size[0][i];
    if (c.overLifetime)
        f *= ps.agePercent[i] * 0.01f;
    if (c.bySpeed)
    {
        float sq = 0.0f;
        for (int k = 0; k < 3; ++k)
            sq += (ps.velocity[k][i] + ps.moduleVelocity[k][i]) * (ps.velocity[k][i] + ps.moduleVelocity[k][i]);
        f *= std::min(1.0f, std::sqrt(sq));
    }
    return f;
}

// Sizes of the system's particles that differ from what the modules make.
size_t WrongSizes(const SizeCase& c, const ParticleSystem& s)
{
    const ParticleArrays& ps = s.GetParticles();
    if (!ps.hasSize)
        return ps.GetParticleCount() + 1;
    size_t wrong = 0;
    for (size_t i = 0; i < ps.GetParticleCount(); ++i)
        wrong += std::fabs(ExpectedSize(c, ps, i) - ps.currentSize[0][i]) > 1e-4f ? 1 : 0;
    return wrong;
}

void EnableSizes(ParticleSystem& s, const SizeCase& c)
{
    ParticleModuleSet& m = s.GetModules();
    m.size.enabled = c.overLifetime;
    m.sizeBySpeed.enabled = c.bySpeed;
    if (c.everyStep)
    {
        // A plane far below that nothing reaches.
        GameObject* plane = CreateGameObjectWithComponents("far plane", {"Transform"});
        plane->QueryComponent<Transform>()->SetPosition(Vector3f(0, -100, 0));
        m.collision.enabled = true;
        m.collision.planes[0] = PPtr<Transform>(plane->QueryComponent<Transform>());
    }
    ASSERT_EQ(c.everyStep, NeedsPerStepSizeEvaluation(m)) << c.name;
}

const SizeCase kCases[] = {
    {"over lifetime", true, false, false},  {"by speed", false, true, false},  {"both", true, true, false},
    {"over lifetime, every step", true, false, true}, {"both, every step", true, true, true},
};
} // namespace

TEST_F(SizeStepTest, SizesFollowEveryFrameForTheSystemAndItsSubEmitter)
{
    for (const SizeCase& c : kCases)
    {
        MakeFamily(c);
        size_t seen[2] = {0, 0};
        for (int frame = 1; frame <= 8; ++frame)
        {
            Frame();
            EXPECT_EQ(0u, WrongSizes(c, *m_Parent)) << c.name << ", parent, frame " << frame;
            EXPECT_EQ(0u, WrongSizes(c, *m_Child)) << c.name << ", child, frame " << frame;
            seen[0] += m_Parent->GetParticleCount();
            seen[1] += m_Child->GetParticleCount();
        }
        EXPECT_GT(seen[0], 20u) << c.name;
        EXPECT_GT(seen[1], 20u) << c.name;
        DestroyFamily();
    }
}

TEST_F(SizeStepTest, ASimulatedParentLeavesItsSubEmittersParticlesSized)
{
    // No update of the child's own follows the parent's simulation before
    // the child is drawn.
    for (const SizeCase& c : kCases)
    {
        MakeFamily(c);
        m_Parent->Simulate(kSimulateFixedTimeStep, 0.5f);
        EXPECT_GT(m_Child->GetParticleCount(), 5u) << c.name;
        EXPECT_EQ(0u, WrongSizes(c, *m_Child)) << c.name << " among " << m_Child->GetParticleCount();
        DestroyFamily();
    }
}
