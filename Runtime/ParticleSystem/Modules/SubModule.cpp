/*
 * Lists the child systems of a particle system and drives those that emit for as long as a parent
 * particle lives. GetSubEmitterPtrs turns the stored entries into a sorted list without
 * duplicates, split into birth, collision and death runs. Update walks the birth slots in the
 * update data, works out for a living parent which stretch of the child's time this step covers,
 * and passes it to EmitForParent. The fractional emission left over from a step is kept per
 * particle for the first two birth slots.
 */
#include "Runtime/ParticleSystem/Modules/SubModule.h"

#include <algorithm>
#include <cmath>

#include "Runtime/ParticleSystem/Modules/EmissionModule.h"
#include "Runtime/ParticleSystem/ParticleArrays.h"
#include "Runtime/ParticleSystem/ParticleRandom.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"

SubModule::SubModule(MemLabelId label) : subEmitters(label)
{
    Reset();
}

void SubModule::Reset()
{
    enabled = false;
    subEmitters.clear();
}

int SubModule::GetSubEmittersCount() const
{
    // A single entry that does not resolve counts as no sub-emitter. With two or more entries the
    // plain entry count is returned, whether they resolve or not.
    if (subEmitters.size() == 1 && subEmitters[0].emitter.Dereference() == nullptr)
        return 0;
    return int(subEmitters.size());
}

// Looks at the stored entries alone: neither the enabled flag nor the state of the child matters
// here.
bool SubModule::InheritsSize() const
{
    for (const SubEmitterData& e : subEmitters)
        if ((e.properties & kSubEmitterInheritSize) != 0)
            return true;
    return false;
}

namespace
{
// A child the lists can use: it resolves, and its game object exists with
// its own active flag set.
ParticleSystem* UsableChild(const SubEmitterData& entry)
{
    ParticleSystem* child = entry.emitter.Dereference();
    if (child == nullptr || child->GetGameObjectPtr() == nullptr || !child->GetGameObjectPtr()->IsSelfActive())
        return nullptr;
    return child;
}

// A child resolved once, so that sorting and writing need not dereference the entry again. The
// pointer is used only within one GetSubEmitterPtrs call.
struct Candidate
{
    ParticleSystem* system;
    int32_t type;
    int32_t properties;
};
} // namespace

// Writes at most capacity children and returns how many. The counts describe what was written, not
// what exists, and are set to 0 when the module is disabled or capacity is not positive. Only
// systems is required; the other outputs may be null.
int SubModule::GetSubEmitterPtrs(ParticleSystem** systems, int* kinds, int capacity, int32_t* properties, int* birthCount, int* collisionCount,
                                 int* deathCount) const
{
    int counts[3] = {0, 0, 0};
    int written = 0;
    if (enabled && capacity > 0)
    {
        dynamic_array<Candidate> kept(kMemTempAlloc);
        kept.reserve(subEmitters.size());
        for (const SubEmitterData& e : subEmitters)
            if (ParticleSystem* child = UsableChild(e))
                kept.push_back(Candidate{child, e.type, e.properties});
        // Sorting by type gives the runs, and the instance ID within a type puts repeats of one
        // child side by side, which the duplicate test below relies on.
        std::sort(kept.begin(), kept.end(), [](const Candidate& a, const Candidate& b) {
            if (a.type != b.type)
                return a.type < b.type;
            return a.system->GetInstanceID() < b.system->GetInstanceID();
        });
        // The counts are the lengths of runs of the written order (birth
        // count = end of the birth run, and so on), so that a caller can
        // split the output by them; a type outside the three joins the run
        // it sorts into.
        auto closeRun = [&](int32_t type) {
            if (type == kSubEmitterBirth)
                counts[0] = written;
            else if (type == kSubEmitterCollision)
                counts[1] = written - counts[0];
        };
        int32_t lastType = 0;
        for (size_t i = 0; i < kept.size() && written < capacity; ++i)
        {
            if (i > 0 && kept[i].system == kept[i - 1].system && kept[i].type == kept[i - 1].type)
                continue;
            // The run is closed before the first entry of the next type is written, while written
            // still marks its end. With 2 birth, 1 collision and 3 death children, it closes at 2
            // and at 3, giving counts of 2 and 1; the rest, 6 - 1 - 2, is 3.
            if (i > 0 && kept[i].type != kept[i - 1].type)
                closeRun(kept[i - 1].type);
            systems[written] = kept[i].system;
            if (kinds != nullptr)
                kinds[written] = kept[i].type;
            if (properties != nullptr)
                properties[written] = kept[i].properties;
            lastType = kept[i].type;
            ++written;
        }
        // The last run has no successor to close it, also when capacity ended the loop early.
        if (written > 0)
        {
            closeRun(lastType);
            if (lastType != kSubEmitterBirth && lastType != kSubEmitterCollision)
                counts[2] = written - counts[1] - counts[0];
        }
    }
    if (birthCount)
        *birthCount = counts[0];
    if (collisionCount)
        *collisionCount = counts[1];
    if (deathCount)
        *deathCount = counts[2];
    return written;
}

using simd::float4;

