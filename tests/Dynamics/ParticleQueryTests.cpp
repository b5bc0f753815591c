// The particle queries of the raycast interface: the nearest contact of each
// particle's sweep, the forces on the bodies hit, and the inside test.

#include <thread>
#include <vector>

#include "Runtime/Dynamics/PhysicsQuery.h"
#include "Runtime/Mono/MessageIdentifiers.h"
#include "tests/Dynamics/DynamicsTestSupport.h"

namespace
{
// A block whose lanes all move from start to end with the radius.
ParticleCollisionBlock Block(const Vector3f* starts, const Vector3f* ends, float radius, int firstIndex)
{
    ParticleCollisionBlock block = {};
    for (int lane = 0; lane < 4; ++lane)
    {
        block.index[lane] = firstIndex + lane;
        block.startX[lane] = starts[lane].x;
        block.startY[lane] = starts[lane].y;
        block.startZ[lane] = starts[lane].z;
        block.endX[lane] = ends[lane].x;
        block.endY[lane] = ends[lane].y;
        block.endZ[lane] = ends[lane].z;
        block.radius[lane] = radius;
    }
    return block;
}

// One particle, in the block's first lane (the others repeat it).
ParticleCollisionBlock OneParticle(const Vector3f& start, const Vector3f& end, float radius)
{
    const Vector3f starts[4] = {start, start, start, start};
    const Vector3f ends[4] = {end, end, end, end};
    return Block(starts, ends, radius, 0);
}

ParticleCollisionParameters Parameters(int maxShapes = 16, float force = 0)
{
    ParticleCollisionParameters p = {};
    p.collidesWith = ~0;
    p.maxCollisionShapes = maxShapes;
    p.colliderForce = force;
    p.collidesWithDynamic = true;
    return p;
}

const float kStep[4] = {0.02f, 0, 0, 0};
} // namespace

TEST_F(DynamicsTest, ParticlesFindTheNearestContactOfTheirSweep)
{
    GameObject* floor = MakeFloor();
    Make("Dummy", {"Rigidbody"}, Vector3f(100, 0, 0));
    m_Manager->SyncTransforms();
    ASSERT_NE(nullptr, GetIRaycast());

    // Lane 0 falls through the floor's top, lane 1 moves far off it, lanes 2
    // and 3 are past the particle count.
    const Vector3f starts[4] = {Vector3f(0, 1, 0), Vector3f(5, 3, 0), Vector3f(1, 1, 0), Vector3f(2, 1, 0)};
    const Vector3f ends[4] = {Vector3f(0, -0.5f, 0), Vector3f(5, 2, 0), Vector3f(1, -1, 0), Vector3f(2, -1, 0)};
    const ParticleCollisionBlock block = Block(starts, ends, 0.1f, 0);
    dynamic_array<ParticleCollisionRecord> collisions(kMemTempAlloc);
    dynamic_array<ParticleForceRecord> forces(kMemTempAlloc);
    GetIRaycast()->BatchParticleCollision(kStep, &block, 2, Parameters(), collisions, forces);

    ASSERT_EQ(1u, collisions.size());
    const ParticleCollisionRecord& r = collisions[0];
    EXPECT_EQ(0, r.particleIndex);
    EXPECT_EQ(1.0f, r.start.y);
    EXPECT_NEAR(-1.0f, r.direction.y, 1e-6f);
    EXPECT_NEAR(1.0f, r.normal.y, 1e-3f);
    // The particle's centre where its radius touches the top face.
    EXPECT_NEAR(0.1f, r.point.y, 2e-3f);
    const int floorCollider = floor->QueryComponent<BoxCollider>()->GetInstanceID();
    EXPECT_EQ(floorCollider, r.colliderInstanceID);
    EXPECT_EQ(floorCollider, r.bodyOrColliderInstanceID);
    // A static collider gets no force.
    EXPECT_TRUE(forces.empty());

    // No shapes to gather, or the floor's layer masked out: nothing.
    collisions.clear();
    GetIRaycast()->BatchParticleCollision(kStep, &block, 2, Parameters(0), collisions, forces);
    ParticleCollisionParameters masked = Parameters();
    masked.collidesWith = ~1;
    GetIRaycast()->BatchParticleCollision(kStep, &block, 2, masked, collisions, forces);
    EXPECT_TRUE(collisions.empty());

    // A particle that starts inside the floor collides with it: its contact
    // is where its radius clears the top, its normal reversed.
    const ParticleCollisionBlock inside = OneParticle(Vector3f(0, -0.05f, 0), Vector3f(0, -0.5f, 0), 0.1f);
    GetIRaycast()->BatchParticleCollision(kStep, &inside, 1, Parameters(), collisions, forces);
    ASSERT_EQ(1u, collisions.size());
    EXPECT_EQ(floorCollider, collisions[0].colliderInstanceID);
    EXPECT_NEAR(0.1f, collisions[0].point.y, 2e-3f);
    EXPECT_NEAR(-1.0f, collisions[0].normal.y, 1e-3f);
    collisions.clear();

    // A trigger is skipped.
    floor->QueryComponent<BoxCollider>()->SetIsTrigger(true);
    m_Manager->SyncTransforms();
    GetIRaycast()->BatchParticleCollision(kStep, &block, 2, Parameters(), collisions, forces);
    EXPECT_TRUE(collisions.empty());
}

