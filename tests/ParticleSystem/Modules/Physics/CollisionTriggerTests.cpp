// Collision with planes and with the 3D and 2D worlds, and the trigger's
// events, run on particle arrays with the physics of both kinds started.

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Camera/CameraModule.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PhysicsModule.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/ParticleSystem/Modules/CollisionModule.h"
#include "Runtime/ParticleSystem/Modules/TriggerModule.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Transform/Transform.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/Runtime/TestRuntime.h"
#include "tests/Support/TestObjects.h"

namespace
{
class CollisionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LogCapture::Begin();
        TestRuntimeSetup setup;
        setup.jobSystem = true;
        setup.registerClasses = [] {
            Behaviour::RegisterClass();
            RegisterCameraModuleClasses();
            Mesh::RegisterClass();
            Shader::RegisterClass();
            Material::RegisterClass();
            TimeManager::RegisterClass();
            RegisterPhysicsClasses();
            RegisterPhysics2DClasses();
            RegisterParticleSystemClasses();
        };
        setup.afterTypesIndexed = [] { GetMessageHandler().SetBaseType(TypeOf<Object>()); };
        StartTestRuntime(setup);
        GetMessageHandler().Initialize();
        m_Physics = MakeGameManager<PhysicsManager>(kPhysicsManager);
        m_Physics->AwakeAfterLoad(kDefaultAwakeFromLoad);
        m_Settings2D = MakeGameManager<Physics2DSettings>(kPhysics2DSettings);
        m_Settings2D->AwakeAfterLoad(kDefaultAwakeFromLoad);

        GameObject* go = CreateGameObjectWithComponents("particles", {"Transform", "ParticleSystem"});
        m_System = go->QueryComponent<ParticleSystem>();
        m_System->GetSettings().autoRandomSeed = false;
        m_System->GetSettings().randomSeed = 1234;
        m_System->GetSettings().moveWithTransform = kSimulationSpaceWorld;
        m_System->Stop(kStopEmittingAndClear);
        CollisionModule& c = M().collision;
        c.enabled = true;
        c.m_Bounce.SetScalar(1.0f);
        c.m_Dampen.SetScalar(0.0f);
        c.m_EnergyLossOnCollision.SetScalar(0.0f);
        c.radiusScale = 1.0f;
    }
    void TearDown() override
    {
        m_Data.Release();
        DestroyAllObjects();
        SetGameManager(kPhysicsManager, nullptr);
        SetGameManager(kPhysics2DSettings, nullptr);
        StopTestRuntime();
        GetMeshVertexFormatManager().Clear();
        LogCapture::End();
    }

    ParticleModuleSet& M() { return m_System->GetModules(); }

    // n particles of size 1 and 4 s lifetime, all at the position and with
    // the velocity.
    ParticleArrays& Particles(size_t n, const Vector3f& position, const Vector3f& velocity)
    {
        ParticleArrays& ps = m_System->GetParticles();
        ps.Reserve(64);
        ps.Resize(n);
        for (size_t k = 0; k < n; ++k)
        {
            Place(ps, k, position, velocity);
            ps.agePercent[k] = 0.0f;
            ps.invStartLifetime[k] = 0.25f;
            ps.randomSeed[k] = uint32_t(k + 1);
            ps.size[0][k] = 1.0f;
            ps.rotation[2][k] = 0.0f;
            ps.color[k] = 0xFFFFFFFFu;
        }
        return ps;
    }
    static void Place(ParticleArrays& ps, size_t k, const Vector3f& position, const Vector3f& velocity)
    {
        for (int c = 0; c < 3; ++c)
        {
            ps.position[c][k] = (&position.x)[c];
            ps.velocity[c][k] = (&velocity.x)[c];
            ps.moduleVelocity[c][k] = 0.0f;
        }
    }
    static Vector3f Velocity(const ParticleArrays& ps, size_t k) { return Vector3f(ps.velocity[0][k], ps.velocity[1][k], ps.velocity[2][k]); }
    static Vector3f Position(const ParticleArrays& ps, size_t k) { return Vector3f(ps.position[0][k], ps.position[1][k], ps.position[2][k]); }

    // A plane transform at the height, facing up.
    Transform* Plane(float height)
    {
        GameObject* go = CreateGameObjectWithComponents("plane", {"Transform"});
        Transform* t = go->QueryComponent<Transform>();
        t->SetPosition(Vector3f(0, height, 0));
        return t;
    }
    GameObject* Make(const char* name, std::initializer_list<const char*> classes, const Vector3f& position)
    {
        GameObject* go = CreateGameObjectWithComponents(name, {"Transform"});
        go->QueryComponent<Transform>()->SetPosition(position);
        for (const char* c : classes)
            AddComponentByName(*go, c, nullptr);
        return go;
    }

    // One update of the module with the step.
    void Collide(float step = 0.1f)
    {
        m_Data.Release();
        m_Data.Init(*m_System);
        m_System->GetParticles().collisionEvents.clear(); // as each update job starts
        M().collision.Prepare(m_Data);
        M().collision.Update(m_Data, m_System->GetParticles(), 0, simd::float4(step));
    }
    void Trigger(float step = 0.1f)
    {
        m_Data.Release();
        m_Data.Init(*m_System);
        M().trigger.Update(m_Data, m_System->GetParticles(), 0, step);
    }
    // A trigger sphere of radius 1 at the origin in the trigger's shape
    // slot, every action ignored, particles of radius 0.05.
    TriggerModule& TriggerZone(int slot)
    {
        GameObject* zone = Make("zone", {"SphereCollider"}, Vector3f(0, 0, 0));
        zone->QueryComponent<SphereCollider>()->SetIsTrigger(true);
        zone->QueryComponent<SphereCollider>()->SetRadius(1.0f);
        m_Physics->SyncTransforms();
        TriggerModule& t = M().trigger;
        t.enabled = true;
        t.collisionShapes[slot] = PPtr<Velmo::Component>(zone->QueryComponent<Transform>());
        for (int32_t& action : t.actions)
            action = kTriggerIgnore;
        t.radiusScale = 0.1f;
        return t;
    }

    PhysicsManager* m_Physics = nullptr;
    Physics2DSettings* m_Settings2D = nullptr;
    ParticleSystem* m_System = nullptr;
    ParticleSystemUpdateData m_Data;
};

