#pragma once
// What the collision sources share: the planes of one update, the
// parameters of an update and the particle values both detections read.

#include <algorithm>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Dynamics/PhysicsQuery.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Physics2D/ParticleQueries2D.h"
#include "Runtime/ParticleSystem/Modules/CollisionModule.h"
#include "Runtime/ParticleSystem/ParticleArrays.h"

class PhysicsManager2D;
class PhysXRaycast;

struct CollisionPlane
{
    Vector3f normal;
    float distance;
    int32_t instanceID;
};

// The planes of one update (in the update data, job-lifetime memory).
struct CollisionUpdateData
{
    CollisionPlane* planes;
    int32_t count;
};

struct CollisionModule::HitList : dynamic_array<ParticleCollisionRecord>
{
    explicit HitList(MemLabelId label) : dynamic_array<ParticleCollisionRecord>(label) {}
};

struct CollisionModule::ForceQueues
{
    explicit ForceQueues(MemLabelId label) : forces3D(label), forces2D(label) {}
    dynamic_array<ParticleForceRecord> forces3D;
    dynamic_array<ParticleForceRecord2D> forces2D;
};

struct CollisionModule::Parameters
{
    float minKillSpeedSquared;
    float maxKillSpeedSquared;
    float radiusFactor; // radiusScale / 2
    CellDirectionCache* cache;
    PhysXRaycast* raycast;
    PhysicsManager2D* physics2D;
    float voxelSize;
    ParticleCollisionParameters query;
};

// The collision radius: the largest size component times the factor.
inline float CollisionRadius(const ParticleArrays& ps, size_t i, float factor)
{
    const ParticleFloatArray* sizes = ps.hasSize ? ps.currentSize : ps.size;
    float s = sizes[0][i];
    if (ps.has3DSize)
        s = std::max(s, std::max(sizes[1][i], sizes[2][i]));
    return s * factor;
}

// velocity + moduleVelocity, times the speed factor when kept.
inline Vector3f CollisionVelocity(const ParticleArrays& ps, size_t i)
{
    Vector3f v(ps.velocity[0][i] + ps.moduleVelocity[0][i], ps.velocity[1][i] + ps.moduleVelocity[1][i],
               ps.velocity[2][i] + ps.moduleVelocity[2][i]);
    return ps.hasSpeedMultiplier ? v * ps.speedMultiplier[i] : v;
}

inline Vector3f ParticlePosition(const ParticleArrays& ps, size_t i) { return Vector3f(ps.position[0][i], ps.position[1][i], ps.position[2][i]); }
