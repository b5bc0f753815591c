#include "Runtime/ParticleSystem/Modules/SubModule.h"

#include <algorithm>

#include "Runtime/ParticleSystem/ParticleArrays.h"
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
    if (subEmitters.size() == 1 && subEmitters[0].emitter.Dereference() == nullptr)
        return 0;
    return int(subEmitters.size());
}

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

// Whether the child's own tree of sub-emitters reaches the child again (it
// lists itself, or a cycle through it): its update would wait on itself.
bool ReachesItself(const ParticleSystem* child)
{
    const ParticleSystem* pending[64];
    const ParticleSystem* seen[64];
    int pendingCount = 0, seenCount = 0;
    pending[pendingCount++] = child;
    while (pendingCount > 0)
    {
        const ParticleSystem* s = pending[--pendingCount];
        const SubModule& sub = s->GetModules().sub;
        if (!sub.enabled)
            continue;
        for (const SubEmitterData& e : sub.subEmitters)
        {
            const ParticleSystem* next = UsableChild(e);
            if (next == nullptr)
                continue;
            if (next == child)
                return true;
            if (std::find(seen, seen + seenCount, next) != seen + seenCount)
                continue;
            // A tree deeper than the lists hold counts as a cycle.
            if (seenCount == 64 || pendingCount == 64)
                return true;
            seen[seenCount++] = next;
            pending[pendingCount++] = next;
        }
    }
    return false;
}

struct Candidate
{
    ParticleSystem* system;
    int32_t type;
    int32_t properties;
};
} // namespace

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
                if (!ReachesItself(child))
                    kept.push_back(Candidate{child, e.type, e.properties});
        std::sort(kept.begin(), kept.end(), [](const Candidate& a, const Candidate& b) {
            if (a.type != b.type)
                return a.type < b.type;
            return a.system->GetInstanceID() < b.system->GetInstanceID();
        });
        for (size_t i = 0; i < kept.size() && written < capacity; ++i)
        {
            if (i > 0 && kept[i].system == kept[i - 1].system && kept[i].type == kept[i - 1].type)
                continue;
            systems[written] = kept[i].system;
            if (kinds != nullptr)
                kinds[written] = kept[i].type;
            if (properties != nullptr)
                properties[written] = kept[i].properties;
            const int group = kept[i].type == 0 ? 0 : (kept[i].type == 1 ? 1 : 2);
            ++counts[group];
            ++written;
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

void SubModule::RaiseEvents(ParticleSystemUpdateData&, ParticleArrays&, size_t, float) {}