void ExpectNear(const Vector3f& expected, const Vector3f& actual, float tolerance = 1e-5f)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}
} // namespace

TEST_F(CollisionTest, PlanesMirrorTheParticleAboutThePlaneOffsetByItsRadius)
{
    Transform* floor = Plane(0.0f);
    M().collision.planes[2] = PPtr<Transform>(floor); // planes 0 and 1 unset
    M().collision.collisionMessages = true;
    // Radius 0.5 (size 1, scale 1), 0.2 above the plane, falling.
    ParticleArrays& ps = Particles(2, Vector3f(0, 0.2f, 0), Vector3f(1, -2, 0));
    // The second lies inside the plane but moves along it: never a contact.
    Place(ps, 1, Vector3f(0, 0, 0), Vector3f(1, 0, 0));
    Collide();
    ExpectNear(Vector3f(1, 2, 0), Velocity(ps, 0));
    ExpectNear(Vector3f(0, 0.8f, 0), Position(ps, 0));
    ExpectNear(Vector3f(1, 0, 0), Velocity(ps, 1));
    ASSERT_EQ(1u, ps.collisionEvents.size());
    const ParticleCollisionEventRecord& e = ps.collisionEvents[0];
    EXPECT_EQ(floor->GetInstanceID(), e.colliderInstanceID);
    EXPECT_EQ(floor->GetInstanceID(), e.sortKey);
    ExpectNear(Vector3f(1, -2, 0), e.velocity); // before the response
    ExpectNear(Vector3f(0, 1, 0), e.normal);

    // Bounce 0 removes the normal component; messages off empties the list.
    M().collision.m_Bounce.SetScalar(0.0f);
    M().collision.collisionMessages = false;
    Place(ps, 0, Vector3f(0, 0.2f, 0), Vector3f(1, -2, 0));
    Collide();
    ExpectNear(Vector3f(1, 0, 0), Velocity(ps, 0));
    EXPECT_NEAR(0.5f, ps.position[1][0], 1e-5f);
    EXPECT_TRUE(ps.collisionEvents.empty());
}

