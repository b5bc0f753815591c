// Collision with planes, the per-update entry of the collision module, and
// the response both kinds of contact share: lifetime loss and kill speeds,
// the reflection of position and velocity, and the collision events.

#include <algorithm>
#include <new>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Mono/MessageIdentifiers.h"
#include "Runtime/ParticleSystem/Modules/CollisionInternals.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/CellDirectionCache.h"

using simd::float4;

// The order matters: PreparePlanes leaves world-space planes in data.collisionData, and
// PlanesToSimulationSpace rewrites them in place. Running the second step twice on one block would
// transform the planes twice.
void CollisionModule::Prepare(ParticleSystemUpdateData& data)
{
    PreparePlanes(data);
    PlanesToSimulationSpace(data);
}

void CollisionModule::PreparePlanes(ParticleSystemUpdateData& data)
{
    // Frees the block of an earlier call first, so data.collisionData stays null on the early
    // returns below. FindPlaneCollisions reads null as no planes.
    FreePlanes(data);
    // Made on first need and then kept. Prepare has to run before Update, which only passes on a
    // cache that exists already.
    if (cache == nullptr && type == kCollisionWorld && quality > kCollisionQualityHigh)
        cache = VELMO_NEW(CellDirectionCache, kMemParticles, kMemParticles);
    if (type != kCollisionPlanes)
        return;
    Transform* transforms[kMaxPlanes];
    int32_t n = 0;
    for (const PPtr<Transform>& plane : planes)
        if (Transform* t = plane.Dereference())
            transforms[n++] = t;
    if (n == 0)
        return;
    // One allocation holds the header with the plane array right behind it, which is why planes
    // points at planeData + 1 and a single free releases both.
    void* block = VELMO_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(CollisionUpdateData) + sizeof(CollisionPlane) * size_t(n), 16);
    CollisionUpdateData* planeData = new (block) CollisionUpdateData();
    planeData->planes = reinterpret_cast<CollisionPlane*>(planeData + 1);
    planeData->count = n;
    for (int32_t i = 0; i < n; ++i)
    {
        const Vector3f position = transforms[i]->GetPosition();
        const Quaternionf q = transforms[i]->GetRotation();
        // The local Y axis turned by q. The identity gives (0, 1, 0); a quarter turn about X, q =
        // (0.707, 0, 0, 0.707), gives (0, 0, 1).
        const Vector3f up(2.0f * (q.x * q.y - q.w * q.z), 1.0f - 2.0f * (q.x * q.x + q.z * q.z), 2.0f * (q.y * q.z + q.w * q.x));
        float inv = 0.0f;
        CollisionPlane& p = planeData->planes[i];
        p.normal = NormalizeRobust(up, 1e-5f, inv);
        // Scaling by inv fits the distance to the normalised normal, so that Dot(normal, p) +
        // distance is the signed distance of p. With up (0, 1, 0) and a transform at height 3 the
        // distance is -3, and a point at height 5 gets 2.
        p.distance = inv != 0.0f ? -Dot(up, position) * inv : 0.0f;
        p.instanceID = transforms[i]->GetInstanceID();
    }
    data.collisionData = planeData;
}

void CollisionModule::PlanesToSimulationSpace(ParticleSystemUpdateData& data) const
{
    CollisionUpdateData* planeData = static_cast<CollisionUpdateData*>(data.collisionData);
    if (planeData == nullptr || type != kCollisionPlanes || data.settings->moveWithTransform == kSimulationSpaceWorld)
        return;
    const Matrix4x4f& M = data.state->worldToSimulation;
    for (int32_t i = 0; i < planeData->count; ++i)
    {
        CollisionPlane& p = planeData->planes[i];
        Vector3f n = M.MultiplyVector3(p.normal);
        const float length = Magnitude(n);
        n = length > 1e-5f ? n / length : Vector3f(0, 0, 1);
        // normal * -distance is the plane's point nearest the origin. It has to be taken before
        // p.normal is overwritten below. For normal (0, 1, 0), distance -3 and an emitter raised
        // by 1, the point (0, 3, 0) becomes (0, 2, 0) and the distance -2.
        const Vector3f point = M.MultiplyPoint3(p.normal * -p.distance);
        float inv = 0.0f;
        const float distance = -Dot(point, n);
        p.normal = NormalizeRobust(n, 1e-5f, inv);
        p.distance = distance * inv;
    }
}

void CollisionModule::FreePlanes(ParticleSystemUpdateData& data)
{
    if (data.collisionData == nullptr)
        return;
    VELMO_FREE(kMemTempJobAlloc, data.collisionData);
    data.collisionData = nullptr;
}

