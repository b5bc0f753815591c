// Collision with the scene's colliders: sweeps of the particles through the
// 3D or 2D physics queries (all particles at high quality, a budgeted window
// at medium and low), the cache of remembered surfaces that answers for the
// other particles, and the hits brought back into simulation space.

#include <cmath>

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/ParticleSystem/Modules/CollisionInternals.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Physics2D/ParticleQueries2D.h"
#include "Runtime/Utilities/CellDirectionCache.h"

using simd::float4;

namespace
{
float Determinant(const Matrix3x3f& m)
{
    return m.Get(0, 0) * (m.Get(1, 1) * m.Get(2, 2) - m.Get(1, 2) * m.Get(2, 1)) -
           m.Get(0, 1) * (m.Get(1, 0) * m.Get(2, 2) - m.Get(1, 2) * m.Get(2, 0)) +
           m.Get(0, 2) * (m.Get(1, 0) * m.Get(2, 1) - m.Get(1, 1) * m.Get(2, 0));
}

// The rotation part of a matrix: itself when already a rotation, its
// columns normalised when that makes one, else its polar decomposition's.
Matrix3x3f RotationPart(const Matrix4x4f& m4)
{
    const Matrix3x3f m(m4);
    const float det = Determinant(m);
    if (std::fabs(det - 1.0f) <= 1e-6f)
        return m;
    // A uniform scale of 2 has determinant 8, and dividing the columns by their lengths brings it
    // to 1. A mirrored matrix ends near -1 and a flattened one skips this step, so both go on to
    // ExtractRotation.
    if (std::fabs(det) > 1e-6f)
    {
        Matrix3x3f n = m;
        for (int c = 0; c < 3; ++c)
        {
            const float length = Magnitude(n.GetColumn(c));
            if (length > 0.0f)
                n.SetColumn(c, n.GetColumn(c) / length);
        }
        if (std::fabs(Determinant(n) - 1.0f) <= 1e-6f)
            return n;
    }
    return Matrix3x3f::ExtractRotation(m);
}

// Writes one of the four lanes of a block. The caller passes the place within the batch as index,
// not the particle's own index.
void Fill(ParticleCollisionBlock& b, int lane, int32_t index, const Vector3f& start, const Vector3f& end, float radius)
{
    b.index[lane] = index;
    b.startX[lane] = start.x;
    b.startY[lane] = start.y;
    b.startZ[lane] = start.z;
    b.endX[lane] = end.x;
    b.endY[lane] = end.y;
    b.endZ[lane] = end.z;
    b.radius[lane] = radius;
}
} // namespace