TEST_F(CollisionTest, TheFirstPlaneInReachWins)
{
    Transform* low = Plane(0.0f);
    Transform* high = Plane(0.3f);
    M().collision.planes[1] = PPtr<Transform>(low);
    M().collision.planes[4] = PPtr<Transform>(high);
    M().collision.collisionMessages = true;
    ParticleArrays& ps = Particles(1, Vector3f(0, 0.2f, 0), Vector3f(0, -1, 0));
    Collide();
    ASSERT_EQ(1u, ps.collisionEvents.size());
    EXPECT_EQ(low->GetInstanceID(), ps.collisionEvents[0].colliderInstanceID);
    // No plane resolves: nothing is prepared and nothing collides.
    M().collision.planes[1] = M().collision.planes[4] = PPtr<Transform>();
    Place(ps, 0, Vector3f(0, 0.2f, 0), Vector3f(0, -1, 0));
    Collide();
    EXPECT_EQ(nullptr, m_Data.collisionData);
    ExpectNear(Vector3f(0, -1, 0), Velocity(ps, 0));
}

TEST_F(CollisionTest, LifetimeLossAndKillSpeedsMarkTheDead)
{
    M().collision.planes[0] = PPtr<Transform>(Plane(0.0f));
    M().collision.m_EnergyLossOnCollision.SetScalar(0.6f);
    M().collision.collisionMessages = true;
    ParticleArrays& ps = Particles(1, Vector3f(0, 0.2f, 0), Vector3f(0, -3, 0));
    Collide();
    EXPECT_NEAR(60.0f, ps.agePercent[0], 1e-4f);
    Place(ps, 0, Vector3f(0, 0.2f, 0), Vector3f(0, -3, 0));
    Collide();
    EXPECT_EQ(100.00001f, ps.agePercent[0]);
    EXPECT_EQ(1u, ps.collisionEvents.size()); // it was alive before this collision

    // Already dead: reflected, but no event.
    Place(ps, 0, Vector3f(0, 0.2f, 0), Vector3f(0, -3, 0));
    Collide();
    ExpectNear(Vector3f(0, 3, 0), Velocity(ps, 0));
    EXPECT_TRUE(ps.collisionEvents.empty());

    // Too slow for minKillSpeed 2: dead, yet its event is recorded.
    M().collision.m_EnergyLossOnCollision.SetScalar(0.0f);
    M().collision.minKillSpeed = 2.0f;
    ps.agePercent[0] = 10.0f;
    Place(ps, 0, Vector3f(0, 0.2f, 0), Vector3f(0, -1, 0));
    Collide();
    EXPECT_EQ(100.00001f, ps.agePercent[0]);
    EXPECT_EQ(1u, ps.collisionEvents.size());
}

TEST_F(CollisionTest, EachHitTakesItsLaneOfTheGroupsDraws)
{
    // Bounce random between 0 and 2: a hit at (1, -2, 0) leaves at (1, 2b, 0)
    // with b the bounce of its lane in its group of four (draws: bounce,
    // lifetime loss, dampen per group), for lists on either side of the
    // responses' small-block size.
    M().collision.planes[0] = PPtr<Transform>(Plane(0.0f));
    M().collision.m_Bounce.Reset(kCurveRandomBetweenValues, 2.0f);
    M().collision.m_Bounce.minScalar = 0.0f;
    for (size_t n : {6, 600})
    {
        ParticleArrays& ps = Particles(n, Vector3f(0, 0.2f, 0), Vector3f(1, -2, 0));
        ModuleRandom4 draws = M().collision.random;
        Collide();
        for (size_t g = 0; g < n; g += 4)
        {
            const simd::float4 b = draws.NextFloat() * simd::float4(2.0f);
            draws.NextFloat();
            draws.NextFloat();
            for (size_t k = g; k < std::min(n, g + 4); ++k)
                ASSERT_NEAR(2.0f * b[int(k - g)], ps.velocity[1][k], 1e-4f) << n << " " << k;
        }
    }
}