namespace
{
// The emission of one child for one parent particle over the window
// (tPrev, t] of the child's time since its delay.
void EmitForParent(const ParticleSystemUpdateData& data, const ParticleArrays& ps, const SubEmitterSlot& slot, size_t particle,
                   ParticleEmissionState& state, float tPrev, float t, float duration)
{
    ParticleSystem& child = *slot.system;
    const EmissionModule& emission = child.GetModules().emission;
    int rateCount = 0;
    const int total = emission.CountOverTime(state, rateCount, tPrev, t, duration);
    // The distance emission follows the full motion of the parent, its own velocity plus the part
    // added by modules.
    const Vector3f v(ps.velocity[0][particle] + ps.moduleVelocity[0][particle], ps.velocity[1][particle] + ps.moduleVelocity[1][particle],
                     ps.velocity[2][particle] + ps.moduleVelocity[2][particle]);
    const int distanceCount = emission.CountOverDistance(state, v, t, t, t - tPrev, duration);
    // Summed in 64 bits and capped at the largest int, since two large counts could overflow an
    // int.
    const int continuous = int(std::min<int64_t>(int64_t(rateCount) + distanceCount, 2147483647));
    const int bursts = total - rateCount;
    if (continuous <= 0 && bursts <= 0)
        return;
    ParticleSubEmission e = SubEmissionForParticle(data, ps, slot, particle);
    const float length = child.GetSettings().lengthInSec;
    // The position within the child's cycle as a fraction: t = 7 with a length of 5 gives 2 / 5 =
    // 0.4.
    e.emitTime = std::fmod(std::max(t, 0.0f), length) / length;
    e.window = t - tPrev;
    e.randomSeed = state.random.Next();
    // Two events share one seed and window. The continuous particles carry their count as
    // spreadCount, while the bursts carry 0.
    e.count = e.spreadCount = continuous;
    child.EmitForParentEvent(e);
    e.count = bursts;
    e.spreadCount = 0;
    child.EmitForParentEvent(e);
}
} // namespace

void SubModule::Update(ParticleSystemUpdateData& data, ParticleArrays& ps, size_t from, size_t end, const float4& dt)
{
    if (from >= end || data.birthCount <= 0)
        return;
    // The arrays must exist before the loop reads them. The count only grows here, so arrays
    // already present stay.
    const int kept = int(std::min<int64_t>(data.birthCount, 2));
    if (ps.extraArrayCount < kept)
        ps.SetExtraArrayCount(kept);
    for (int64_t k = 0; k < data.birthCount; ++k)
    {
        const SubEmitterSlot& slot = data.birth[k];
        // A system among its own children would emit into the arrays it walks.
        if (slot.system == nullptr || slot.system == data.system)
            continue;
        const ParticleSystem& child = *slot.system;
        const ParticleSystemSettings& settings = child.GetSettings();
        // A looping child has no end of its own, so the largest float lets the t < duration test
        // pass for every finite t.
        const float duration = settings.looping ? 3.4028235e38f : settings.lengthInSec;
        const EmissionModule& emission = child.GetModules().emission;
        const float rate = emission.rateOverTime.scalar + emission.rateOverDistance.scalar;
        for (size_t g = from; g < end; g += 4)
        {
            // The delay is derived from the particle's seed, so it comes out the same in later
            // updates and the child's time runs on without jumps.
            const float4 r = ParticleRandom::Value4(simd::Load(&ps.randomSeed[g]), ParticleRandomOffset::kSubEmitterDelay);
            const float4 delay = settings.startDelay.Evaluate4(float4(0.0f), r);
            for (int lane = 0; lane < 4 && g + size_t(lane) < end; ++lane)
            {
                const size_t i = g + size_t(lane);
                // A dead parent kept while its trail fades emits no more.
                if (ps.agePercent[i] > 100.0f)
                    continue;
                const float q = ps.invStartLifetime[i], d = delay[lane];
                // a is the age past the delay as a fraction of the lifetime, and t the same in
                // seconds. With a lifetime of 4 (q = 0.25), an age of 50 percent and a delay of
                // 0.5, a is 0.5 - 0.125 = 0.375 and t is 1.5.
                const float a = ps.agePercent[i] * 0.01f - q * d;
                const float t = a / q;
                // Written as a negated test so that a NaN is skipped too, as when q and the age
                // are both 0.
                if (!(a >= 0.0f && t < duration && a < 1.0f))
                    continue;
                // The same sum with the age one step earlier: in the example above, a step of 0.1
                // gives 1.4. It is negative in the step in which the delay runs out.
                const float tPrev = ((ps.agePercent[i] - dt[lane] * 100.0f * q) * 0.01f - q * d) / q;
                ParticleEmissionState state;
                state.random.Seed(data.state->subEmitterRandom + ps.randomSeed[i]);
                // Slots past the second have no stored remainder and take the fraction of t * rate
                // instead: at t = 0.35 and a rate of 10, 3.5 gives 0.5.
                state.carry = k < 2 ? ps.extraArrays[k][i] : t * rate - std::floor(t * rate);
                EmitForParent(data, ps, slot, i, state, tPrev, t, duration);
                if (k < 2)
                    ps.extraArrays[k][i] = state.carry;
            }
        }
    }
}
