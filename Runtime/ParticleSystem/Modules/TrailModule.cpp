/*
 * Records where particles have been so that trails can be drawn from the points, and gives the
 * trail settings their defaults, limits and animatable bindings. Each update moves one clock
 * shared by the trails, drops expired points from the old end of a particle's ring, then may
 * append its present position stamped with that clock. The ring belongs to the particle arrays,
 * and without one an update does nothing. A change of mode or space read by Transfer sets
 * needsReset, and the next update that has a ring starts the trails empty.
 */
#include "Runtime/ParticleSystem/Modules/TrailModule.h"

#include <algorithm>

#include "Runtime/ParticleSystem/ParticleArrays.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"

TrailModule::TrailModule(MemLabelId label)
    : mode(kTrailModePerParticle), ratio(1.0f), lifetime(label), minVertexDistance(0.2f), textureMode(0), ribbonCount(1), worldSpace(false),
      dieWithParticles(true), sizeAffectsWidth(true), sizeAffectsLifetime(false), inheritParticleColor(true), generateLightingData(false),
      splitSubEmitterRibbons(false), colorOverLifetime(label), widthOverTrail(label), colorOverTrail(label), needsReset(false), trailTime(0.0f)
{
    Reset();
}

void TrailModule::Reset()
{
    enabled = false;
    mode = kTrailModePerParticle;
    ratio = 1.0f;
    lifetime.Reset(kCurveFixedValue, 1.0f);
    minVertexDistance = 0.2f;
    textureMode = 0;
    ribbonCount = 1;
    worldSpace = false;
    dieWithParticles = sizeAffectsWidth = inheritParticleColor = true;
    sizeAffectsLifetime = generateLightingData = splitSubEmitterRibbons = false;
    colorOverLifetime.Reset(kColorFixed);
    widthOverTrail.Reset(kCurveFixedValue, 1.0f);
    colorOverTrail.Reset(kColorFixed);
    needsReset = false;
    trailTime = 0.0f;
}

void TrailModule::ApplyClamps()
{
    mode = ClampParticleInt(mode, 0, 1);
    ratio = ClampParticleFloat(ratio, 0.0f, 1.0f);
    lifetime.Clamp01();
    minVertexDistance = ClampParticleFloat(minVertexDistance, 0.0f, kParticleUnbounded);
    textureMode = ClampParticleInt(textureMode, 0, 3);
    // Only a lower limit applies here, the same one Transfer enforces after reading.
    if (ribbonCount <= 0)
        ribbonCount = 1;
    widthOverTrail.ClampScalars(0.0f, kParticleUnbounded);
}

namespace
{
// The largest size component of a particle, current size when kept.
float SizeOf(const ParticleArrays& ps, size_t i)
{
    const ParticleFloatArray* sizes = ps.hasSize ? ps.currentSize : ps.size;
    float s = sizes[0][i];
    if (ps.has3DSize)
        s = std::max(s, std::max(sizes[1][i], sizes[2][i]));
    return s;
}
} // namespace

void TrailModule::Update(const ParticleSystemUpdateData& data, ParticleArrays& ps, size_t from, float step)
{
    if (!ps.hasHistoryRing)
        return;
    ParticleHistoryRing& ring = ps.historyRing;
    // The request is handled after the ring check, so it stays pending until there is a ring to
    // clear. Points recorded in another space must not be joined to new ones.
    if (needsReset)
    {
        ring.Clear();
        needsReset = false;
    }
    trailTime += step;
    // Positions already in world space need no transform, so the matrix is applied only when the
    // simulation runs in another space.
    const bool toWorld = worldSpace && data.settings->moveWithTransform != kSimulationSpaceWorld;
    const Matrix4x4f& localToWorld = data.state->simulationMatrix;
    const float minDistanceSquared = minVertexDistance * minVertexDistance;
    // The smaller count keeps the index valid in both the particle arrays and the ring.
    const size_t n = std::min<size_t>(ps.GetParticleCount(), size_t(ring.GetParticleCount()));
    for (size_t i = from; i < n; ++i)
    {
        const uint32_t seed = ps.randomSeed[i];
        if (ring.GetCount(i) > 0)
        {
            float L = lifetime.Evaluate(ps.agePercent[i] * 0.01f, ParticleRandom::Value(seed, ParticleRandomOffset::kTrailLifetime));
            if (sizeAffectsLifetime)
                L *= SizeOf(ps, i);
            // The curve gives a fraction of the particle's own lifetime, and dividing by the
            // inverse start lifetime turns it into time. With L = 0.5 and an inverse of 0.25 (a
            // lifetime of 4), points last 2, so one stamped 3 goes once the clock passes 5.
            const float trailLifetime = L / ps.invStartLifetime[i];
            // Entry 0 is the oldest, so popping stops at the first point still young enough. The
            // count is tested again because the ring may run empty.
            while (ring.GetCount(i) > 0 && trailTime > ring.GetEntry(i, 0).time + trailLifetime)
                ring.PopOldest(i);
        }
        // The random value comes from the seed, so the choice of particles holds from step to
        // step. Ratio 0 has its own test because a random value of exactly 0 would pass the
        // comparison. Particles at 100 percent age gain no points, though their old ones have
        // still expired above.
        if (ratio == 0.0f || !(ParticleRandom::Value(seed, ParticleRandomOffset::kTrailWidth) <= ratio) || !(ps.agePercent[i] < 100.0f))
            continue;
        Vector3f p(ps.position[0][i], ps.position[1][i], ps.position[2][i]);
        if (toWorld)
            p = localToWorld.MultiplyPoint3(p);
        const uint64_t count = ring.GetCount(i);
        if (count > 0)
        {
            const ParticleHistoryEntry& newest = ring.GetEntry(i, count - 1);
            const float dx = p.x - newest.x, dy = p.y - newest.y, dz = p.z - newest.z;
            // Squared distances avoid a root: at a minimum of 0.2 the limit is 0.04, so a move of
            // 0.1 (0.01) is skipped and one of 0.3 (0.09) is kept. The comparison is strict, so a
            // resting particle adds nothing even at a minimum of 0.
            if (!(dx * dx + dy * dy + dz * dz > minDistanceSquared))
                continue;
        }
        // A full ring doubles every particle's ring, keeping their order.
        if (count == ring.GetMaximum())
            ring.Resize(ring.GetParticleCount(), int64_t(ring.GetMaximum() * 2));
        ring.Append(i, ParticleHistoryEntry{p.x, p.y, p.z, trailTime});
    }
}