TEST_F(CollisionTest, ParticlesBounceOffTheFloorOfThe3DWorld)
{
    GameObject* floor = Make("floor", {"BoxCollider"}, Vector3f(0, -0.5f, 0));
    floor->QueryComponent<BoxCollider>()->SetSize(Vector3f(20, 1, 20));
    m_Physics->SyncTransforms();
    CollisionModule& c = M().collision;
    c.type = kCollisionWorld;
    c.quality = kCollisionQualityHigh;
    c.collisionMessages = true;
    c.radiusScale = 0.2f; // radius 0.1
    // Moved from y 0.4 to -0.1 in the step: through the floor's top.
    ParticleArrays& ps = Particles(2, Vector3f(0, -0.1f, 0), Vector3f(0, -5, 0));
    Place(ps, 1, Vector3f(3, 2, 0), Vector3f(0, -5, 0)); // far above
    m_System->GetState().raycastBudget = 4;
    Collide();
    EXPECT_NEAR(5.0f, ps.velocity[1][0], 1e-3f);
    EXPECT_GT(ps.position[1][0], 0.0f);
    EXPECT_NEAR(-5.0f, ps.velocity[1][1], 1e-6f);
    ASSERT_EQ(1u, ps.collisionEvents.size());
    EXPECT_EQ(floor->QueryComponent<BoxCollider>()->GetInstanceID(), ps.collisionEvents[0].colliderInstanceID);
}

TEST_F(CollisionTest, MediumQualityProbesAWindowAndTheCacheAnswersTheRest)
{
    GameObject* floor = Make("floor", {"BoxCollider"}, Vector3f(0, -0.5f, 0));
    floor->QueryComponent<BoxCollider>()->SetSize(Vector3f(100, 1, 100));
    m_Physics->SyncTransforms();
    CollisionModule& c = M().collision;
    c.type = kCollisionWorld;
    c.quality = kCollisionQualityMedium;
    c.radiusScale = 0.2f;
    c.voxelSize = 0.5f;
    // 20 particles 2 apart, each falling through the floor's top.
    auto drop = [&] {
        ParticleArrays& ps = Particles(20, Vector3f(0, 0, 0), Vector3f(0, -5, 0));
        for (size_t k = 0; k < 20; ++k)
            Place(ps, k, Vector3f(2.0f * float(k) - 20.0f, -0.1f, 0), Vector3f(0, -5, 0));
        return &ps;
    };
    auto bounced = [&](const ParticleArrays& ps) {
        std::vector<int> out;
        for (size_t k = 0; k < 20; ++k)
            if (ps.velocity[1][k] > 0.0f)
                out.push_back(int(k));
        return out;
    };
    auto range = [](int a, int b) {
        std::vector<int> out;
        for (int k = a; k < b; ++k)
            out.push_back(k);
        return out;
    };
    // Windows 0-7, 8-15, 16-19, then 0-7 again; what was probed before is
    // answered from the cache.
    const int windows[4][2] = {{0, 8}, {8, 16}, {16, 20}, {0, 8}};
    const int answered[4] = {8, 16, 20, 20};
    for (int u = 0; u < 4; ++u)
    {
        ParticleArrays& ps = *drop();
        m_System->GetState().raycastBudget = 8;
        Collide();
        EXPECT_EQ(range(0, answered[u]), bounced(ps)) << "update " << u << " window " << windows[u][0] << "-" << windows[u][1];
    }
    EXPECT_EQ(8u, m_System->GetState().probeWindowStart);
    // A budget of 0: no probes, the cache answers everyone.
    ParticleArrays& ps = *drop();
    m_System->GetState().raycastBudget = 0;
    Collide();
    EXPECT_EQ(range(0, 20), bounced(ps));
}