// A particle yields at most one hit, against the first plane in list order that passes the tests,
// not the nearest. Hits are appended in rising particle order.
void CollisionModule::FindPlaneCollisions(HitList& hits, const ParticleSystemUpdateData& data, const ParticleArrays& ps, const Parameters& param,
                                          size_t first) const
{
    const CollisionUpdateData* planeData = static_cast<const CollisionUpdateData*>(data.collisionData);
    if (planeData == nullptr)
        return;
    const size_t n = ps.GetParticleCount();
    for (size_t i = first; i < n; ++i)
    {
        const Vector3f p = ParticlePosition(ps, i), v = CollisionVelocity(ps, i);
        const float r = CollisionRadius(ps, i, param.radiusFactor);
        for (int32_t k = 0; k < planeData->count; ++k)
        {
            const CollisionPlane& plane = planeData->planes[k];
            // Signed, so a particle already behind the plane counts as touching however deep it
            // is.
            const float t = Dot(plane.normal, p) + plane.distance;
            if (t > r)
                continue;
            const float l = Dot(plane.normal, v);
            if (l == 0.0f)
                continue;
            ParticleCollisionRecord hit;
            hit.particleIndex = int32_t(i);
            hit.start = p;
            hit.direction = v;
            hit.normal = plane.normal;
            // Slides the centre along v until it stands exactly r from the plane. With t = 0.2, r
            // = 0.5 and l = -3 the factor is -0.1, which moves the centre back by 0.3 along the
            // normal. l must not be zero here, hence the skip above.
            hit.point = p + v * (-(t - r) / l);
            hit.colliderInstanceID = hit.bodyOrColliderInstanceID = plane.instanceID;
            hits.push_back(hit);
            break;
        }
    }
}

namespace
{
Vector3f Reflect(const Vector3f& a, const Vector3f& n) { return a - n * (2.0f * Dot(a, n)); }

// The cached contact against this update's motion: skipped when moving away
// or along the surface, or when the path does not cross it in this step.
bool RetestCachedHit(const Vector3f& p, const Vector3f& v, float step, const Vector3f& n, Vector3f& h)
{
    const Vector3f d = v * step;
    const float k = Dot(n, d);
    if (k >= 0.0f || -k < 1.1920929e-7f)
        return false;
    const Vector3f from = p - d;
    // The fraction of the step at which the path meets the surface. A start at height 2, a motion
    // of -3 and a surface at 0 give 2/3. The crossing then replaces the remembered point in h.
    const float f = -(Dot(n, from) - Dot(n, h)) / k;
    if (f < 0.0f || f > 1.0f)
        return false;
    h = from + d * f;
    return true;
}
} // namespace