TEST_F(DynamicsTest, ParticlesPushTheBodiesTheyHitUnlessTheStepIsZero)
{
    GameObject* crate = Make("Crate", {"BoxCollider", "Rigidbody"}, Vector3f(3, 0, 0));
    crate->QueryComponent<Rigidbody>()->SetUseGravity(false);
    m_Manager->SyncTransforms();

    const Vector3f starts[4] = {Vector3f(1, 0, 0), Vector3f(1, 0.2f, 0), Vector3f(1, -0.2f, 0), Vector3f(1, 0, 0.2f)};
    const Vector3f ends[4] = {Vector3f(3, 0, 0), Vector3f(3, 0.2f, 0), Vector3f(3, -0.2f, 0), Vector3f(3, 0, 0.2f)};
    const ParticleCollisionBlock block = Block(starts, ends, 0.05f, 0);
    dynamic_array<ParticleCollisionRecord> collisions(kMemTempAlloc);
    dynamic_array<ParticleForceRecord> forces(kMemTempAlloc);
    GetIRaycast()->BatchParticleCollision(kStep, &block, 1, Parameters(16, 2.0f), collisions, forces);
    ASSERT_EQ(1u, collisions.size());
    ASSERT_EQ(1u, forces.size());
    Rigidbody* body = crate->QueryComponent<Rigidbody>();
    EXPECT_EQ(body, forces[0].body);
    EXPECT_EQ(body->GetInstanceID(), collisions[0].bodyOrColliderInstanceID);
    EXPECT_EQ(crate->QueryComponent<BoxCollider>()->GetInstanceID(), collisions[0].colliderInstanceID);
    EXPECT_NEAR(2.0f, forces[0].force.x, 1e-5f);
    EXPECT_NEAR(2.5f - 0.05f, forces[0].position.x, 2e-3f);
    EXPECT_NEAR(-1.0f, collisions[0].normal.x, 1e-3f);

    // Speed (100 per second), angle (head on) and size multiply the force.
    ParticleCollisionParameters scaled = Parameters(16, 2.0f);
    scaled.multiplyColliderForceByCollisionAngle = true;
    scaled.multiplyColliderForceByParticleSpeed = true;
    scaled.multiplyColliderForceByParticleSize = true;
    forces.clear();
    GetIRaycast()->BatchParticleCollision(kStep, &block, 1, scaled, collisions, forces);
    ASSERT_EQ(1u, forces.size());
    EXPECT_NEAR(2.0f * 100.0f * 4.1887903f * 0.05f * 0.05f * 0.05f, forces[0].force.x, 1e-4f);

    // A step of zero (or one not a number) makes no forces; the collision
    // records stay.
    const float zero[4] = {0, 0, 0, 0};
    const float nan[4] = {NAN, 0, 0, 0};
    collisions.clear();
    forces.clear();
    GetIRaycast()->BatchParticleCollision(zero, &block, 1, Parameters(16, 2.0f), collisions, forces);
    GetIRaycast()->BatchParticleCollision(nan, &block, 1, Parameters(16, 2.0f), collisions, forces);
    EXPECT_EQ(2u, collisions.size());
    EXPECT_TRUE(forces.empty());

    // The forces reach the body at the next step.
    GetIRaycast()->BatchParticleCollision(kStep, &block, 1, Parameters(16, 2.0f), collisions, forces);
    GetIRaycast()->ApplyParticleForces(forces);
    Step(1);
    EXPECT_NEAR(2.0f * 0.02f / body->GetMass(), body->GetVelocity().x, 1e-4f);

    // A kinematic body is hit but not pushed.
    body->SetIsKinematic(true);
    collisions.clear();
    forces.clear();
    GetIRaycast()->BatchParticleCollision(kStep, &block, 1, Parameters(16, 2.0f), collisions, forces);
    EXPECT_EQ(1u, collisions.size());
    EXPECT_TRUE(forces.empty());
}

