/*
 * Turns the scene's wind zones into velocity changes for particles, in three steps that must run
 * in order. Prepare allocates one temporary block sized by the zone list and copies every zone
 * into it, Update reads only that block, and ReleaseWindZones frees it. The block hangs on the
 * update data, so the module object itself carries no state from one step to the next beyond its
 * settings. Particles are handled in groups of four, so the last group may touch up to three
 * entries past the end of the range.
 */
#include "Runtime/ParticleSystem/Modules/ExternalForcesModule.h"

#include <cmath>
#include <new>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/ParticleSystem/Modules/ParticleMath.h"
#include "Runtime/ParticleSystem/ParticleArrays.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Terrain/WindZone.h"
#include "Runtime/Transform/Transform.h"

using simd::float4;

ExternalForcesModule::ExternalForcesModule(MemLabelId label) : multiplier(1.0f)
{
    Reset();
}

void ExternalForcesModule::Reset()
{
    enabled = false;
    multiplier = 1.0f;
}

float WindZonePulse(float main, float pulseMagnitude, float pulseFrequency, float time)
{
    // At time 0 all three cosines are 1, so a magnitude of 0.5 gives main * (1 + 0.5 * 3 * 0.333),
    // about 1.5 times main. The three different rates keep the pulse from repeating quickly.
    const float a = time * 3.1415927f * pulseFrequency;
    return main * (1.0f + pulseMagnitude * (std::cos(a) + std::cos(0.375f * a) + std::cos(0.05f * a)) * 0.333f);
}

void ExternalForcesModule::Prepare(ParticleSystemUpdateData& data)
{
    PrepareWindZones(data);
    GatherWindZones(data);
}

void ExternalForcesModule::PrepareWindZones(ParticleSystemUpdateData& data)
{
    // A snapshot left from an earlier call is freed first, so preparing twice does not leak it.
    ReleaseWindZones(data);
    const WindZoneList* list = GetWindZoneList();
    const int64_t n = list != nullptr ? int64_t(list->size()) : 0;
    // Header and records share one allocation, with the records starting right after the header,
    // so a single free releases both. Without zones the block is still made, holding a header with
    // count 0 and null records.
    void* block = VELMO_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(WindZoneSnapshot) + sizeof(WindZoneRecord) * size_t(n), 16);
    WindZoneSnapshot* snapshot = new (block) WindZoneSnapshot();
    snapshot->records = n > 0 ? reinterpret_cast<WindZoneRecord*>(snapshot + 1) : nullptr;
    snapshot->count = n;
    const TimeManager* time = GetTimeManagerPtr();
    snapshot->time = time != nullptr ? float(time->GetTimeSinceLevelLoad()) : 0.0f;
    data.externalForcesData = snapshot;
}

void ExternalForcesModule::GatherWindZones(ParticleSystemUpdateData& data)
{
    WindZoneSnapshot* snapshot = static_cast<WindZoneSnapshot*>(data.externalForcesData);
    const WindZoneList* list = GetWindZoneList();
    if (snapshot == nullptr || list == nullptr)
        return;
    int64_t k = 0;
    for (const WindZone& zone : *list)
    {
        // Here count is still the capacity reserved by PrepareWindZones; stopping at it keeps a
        // longer list from writing past the block.
        if (k >= snapshot->count)
            break;
        WindZoneRecord& r = snapshot->records[k++];
        // A zone without a transform keeps the identity, which puts it at the origin facing along
        // z. Otherwise column 3 gives the position and column 2 the forward axis.
        Matrix4x4f m(Matrix4x4f::kIdentity);
        if (const Transform* t = zone.GetTransform())
            m = t->GetLocalToWorldMatrix();
        for (int c = 0; c < 3; ++c)
        {
            r.position[c] = m.Get(c, 3);
            r.direction[c] = m.Get(c, 2);
        }
        r.mode = zone.mode;
        r.radius = zone.radius;
        r.strength = WindZonePulse(zone.windMain, zone.windPulseMagnitude, zone.windPulseFrequency, snapshot->time);
    }
    // From here count means records filled, so Update never reads an entry that was reserved but
    // not written.
    snapshot->count = k;
}