// Draws the random factors for the whole list first, in groups of four, and then responds hit by
// hit. Hits that the retest drops have used up their draws too.
void CollisionModule::ApplyCollisions(const HitList& hits, ParticleSystemUpdateData& data, ParticleArrays& ps, const Parameters& param,
                                      const float4& dt)
{
    const size_t n = hits.size();
    const size_t padded = (n + 3) & ~size_t(3);
    // Per hit, four hits a group: 1 - bounce, lifetime loss, 1 - dampen.
    // Each buffer lives on the stack while it fits a small block.
    enum { kStackFloats = 1984 / sizeof(float) };
    alignas(16) float stack[3][kStackFloats];
    dynamic_array<float, 16> heap(kMemTempAlloc);
    float* factors[3] = {stack[0], stack[1], stack[2]};
    // A stack buffer holds 496 floats. 497 hits are padded to 500 and take one heap block of 1500
    // floats, with parts starting at 0, 500 and 1000. Multiples of four keep each part aligned
    // like the start of the block.
    if (padded > size_t(kStackFloats))
    {
        heap.resize_uninitialized(padded * 3);
        for (int k = 0; k < 3; ++k)
            factors[k] = heap.data() + padded * size_t(k);
    }
    const float4 zero(0.0f), one(1.0f);
    for (size_t g = 0; g < padded; g += 4)
    {
        const float4 bounce = m_Bounce.Evaluate4(zero, random.NextFloat());
        const float4 loss = m_EnergyLossOnCollision.Evaluate4(zero, random.NextFloat());
        const float4 dampen = m_Dampen.Evaluate4(zero, random.NextFloat());
        simd::Store(factors[0] + g, one - bounce);
        simd::Store(factors[1] + g, loss);
        simd::Store(factors[2] + g, one - dampen);
    }
    const bool world = data.settings->moveWithTransform == kSimulationSpaceWorld;
    const Matrix4x4f& toWorld = data.state->simulationMatrix;
    for (size_t k = n; k-- > 0;)
    {
        const ParticleCollisionRecord& hit = hits[k];
        const size_t i = size_t(hit.particleIndex);
        const Vector3f p = ParticlePosition(ps, i), v = CollisionVelocity(ps, i);
        const Vector3f normal = hit.normal;
        Vector3f h = hit.point;
        // With a cache, probes reach past the motion of one step and lookups return remembered
        // surfaces, so the contact has to be confirmed. A dropped hit leaves the particle
        // unchanged.
        if (param.cache != nullptr && !RetestCachedHit(p, v, dt[0], normal, h))
            continue;
        const float B = factors[0][k], E = factors[1][k], D = factors[2][k];
        const float oldAge = ps.agePercent[i];
        // The loss is a fraction of the whole lifetime: 0.25 takes an age of 60 to 85, and one of
        // 80 to 105, past the end.
        float age = oldAge + E * 100.0f;
        ps.agePercent[i] = age;
        const float speedSquared = SqrMagnitude(v);
        // A killed particle is marked by an age just above 100 and not removed here, so the
        // indices in the remaining hits stay valid. The speed tested is the one before the bounce.
        if (age > 100.0f || speedSquared < param.minKillSpeedSquared || speedSquared > param.maxKillSpeedSquared)
            ps.agePercent[i] = age = 100.00001f;
        // The path beyond the contact is mirrored and dampened, then loses the share B of its
        // normal part. With h at the origin, normal (0, 1, 0), p = (1, -2, 0) and D = B = 0.5, d1
        // is (0.5, 1, 0) and the position (0.5, 0.5, 0).
        const Vector3f d1 = Reflect(p - h, normal) * D;
        const Vector3f position = h + d1 - normal * (B * Dot(d1, normal));
        const Vector3f w1 = Reflect(v, normal) * D;
        Vector3f w2 = w1 - normal * (B * Dot(w1, normal));
        // A speed factor of 0 would give infinite velocities: no division.
        if (ps.hasSpeedMultiplier && std::fabs(ps.speedMultiplier[i]) > 1e-20f)
            w2 = w2 / ps.speedMultiplier[i];
        for (int c = 0; c < 3; ++c)
        {
            ps.position[c][i] = (&position.x)[c];
            // w2 includes the part held in moduleVelocity, so that part is taken out; the sum of
            // both arrays then gives w2 again.
            ps.velocity[c][i] = (&w2.x)[c] - ps.moduleVelocity[c][i];
        }
        // A particle that was dead before this hit triggers no sub-emitters or events, while one
        // killed by this very hit still does.
        if (oldAge > 100.0f)
            continue;
        for (int64_t c = 0; c < data.collisionCount; ++c)
            TriggerSubEmittersForParticle(data, ps, data.collision[c], kSubEmitterCollision, i, 0.0f, std::min(std::max(age * 0.01f, 0.0f), 1.0f),
                                          data.state->subEmitterRandom + ps.randomSeed[i]);
        if (collisionMessages && hit.colliderInstanceID != 0)
        {
            ParticleCollisionEventRecord e;
            e.intersection = world ? h : toWorld.MultiplyPoint3(h);
            e.normal = world ? normal : toWorld.MultiplyVector3(normal);
            e.velocity = world ? v : toWorld.MultiplyVector3(v);
            e.colliderInstanceID = hit.colliderInstanceID;
            e.sortKey = hit.bodyOrColliderInstanceID;
            ps.collisionEvents.push_back(e);
        }
    }
}

void CollisionModule::Update(ParticleSystemUpdateData& data, ParticleArrays& ps, size_t from, const float4& dt)
{
    if (from >= ps.GetParticleCount())
        return;
    if (!collisionMessages)
        ps.collisionEvents.clear();
    Parameters param;
    param.minKillSpeedSquared = minKillSpeed * minKillSpeed;
    param.maxKillSpeedSquared = maxKillSpeed * maxKillSpeed;
    param.radiusFactor = radiusScale * 0.5f;
    // A non-null param.cache is what switches on the probe window, the long probes and the retest
    // in ApplyCollisions.
    param.cache = type == kCollisionWorld && quality > kCollisionQualityHigh ? cache : nullptr;
    param.raycast = collisionMode == kCollision3D ? GetIRaycast() : nullptr;
    param.physics2D = collisionMode == kCollision2D ? GetIPhysics2D() : nullptr;
    param.voxelSize = voxelSize;
    param.query.collidesWith = int32_t(collidesWith.m_Bits);
    param.query.maxCollisionShapes = maxCollisionShapes;
    param.query.colliderForce = colliderForce;
    param.query.collidesWithDynamic = quality == kCollisionQualityHigh && collidesWithDynamic;
    param.query.multiplyColliderForceByParticleSize = multiplyColliderForceByParticleSize;
    param.query.multiplyColliderForceByParticleSpeed = multiplyColliderForceByParticleSpeed;
    param.query.multiplyColliderForceByCollisionAngle = multiplyColliderForceByCollisionAngle;
    HitList hits(kMemTempAlloc);
    hits.reserve(std::min<size_t>(ps.GetParticleCount(), 32));
    if (type == kCollisionPlanes)
        FindPlaneCollisions(hits, data, ps, param, from);
    else if (param.raycast != nullptr || param.physics2D != nullptr)
        FindWorldCollisions(hits, data, ps, param, from, dt);
    if (!hits.empty())
        ApplyCollisions(hits, data, ps, param, dt);
    if (collisionMessages)
        ParticleSystem::SortCollisionEvents(ps);
}