TEST_F(CollisionTest, ColliderForcePushesTheBodiesHit)
{
    GameObject* crate = Make("crate", {"BoxCollider", "Rigidbody"}, Vector3f(0, -0.5f, 0));
    Rigidbody* body = crate->QueryComponent<Rigidbody>();
    body->SetUseGravity(false);
    m_Physics->SyncTransforms();
    CollisionModule& c = M().collision;
    c.type = kCollisionWorld;
    c.quality = kCollisionQualityHigh;
    c.collidesWithDynamic = true;
    c.colliderForce = 10.0f;
    c.radiusScale = 0.2f;
    Particles(1, Vector3f(0, -0.1f, 0), Vector3f(0, -5, 0));
    m_System->GetState().raycastBudget = 4;
    Collide();
    c.ApplyForces();
    m_Physics->Simulate(0.02f);
    EXPECT_LT(body->GetVelocity().y, -1e-3f);
    // The queue was emptied: the next step adds nothing.
    const float after = body->GetVelocity().y;
    c.ApplyForces();
    m_Physics->Simulate(0.02f);
    EXPECT_NEAR(after, body->GetVelocity().y, 1e-6f);
}

TEST_F(CollisionTest, ParticlesBounceOffA2DFloor)
{
    GameObject* floor = Make("floor2d", {"BoxCollider2D"}, Vector3f(0, -0.5f, 0));
    floor->QueryComponent<BoxCollider2D>()->SetSize(Vector2f(20, 1));
    CollisionModule& c = M().collision;
    c.type = kCollisionWorld;
    c.collisionMode = kCollision2D;
    c.quality = kCollisionQualityHigh;
    c.collisionMessages = true;
    c.radiusScale = 0.2f;
    ParticleArrays& ps = Particles(1, Vector3f(0, -0.1f, 0), Vector3f(0, -5, 0));
    m_System->GetState().raycastBudget = 4;
    Collide();
    EXPECT_NEAR(5.0f, ps.velocity[1][0], 1e-3f);
    ASSERT_EQ(1u, ps.collisionEvents.size());
    EXPECT_EQ(floor->QueryComponent<BoxCollider2D>()->GetInstanceID(), ps.collisionEvents[0].colliderInstanceID);
}