TEST_F(DynamicsTest, ParticleInsideTestMarksLanesThatTouchActiveColliders)
{
    GameObject* box = Make("Box", {"BoxCollider"}, Vector3f(0, 0, 0));
    GameObject* hidden = Make("Hidden", {"BoxCollider"}, Vector3f(0, 0, 3));
    Make("Dummy", {"Rigidbody"}, Vector3f(100, 0, 0));
    m_Manager->SyncTransforms();

    ParticleInsideBlock block = {};
    const Vector3f starts[4] = {Vector3f(0, 0, 0), Vector3f(0, 3, 0), Vector3f(0, 0, 3), Vector3f(0, 2, 0)};
    const Vector3f ends[4] = {Vector3f(0, 0, 0), Vector3f(0, 3, 0), Vector3f(0, 0, 3), Vector3f(0, 0, 0)};
    for (int lane = 0; lane < 4; ++lane)
    {
        block.startX[lane] = starts[lane].x;
        block.startY[lane] = starts[lane].y;
        block.startZ[lane] = starts[lane].z;
        block.endX[lane] = ends[lane].x;
        block.endY[lane] = ends[lane].y;
        block.endZ[lane] = ends[lane].z;
        block.radius[lane] = 0.1f;
        block.result[lane] = 7;
    }
    hidden->SetActive(false);
    Collider* colliders[2] = {box->QueryComponent<BoxCollider>(), hidden->QueryComponent<BoxCollider>()};
    GetIRaycast()->BatchParticleInsideTest(&block, 1, colliders, 2);
    EXPECT_EQ(1, block.result[0]);
    EXPECT_EQ(0, block.result[1]);
    EXPECT_EQ(0, block.result[2]); // inside the inactive one only
    EXPECT_EQ(1, block.result[3]); // moves into the box

    // Without a kept collider the results keep their values.
    for (int& r : block.result)
        r = 7;
    GetIRaycast()->BatchParticleInsideTest(&block, 1, colliders + 1, 1);
    EXPECT_EQ(7, block.result[0]);
}

TEST_F(DynamicsTest, ParticleQueriesRunAtOnceOnSeveralThreads)
{
    MakeFloor();
    Make("Crate", {"BoxCollider", "Rigidbody"}, Vector3f(0, 0.5f, 0));
    m_Manager->SyncTransforms();
    std::vector<ParticleCollisionBlock> blocks;
    for (int b = 0; b < 16; ++b)
    {
        Vector3f starts[4], ends[4];
        for (int lane = 0; lane < 4; ++lane)
        {
            const float x = static_cast<float>(b * 4 + lane) * 0.25f - 8.0f;
            starts[lane] = Vector3f(x, 2, 0);
            ends[lane] = Vector3f(x, -0.5f, 0);
        }
        blocks.push_back(Block(starts, ends, 0.05f, b * 4));
    }
    const PhysXRaycast* raycast = GetIRaycast();
    std::vector<size_t> counts(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            dynamic_array<ParticleCollisionRecord> collisions(kMemTempAlloc);
            dynamic_array<ParticleForceRecord> forces(kMemTempAlloc);
            for (int i = 0; i < 10; ++i)
            {
                collisions.clear();
                raycast->BatchParticleCollision(kStep, blocks.data(), 64, Parameters(16, 1.0f), collisions, forces);
            }
            counts[t] = collisions.size();
        });
    for (std::thread& t : threads)
        t.join();
    for (size_t c : counts)
        EXPECT_EQ(64u, c);
}