void CollisionModule::FindWorldCollisions(HitList& hits, ParticleSystemUpdateData& data, const ParticleArrays& ps, const Parameters& param,
                                          size_t first, const float4& dt) const
{
    ParticleRuntimeState& state = *data.state;
    const size_t count = ps.GetParticleCount();
    const bool world = data.settings->moveWithTransform == kSimulationSpaceWorld;
    const Matrix4x4f& toWorld = state.simulationMatrix;
    // The window goes on where the last call stopped and starts over at first once it has passed
    // the particles. With 100 particles, first at 0 and a budget of 32 on each call, windows start
    // at 0, 32, 64 and 96, then at 0 again.
    size_t windowStart = state.probeWindowStart < count ? std::max<size_t>(state.probeWindowStart, first) : first;
    const size_t budget = state.raycastBudget;
    size_t begin = first, end = count;
    if (param.cache != nullptr)
    {
        begin = windowStart;
        end = std::min(count, windowStart + budget);
    }
    state.probeWindowStart = uint32_t(windowStart + budget);
    const size_t spent = end > begin ? end - begin : 0;
    // The rest is rounded up to a multiple of four: a budget of 32 with 10 spent leaves 22, stored
    // as 24. Spending the whole budget or more leaves 0.
    state.raycastBudget = spent >= budget ? 0 : uint32_t((budget - spent + 3) & ~size_t(3));
    const float probeLength = 4.0f * param.voxelSize;
    dynamic_array<ParticleCollisionBlock> blocks(kMemTempAlloc);
    // The memory is uninitialised, so the loop and the tail fill together must write every lane.
    // Six particles make two blocks, with two lanes left for the tail.
    blocks.resize_uninitialized((spent + 3) / 4);
    for (size_t i = begin; i < end; ++i)
    {
        const int lane = int((i - begin) & 3);
        const Vector3f position = ParticlePosition(ps, i), v = CollisionVelocity(ps, i);
        // The array holds the position after the step, so the start of the path is found by
        // stepping back, with the time step of the particle's lane.
        Vector3f start = position - v * dt[lane];
        Vector3f stop = position;
        if (param.cache != nullptr)
        {
            const Vector3f d = position - start;
            const float sq = SqrMagnitude(d);
            // With a cache the sweep has a fixed length whatever the speed: a voxel size of 0.5
            // gives 2 units from start. A particle that hardly moved gets a sweep of no length,
            // which avoids dividing by zero.
            stop = sq > 1e-30f ? start + d * (probeLength / std::sqrt(sq)) : start;
        }
        if (!world)
        {
            start = toWorld.MultiplyPoint3(start);
            stop = toWorld.MultiplyPoint3(stop);
        }
        // The queries read the batch from its first block: lanes carry
        // their place in the range, hits are moved back after.
        Fill(blocks[(i - begin) / 4], lane, int32_t(i - begin), start, stop, CollisionRadius(ps, i, param.radiusFactor));
    }
    // Lanes past the end copy the first lane and carry the end index.
    if (spent % 4 != 0)
    {
        ParticleCollisionBlock& last = blocks[blocks.size() - 1];
        for (int lane = int(spent % 4); lane < 4; ++lane)
            Fill(last, lane, int32_t(spent), Vector3f(last.startX[0], last.startY[0], last.startZ[0]),
                 Vector3f(last.endX[0], last.endY[0], last.endZ[0]), last.radius[0]);
    }
    const size_t before = hits.size();
    if (spent > 0)
    {
        const float step[4] = {dt[0], dt[1], dt[2], dt[3]};
        if (param.raycast != nullptr)
            param.raycast->BatchParticleCollision(step, blocks.data(), int(spent), param.query, hits, forces->forces3D);
        else if (param.physics2D != nullptr)
        {
            // The 2D query reads the blocks through a cast, so both block types must keep the same
            // fields in the same order; a change to one has to be made in the other.
            static_assert(sizeof(ParticleCollisionBlock2D) == sizeof(ParticleCollisionBlock), "the same lanes");
            static_assert(sizeof(ParticleCollisionRecord2D) == sizeof(ParticleCollisionRecord), "the same hit");
            ParticleCollisionParameters2D query2D;
            query2D.layerMask = param.query.collidesWith;
            query2D.maxCollisionShapes = param.query.maxCollisionShapes;
            query2D.colliderForce = param.query.colliderForce;
            query2D.collideWithDynamicBodies = param.query.collidesWithDynamic;
            query2D.multiplyForceByParticleSize = param.query.multiplyColliderForceByParticleSize;
            query2D.multiplyForceByParticleSpeed = param.query.multiplyColliderForceByParticleSpeed;
            query2D.multiplyForceByCollisionAngle = param.query.multiplyColliderForceByCollisionAngle;
            dynamic_array<ParticleCollisionRecord2D> hits2D(kMemTempAlloc);
            FindParticleCollisions2D(*param.physics2D, step[0], reinterpret_cast<const ParticleCollisionBlock2D*>(blocks.data()), int(spent), query2D,
                                     hits2D, forces->forces2D);
            // The record is filled by position, so this list has to follow the order of its
            // fields.
            for (const ParticleCollisionRecord2D& h : hits2D)
                hits.push_back(ParticleCollisionRecord{h.particleIndex, h.start, h.direction, h.normal, h.position, h.colliderInstanceID,
                                                       h.bodyOrColliderInstanceID});
        }
    }
    // Turns places in the batch back into particle indices: with begin at 32, place 5 is particle
    // 37. This must happen before the cached hits join the list, since those already carry real
    // indices.
    for (size_t k = before; k < hits.size(); ++k)
        hits[k].particleIndex += int32_t(begin);
    // Remember what the probes found, under the key of their world start,
    // in world space: a local system's frame moves with its emitter, and a
    // surface kept in the frame of the probe would move with it. Answers are
    // brought into the simulation space of the update that reads them.
    if (param.cache != nullptr)
        for (size_t k = before; k < hits.size(); ++k)
            param.cache->Store(hits[k].start, hits[k].direction, hits[k].normal, hits[k].point, hits[k].colliderInstanceID,
                               hits[k].bodyOrColliderInstanceID, param.voxelSize);
    if (!world)
    {
        const Matrix4x4f& toSimulation = state.worldToSimulation;
        // Points take the full matrix but normals only its rotation, so scale does not change
        // their length. This has to follow Store, which is given world-space values. The start and
        // direction of a hit stay in world space.
        const Matrix3x3f R = RotationPart(toSimulation);
        for (size_t k = before; k < hits.size(); ++k)
        {
            hits[k].point = toSimulation.MultiplyPoint3(hits[k].point);
            hits[k].normal = R.MultiplyVector3(hits[k].normal);
        }
    }
    // Lookups run after Store, so the probes of this update can already answer for other
    // particles. With first at 0 and a window of 32 to 64 out of 100, they cover 0 to 32 and 64 to
    // 100, and no particle is both probed and looked up.
    if (param.cache != nullptr)
    {
        FindCachedCollisions(hits, data, ps, param, first, begin, dt);
        FindCachedCollisions(hits, data, ps, param, end, count, dt);
    }
}

// Answers for the particles in [begin, end) without a physics query; a miss adds no hit. The
// surface returned need not lie on this step's path, which ApplyCollisions checks with
// RetestCachedHit.
void CollisionModule::FindCachedCollisions(HitList& hits, const ParticleSystemUpdateData& data, const ParticleArrays& ps, const Parameters& param,
                                           size_t begin, size_t end, const float4& dt) const
{
    const bool world = data.settings->moveWithTransform == kSimulationSpaceWorld;
    const Matrix4x4f& toWorld = data.state->simulationMatrix;
    const Matrix4x4f& toSimulation = data.state->worldToSimulation;
    const Matrix3x3f R = world ? Matrix3x3f(Matrix3x3f::kIdentity) : RotationPart(toSimulation);
    for (size_t i = begin; i < end; ++i)
    {
        const Vector3f position = ParticlePosition(ps, i), v = CollisionVelocity(ps, i);
        Vector3f start = position - v * dt[int((i - begin) & 3)];
        Vector3f stop = position;
        if (!world)
        {
            start = toWorld.MultiplyPoint3(start);
            stop = toWorld.MultiplyPoint3(stop);
        }
        ParticleCollisionRecord hit;
        // The key has to be formed as it was for Store: a start and direction in world space and
        // the same voxel size.
        if (!param.cache->Lookup(start, stop - start, hit.normal, hit.point, hit.colliderInstanceID, hit.bodyOrColliderInstanceID, param.voxelSize))
            continue;
        hit.particleIndex = int32_t(i);
        hit.start = start;
        hit.direction = stop - start;
        if (!world)
        {
            hit.point = toSimulation.MultiplyPoint3(hit.point);
            hit.normal = R.MultiplyVector3(hit.normal);
        }
        hits.push_back(hit);
    }
}
