#pragma once
// What particle systems ask of 2D physics: which colliders the particles'
// moves of one step hit (with the pushes the hits give bodies), which
// colliders hold them (triggers), and applying those pushes.

#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Vector3.h"

class Collider2D;
class PhysicsManager2D;
class Rigidbody2D;

// Four particles lane by lane, as the particle system lays them out.
struct ParticleCollisionBlock2D
{
    int32_t index[4];
    float startX[4], startY[4], startZ[4];
    float endX[4], endY[4], endZ[4];
    float radius[4];
};
static_assert(sizeof(ParticleCollisionBlock2D) == 128, "laid out by the particle system");

// The same lanes followed by the four inside flags.
struct ParticleTriggerBlock2D
{
    ParticleCollisionBlock2D particles;
    int32_t inside[4];
};
static_assert(sizeof(ParticleTriggerBlock2D) == 144, "laid out by the particle system");

struct ParticleCollisionParameters2D
{
    int32_t layerMask;
    int32_t maxCollisionShapes;
    float colliderForce;
    bool collideWithDynamicBodies;
    bool multiplyForceByParticleSize;
    bool multiplyForceByParticleSpeed;
    bool multiplyForceByCollisionAngle;
};

struct ParticleCollisionRecord2D
{
    int32_t particleIndex;
    Vector3f start;
    Vector3f direction; // unit travel, zero for a move of at most 1e-5
    Vector3f normal;    // from the collider towards the particle
    Vector3f position;
    int32_t colliderInstanceID;
    int32_t bodyOrColliderInstanceID;
};
static_assert(sizeof(ParticleCollisionRecord2D) == 60, "fifteen 4-byte values");

struct ParticleForceRecord2D
{
    Vector3f force;
    Vector3f point;
    Rigidbody2D* rigidbody;
};

// stepLength is the particles' step; with a step of 0 or less the hits are
// still recorded but give no pushes.
void FindParticleCollisions2D(PhysicsManager2D& manager, float stepLength, const ParticleCollisionBlock2D* blocks, int particleCount,
                              const ParticleCollisionParameters2D& parameters, dynamic_array<ParticleCollisionRecord2D>& collisions,
                              dynamic_array<ParticleForceRecord2D>& forces);
// Sets a particle's inside flag when a collider holds its start or its move
// crosses the collider; flags are never cleared.
void TestParticleTriggers2D(ParticleTriggerBlock2D* blocks, int blockCount, Collider2D* const* colliders, int colliderCount);
void ApplyParticleForces2D(const dynamic_array<ParticleForceRecord2D>& forces);
