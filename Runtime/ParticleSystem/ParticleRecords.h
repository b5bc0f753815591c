#pragma once
// The records particles are exchanged in with scripts: one particle (120
// bytes, "VelmoEngine.ParticleSystem/Particle"), emission parameters with
// their override flags, and collision events (40 bytes to scripts, with the
// sort key behind).

#include <cstdint>

#include "Runtime/Math/Vector3.h"

struct ParticleRecord
{
    Vector3f position;
    Vector3f velocity;
    Vector3f animatedVelocity;
    Vector3f inheritedVelocity;
    Vector3f axisOfRotation;
    Vector3f rotation;
    Vector3f rotationalSpeed;
    Vector3f startSize;
    uint32_t startColor; // bytes r, g, b, a in memory order
    uint32_t randomSeed;
    float remainingLifetime;
    float startLifetime;
    float extraValues[2];
};
static_assert(sizeof(ParticleRecord) == 120, "the scripting particle record is 120 bytes");

struct EmitParams
{
    ParticleRecord particle;
    bool positionSet;
    bool velocitySet;
    bool axisOfRotationSet;
    bool rotationSet;
    bool rotationalSpeedSet;
    bool startSizeSet;
    bool startColorSet;
    bool randomSeedSet;
    bool startLifetimeSet;
    bool applyShapeToPosition;
};

// A collision the collision module found; scripts receive the first 40
// bytes, the sort key names the component whose game object is messaged.
struct ParticleCollisionEventRecord
{
    Vector3f intersection;
    Vector3f normal;
    Vector3f velocity;
    int32_t colliderInstanceID;
    int32_t sortKey;
};
static_assert(sizeof(ParticleCollisionEventRecord) == 44, "collision events are 40 bytes and a key");
enum { kParticleCollisionEventScriptSize = 40 };