// The position in this table is the index Resolve receives, so both must change together. The flag
// is true for exactly the entries that Resolve binds as Bool.
const ParticlePropertyName TrailModulePropertyBindings::kNames[27] = {
    {"TrailModule.enabled", true},
    {"TrailModule.ratio", false},
    {"TrailModule.lifetime.scalar", false},
    {"TrailModule.lifetime.minScalar", false},
    {"TrailModule.minVertexDistance", false},
    {"TrailModule.dieWithParticles", true},
    {"TrailModule.sizeAffectsWidth", true},
    {"TrailModule.sizeAffectsLifetime", true},
    {"TrailModule.inheritParticleColor", true},
    {"TrailModule.colorOverLifetime.minColor.r", false},
    {"TrailModule.colorOverLifetime.minColor.g", false},
    {"TrailModule.colorOverLifetime.minColor.b", false},
    {"TrailModule.colorOverLifetime.minColor.a", false},
    {"TrailModule.colorOverLifetime.maxColor.r", false},
    {"TrailModule.colorOverLifetime.maxColor.g", false},
    {"TrailModule.colorOverLifetime.maxColor.b", false},
    {"TrailModule.colorOverLifetime.maxColor.a", false},
    {"TrailModule.widthOverTrail.scalar", false},
    {"TrailModule.widthOverTrail.minScalar", false},
    {"TrailModule.colorOverTrail.minColor.r", false},
    {"TrailModule.colorOverTrail.minColor.g", false},
    {"TrailModule.colorOverTrail.minColor.b", false},
    {"TrailModule.colorOverTrail.minColor.a", false},
    {"TrailModule.colorOverTrail.maxColor.r", false},
    {"TrailModule.colorOverTrail.maxColor.g", false},
    {"TrailModule.colorOverTrail.maxColor.b", false},
    {"TrailModule.colorOverTrail.maxColor.a", false},
};

ParticleProperty TrailModulePropertyBindings::Resolve(ParticleSystem& system, int index)
{
    TrailModule& m = system.GetModules().trail;
    // Eight channels follow each other, minimum colour first: index 12 gives channel 3,
    // minColor.a, and index 13 gives channel 4, maxColor.r.
    if (index >= 9 && index <= 16)
        return ParticleProperty::ColorChannel(m.colorOverLifetime, index - 9);
    if (index >= 19 && index <= 26)
        return ParticleProperty::ColorChannel(m.colorOverTrail, index - 19);
    switch (index)
    {
    case 0: return ParticleProperty::Bool(m.enabled);
    case 1: return ParticleProperty::Float(m.ratio, 0.0f, 1.0f);
    case 2:
    case 3: return ParticleProperty::CurvePart(m.lifetime, index - 2, 0.0f, 1.0f);
    case 4: return ParticleProperty::Float(m.minVertexDistance, 0.0f, kParticleUnbounded);
    case 5: return ParticleProperty::Bool(m.dieWithParticles);
    case 6: return ParticleProperty::Bool(m.sizeAffectsWidth);
    case 7: return ParticleProperty::Bool(m.sizeAffectsLifetime);
    case 8: return ParticleProperty::Bool(m.inheritParticleColor);
    case 17:
    case 18: return ParticleProperty::CurvePart(m.widthOverTrail, index - 17, 0.0f);
    default: return ParticleProperty::None();
    }
}