void ExternalForcesModule::ReleaseWindZones(ParticleSystemUpdateData& data)
{
    if (data.externalForcesData == nullptr)
        return;
    VELMO_FREE(kMemTempJobAlloc, data.externalForcesData);
    data.externalForcesData = nullptr;
}

void ExternalForcesModule::Update(const ParticleSystemUpdateData& data, ParticleArrays& ps, size_t from, size_t to, const float4& dt)
{
    const WindZoneSnapshot* snapshot = static_cast<const WindZoneSnapshot*>(data.externalForcesData);
    if (snapshot == nullptr || snapshot->count == 0)
        return;
    const ParticleRuntimeState& state = *data.state;
    const bool world = data.settings->moveWithTransform == kSimulationSpaceWorld;
    // Records are in world space. They are used as they stand when the particles are simulated
    // there, and are otherwise brought into simulation space to match the particle positions.
    const Matrix4x4f M = world ? Matrix4x4f(Matrix4x4f::kIdentity) : state.worldToSimulation;
    for (int64_t z = 0; z < snapshot->count; ++z)
    {
        const WindZoneRecord& r = snapshot->records[z];
        const Vector3f P = M.MultiplyPoint3(Vector3f(r.position[0], r.position[1], r.position[2]));
        const Vector3f D = M.MultiplyVector3(Vector3f(r.direction[0], r.direction[1], r.direction[2]));
        const float4 k = dt * float4(r.strength * multiplier);
        if (r.mode == 0)
        {
            for (size_t i = from; i < to; i += 4)
                for (int c = 0; c < 3; ++c)
                    simd::Store(&ps.velocity[c][i], simd::Load(&ps.velocity[c][i]) + float4((&D.x)[c]) * k);
        }
        else if (r.mode == 1)
        {
            // Built as centre and half size: a box from 0 to 4 on an axis becomes centre 2, extent
            // 2. A sphere that misses the particles' box is skipped before any particle is read.
            const AABB bounds((state.boundsMin + state.boundsMax) * 0.5f, (state.boundsMax - state.boundsMin) * 0.5f);
            if (!IntersectAABBSphere(bounds, Sphere(P, r.radius)))
                continue;
            const float4 invR(1.0f / r.radius);
            for (size_t i = from; i < to; i += 4)
            {
                float4 d[3];
                for (int c = 0; c < 3; ++c)
                    d[c] = float4((&P.x)[c]) - simd::Load(&ps.position[c][i]);
                const float4 m = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
                // A particle practically at the zone's centre has no usable direction. The mask
                // makes its inverse length 0, so it gets no push, while the Max keeps the
                // reciprocal root away from zero.
                const float4 ok = simd::CompareGreater(m, float4(1e-30f));
                const float4 inv = simd::And(ok, simd::ReciprocalSqrt(simd::Max(m, float4(1e-30f))));
                const float4 length = m * inv;
                const float4 f = simd::Clamp(length * invR, float4(0.0f), float4(1.0f));
                // The push fades with the square of the distance: full at the centre, 0.75 of it
                // at half the radius, and nothing from the radius outwards because f is clamped to
                // 1.
                const float4 push = k * (float4(1.0f) - f * f);
                for (int c = 0; c < 3; ++c)
                    simd::Store(&ps.velocity[c][i], simd::Load(&ps.velocity[c][i]) + d[c] * inv * push);
            }
        }
    }
}

// The order is the index that Resolve tests, so both must change together.
const ParticlePropertyName ExternalForcesModulePropertyBindings::kNames[2] = {
    {"ExternalForcesModule.enabled", true},
    {"ExternalForcesModule.multiplier", false},
};

ParticleProperty ExternalForcesModulePropertyBindings::Resolve(ParticleSystem& system, int index)
{
    ExternalForcesModule& m = system.GetModules().externalForces;
    if (index == 0)
        return ParticleProperty::Bool(m.enabled);
    if (index == 1)
        return ParticleProperty::Float(m.multiplier);
    return ParticleProperty::None();
}