TEST_F(CollisionTest, TriggerEventsKillAndListParticles)
{
    TriggerModule& t = TriggerZone(3);
    const PPtr<Velmo::Component> zone = t.collisionShapes[3];
    for (int32_t& action : t.actions)
        action = kTriggerCallback;
    ParticleArrays& ps = Particles(3, Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    Place(ps, 1, Vector3f(5, 0, 0), Vector3f(0, 0, 0));
    Place(ps, 2, Vector3f(0.5f, 0, 0), Vector3f(0, 0, 0));
    Trigger();
    auto list = [&](int type) { return std::vector<uint32_t>(ps.triggerParticles[type].begin(), ps.triggerParticles[type].end()); };
    EXPECT_EQ((std::vector<uint32_t>{0, 2}), list(kTriggerInside));
    EXPECT_EQ((std::vector<uint32_t>{1}), list(kTriggerOutside));
    EXPECT_EQ((std::vector<uint32_t>{0, 2}), list(kTriggerEnter));
    EXPECT_TRUE(list(kTriggerExit).empty());
    // Particle 2 leaves, particle 1 comes in.
    for (int type = 0; type < kTriggerEventCount; ++type)
        ps.triggerParticles[type].clear();
    Place(ps, 2, Vector3f(5, 5, 0), Vector3f(0, 0, 0));
    Place(ps, 1, Vector3f(0, 0.5f, 0), Vector3f(0, 0, 0));
    Trigger();
    EXPECT_EQ((std::vector<uint32_t>{1}), list(kTriggerEnter));
    EXPECT_EQ((std::vector<uint32_t>{2}), list(kTriggerExit));

    // The collider gone: what was inside at the last test has left.
    for (int type = 0; type < kTriggerEventCount; ++type)
        ps.triggerParticles[type].clear();
    t.collisionShapes[3] = PPtr<Velmo::Component>();
    Trigger();
    EXPECT_EQ((std::vector<uint32_t>{0, 1}), list(kTriggerExit));
    EXPECT_TRUE(list(kTriggerInside).empty());

    // Kill on inside: the inside ones age to the end; outside stays.
    t.collisionShapes[3] = zone;
    t.actions[kTriggerInside] = kTriggerKill;
    t.actions[kTriggerEnter] = t.actions[kTriggerExit] = t.actions[kTriggerOutside] = kTriggerIgnore;
    Trigger();
    EXPECT_EQ(100.0f, ps.agePercent[0]);
    EXPECT_EQ(100.0f, ps.agePercent[1]);
    EXPECT_EQ(0.0f, ps.agePercent[2]);
    EXPECT_FALSE(ps.hasSecondBitset); // no history needed any more
}

// The enter and exit lists gather over every step of a frame: a particle
// removed by a later step takes its index out of them, and the particle
// moved into its slot takes its entries along.
TEST_F(CollisionTest, TriggerListsFollowParticlesRemovedInLaterSteps)
{
    TriggerModule& t = TriggerZone(0);
    t.actions[kTriggerEnter] = kTriggerCallback;
    ParticleArrays& ps = Particles(4, Vector3f(5, 0, 0), Vector3f(0, 0, 0));
    Place(ps, 1, Vector3f(0.5f, 0, 0), Vector3f(0, 0, 0));
    Place(ps, 3, Vector3f(0, 0.5f, 0), Vector3f(0, 0, 0));
    Trigger();
    auto enter = [&] { return std::vector<uint32_t>(ps.triggerParticles[kTriggerEnter].begin(), ps.triggerParticles[kTriggerEnter].end()); };
    ASSERT_EQ((std::vector<uint32_t>{1, 3}), enter());

    // A later step of the frame: particle 1 has died and particle 3 (the
    // last) fills its slot; then particle 0 dies and the one now last
    // (former 2, outside) fills slot 0.
    ps.agePercent[1] = 150.0f;
    IntegrateParticles(m_Data, ps, 0, nullptr, 0.0f);
    ASSERT_EQ(3u, ps.GetParticleCount());
    EXPECT_EQ((std::vector<uint32_t>{1}), enter());
    ExpectNear(Vector3f(0, 0.5f, 0), Position(ps, 1));
    ps.agePercent[0] = 150.0f;
    IntegrateParticles(m_Data, ps, 0, nullptr, 0.0f);
    ASSERT_EQ(2u, ps.GetParticleCount());
    EXPECT_EQ((std::vector<uint32_t>{1}), enter());
    ps.agePercent[1] = 150.0f;
    IntegrateParticles(m_Data, ps, 0, nullptr, 0.0f);
    EXPECT_TRUE(enter().empty());
}

TEST_F(CollisionTest, Trigger2DCollidersListTheParticlesInside)
{
    GameObject* zone = Make("zone2d", {"CircleCollider2D"}, Vector3f(0, 0, 0));
    zone->QueryComponent<CircleCollider2D>()->SetRadius(1.0f);
    TriggerModule& t = M().trigger;
    t.enabled = true;
    t.collisionShapes[0] = PPtr<Velmo::Component>(zone->QueryComponent<CircleCollider2D>());
    t.actions[kTriggerInside] = kTriggerCallback;
    t.actions[kTriggerOutside] = kTriggerKill;
    t.radiusScale = 0.1f;
    ParticleArrays& ps = Particles(2, Vector3f(0.2f, 0.3f, 0), Vector3f(0, 0, 0));
    Place(ps, 1, Vector3f(4, 0, 0), Vector3f(0, 0, 0));
    Trigger();
    ASSERT_EQ(1u, ps.triggerParticles[kTriggerInside].size());
    EXPECT_EQ(0u, ps.triggerParticles[kTriggerInside][0]);
    EXPECT_EQ(100.0f, ps.agePercent[1]);
}

// The emitter's velocity comes from a rigidbody on it or above it, unless
// that body is kinematic: then the emitter's own motion counts.
TEST_F(CollisionTest, ARigidbodyAboveGivesTheEmitterVelocityUnlessKinematic)
{
    GameObject* cart = Make("cart", {"Rigidbody"}, Vector3f(1, 0, 0));
    Rigidbody* body = cart->QueryComponent<Rigidbody>();
    body->SetUseGravity(false);
    m_System->GetGameObject().QueryComponent<Transform>()->SetParent(cart->QueryComponent<Transform>());
    m_System->GetSettings().useRigidbodyForVelocity = true;
    m_Physics->SyncTransforms();
    body->SetVelocity(Vector3f(3, 0, 0));
    m_System->UpdateRigidbodyTracking();
    EXPECT_TRUE(m_System->GetState().rigidbodyTracking);
    EXPECT_EQ(Vector3f(3, 0, 0), m_System->GetState().rigidbodyVelocity);
    EXPECT_EQ(Vector3f(1, 0, 0), m_System->GetState().rigidbodyPosition);
    body->SetIsKinematic(true);
    m_System->UpdateRigidbodyTracking();
    EXPECT_FALSE(m_System->GetState().rigidbodyTracking);
}

// A system simulating in its own space (the default) under a raised and
// turned emitter meets a world plane and a world floor where they are:
// velocities and positions come back mirrored in world terms, and events
// are reported in world space.
TEST_F(CollisionTest, LocalSpaceSystemsCollideWithTheWorldWhereItIs)
{
    m_System->GetSettings().moveWithTransform = kSimulationSpaceLocal;
    Transform* emitter = m_System->GetGameObject().QueryComponent<Transform>();
    emitter->SetPosition(Vector3f(0, 5, 0));
    emitter->SetRotation(EulerToQuaternion(Vector3f(1.5707963f, 0, 0)));
    m_System->UpdateEmitterTransform(false);
    const Matrix4x4f& toSimulation = m_System->GetState().worldToSimulation;
    const Matrix4x4f& toWorld = m_System->GetState().simulationMatrix;
    auto drop = [&](const Vector3f& position, const Vector3f& velocity) -> ParticleArrays& {
        return Particles(1, toSimulation.MultiplyPoint3(position), toSimulation.MultiplyVector3(velocity));
    };

    M().collision.planes[0] = PPtr<Transform>(Plane(0.0f));
    M().collision.collisionMessages = true;
    ParticleArrays& ps = drop(Vector3f(0, 0.2f, 0), Vector3f(1, -2, 0));
    Collide();
    ExpectNear(Vector3f(1, 2, 0), toWorld.MultiplyVector3(Velocity(ps, 0)));
    ExpectNear(Vector3f(0, 0.8f, 0), toWorld.MultiplyPoint3(Position(ps, 0)));
    ASSERT_EQ(1u, ps.collisionEvents.size());
    ExpectNear(Vector3f(0, 1, 0), ps.collisionEvents[0].normal);
    ExpectNear(Vector3f(1, -2, 0), ps.collisionEvents[0].velocity);

    // The world's floor at high quality, then at medium quality probed and
    // answered from the cache.
    GameObject* floor = Make("floor", {"BoxCollider"}, Vector3f(0, -0.5f, 0));
    floor->QueryComponent<BoxCollider>()->SetSize(Vector3f(100, 1, 100));
    m_Physics->SyncTransforms();
    CollisionModule& c = M().collision;
    c.type = kCollisionWorld;
    c.collisionMessages = false;
    c.radiusScale = 0.2f;
    const struct
    {
        int quality;
        uint32_t budget;
    } runs[] = {{kCollisionQualityHigh, 4}, {kCollisionQualityMedium, 4}, {kCollisionQualityMedium, 0}};
    for (const auto& run : runs)
    {
        c.quality = run.quality;
        ParticleArrays& falling = drop(Vector3f(0, -0.1f, 0), Vector3f(0, -5, 0));
        m_System->GetState().raycastBudget = run.budget;
        Collide();
        ExpectNear(Vector3f(0, 5, 0), toWorld.MultiplyVector3(Velocity(falling, 0)), 1e-3f);
        EXPECT_GT(toWorld.MultiplyPoint3(Position(falling, 0)).y, 0.0f) << run.quality << " " << run.budget;
    }

    // The emitter moves and turns after the probe: the remembered floor
    // stays where it is in the world.
    emitter->SetPosition(Vector3f(3, 8, 1));
    emitter->SetRotation(EulerToQuaternion(Vector3f(0, 0, 0.7f)));
    m_System->UpdateEmitterTransform(false);
    ParticleArrays& moved = drop(Vector3f(0, -0.1f, 0), Vector3f(0, -5, 0));
    m_System->GetState().raycastBudget = 0;
    Collide();
    ExpectNear(Vector3f(0, 5, 0), toWorld.MultiplyVector3(Velocity(moved, 0)), 1e-3f);
    EXPECT_GT(toWorld.MultiplyPoint3(Position(moved, 0)).y, 0.0f);
}
