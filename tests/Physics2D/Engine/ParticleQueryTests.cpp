#include <cmath>

#include "Runtime/Physics2D/ParticleQueries2D.h"
#include "tests/Physics2D/Engine/Physics2DTestSupport.h"

namespace
{
// One block with particle 0 moving from start to end; the other lanes idle.
ParticleCollisionBlock2D OneParticle(const Vector2f& start, const Vector2f& end, float radius)
{
    ParticleCollisionBlock2D b = {};
    for (int lane = 0; lane < 4; ++lane)
        b.index[lane] = 100 + lane; // beyond the particle count
    b.index[0] = 0;
    b.startX[0] = start.x, b.startY[0] = start.y, b.startZ[0] = 2.0f;
    b.endX[0] = end.x, b.endY[0] = end.y, b.endZ[0] = 2.0f;
    b.radius[0] = radius;
    return b;
}

ParticleCollisionParameters2D Parameters(float force)
{
    ParticleCollisionParameters2D p = {};
    p.layerMask = -1;
    p.maxCollisionShapes = 16;
    p.colliderForce = force;
    p.collideWithDynamicBodies = true;
    return p;
}
} // namespace

TEST_F(Physics2DTest, ParticlesHitTheFloorAndPushDynamicBodies)
{
    GameObject* floor = MakeFloor();
    GameObject* box = Make("Box", {"Rigidbody2D", "BoxCollider2D"}, Vector2f(5, 3));
    box->QueryComponent<Rigidbody2D>()->SetGravityScale(0.0f);

    // Falling through the floor's top (y = 0) within the step: hit, pushed out above it.
    ParticleCollisionBlock2D drop = OneParticle(Vector2f(0, 0.5f), Vector2f(0, -0.5f), 0.1f);
    dynamic_array<ParticleCollisionRecord2D> hits(kMemTempAlloc);
    dynamic_array<ParticleForceRecord2D> forces(kMemTempAlloc);
    FindParticleCollisions2D(*m_Manager, 0.02f, &drop, 1, Parameters(10.0f), hits, forces);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].particleIndex, 0);
    EXPECT_EQ(hits[0].colliderInstanceID, floor->QueryComponent<BoxCollider2D>()->GetInstanceID());
    EXPECT_EQ(hits[0].bodyOrColliderInstanceID, hits[0].colliderInstanceID); // no rigid body
    EXPECT_NEAR(hits[0].normal.y, 1.0f, 1e-4f);
    EXPECT_NEAR(hits[0].direction.y, -1.0f, 1e-5f);
    EXPECT_GT(hits[0].position.y, 0.05f);
    EXPECT_LT(hits[0].position.y, 0.2f);
    EXPECT_EQ(hits[0].position.z, 2.0f);
    EXPECT_TRUE(forces.empty()); // the floor is static

    // Into the dynamic box from the left: a push to the right at its left face.
    ParticleCollisionBlock2D side = OneParticle(Vector2f(3.8f, 3), Vector2f(4.8f, 3), 0.1f);
    hits.clear();
    FindParticleCollisions2D(*m_Manager, 0.02f, &side, 1, Parameters(10.0f), hits, forces);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].bodyOrColliderInstanceID, box->QueryComponent<Rigidbody2D>()->GetInstanceID());
    ASSERT_EQ(forces.size(), 1u);
    EXPECT_NEAR(forces[0].force.x, 10.0f, 1e-4f);
    EXPECT_NEAR(forces[0].point.x, 4.5f, 0.02f);
    ApplyParticleForces2D(forces);
    Step(10);
    EXPECT_GT(box->QueryComponent<Rigidbody2D>()->GetPosition().x, 5.0f);

    // A step of no length: the hit is recorded, no push is made (and nothing is NaN).
    hits.clear();
    forces.clear();
    FindParticleCollisions2D(*m_Manager, 0.0f, &side, 1, Parameters(10.0f), hits, forces);
    EXPECT_EQ(hits.size(), 1u);
    EXPECT_TRUE(forces.empty());

    // Idle lanes, a missed move and a zero shape budget record nothing.
    ParticleCollisionBlock2D miss = OneParticle(Vector2f(-5, 5), Vector2f(-4, 5), 0.1f);
    hits.clear();
    FindParticleCollisions2D(*m_Manager, 0.02f, &miss, 1, Parameters(10.0f), hits, forces);
    ParticleCollisionParameters2D none = Parameters(10.0f);
    none.maxCollisionShapes = 0;
    FindParticleCollisions2D(*m_Manager, 0.02f, &drop, 1, none, hits, forces);
    EXPECT_TRUE(hits.empty());
}

TEST_F(Physics2DTest, ParticleTriggersFlagParticlesInsideOrCrossing)
{
    GameObject* zone = Make("Zone", {"BoxCollider2D"}, Vector2f(0, 0));
    zone->QueryComponent<BoxCollider2D>()->SetIsTrigger(true);
    ParticleTriggerBlock2D block = {};
    const float starts[4][2] = {{0.2f, 0.2f}, {-2, 0}, {-2, 3}, {5, 5}};
    const float ends[4][2] = {{0.3f, 0.2f}, {2, 0}, {2, 3}, {5, 5}};
    for (int lane = 0; lane < 4; ++lane)
    {
        block.particles.startX[lane] = starts[lane][0], block.particles.startY[lane] = starts[lane][1];
        block.particles.endX[lane] = ends[lane][0], block.particles.endY[lane] = ends[lane][1];
    }
    block.inside[3] = 1; // set before: stays set
    Collider2D* colliders[] = {zone->QueryComponent<Collider2D>()};
    TestParticleTriggers2D(&block, 1, colliders, 1);
    EXPECT_EQ(block.inside[0], 1); // starts inside
    EXPECT_EQ(block.inside[1], 1); // crosses
    EXPECT_EQ(block.inside[2], 0); // passes above
    EXPECT_EQ(block.inside[3], 1);
}
