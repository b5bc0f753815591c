#pragma once
// Sub-emitters: child systems that emit when a particle is born, collides
// or dies.

#include <cstddef>
#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"
#include "Runtime/ParticleSystem/ParticleRecords.h"

struct SubEmitterEntry
{
    int32_t emitter = 0;    // instance id of the child ParticleSystem
    int32_t type = 0;       // 0 birth, 1 collision, 2 death
    int32_t properties = 0; // bits: 0 colour, 1 size, 2 rotation, 3 lifetime
};

class SubModule : public ParticleSystemModule
{
public:
    explicit SubModule(MemLabelId label);
    // Every setting to its default (also the component reset).
    void Reset();
    int GetSubEmittersCount() const { return static_cast<int>(subEmitters.size()); }
    // The entries whose system resolves (and whose game object is active),
    // without duplicates, into out; answers the count.
    int GetSubEmitterPtrs(ParticleSystem** systems, int* kinds, int capacity) const;
    // Per-step collision and death events of particles from `from` on.
    void RaiseEvents(ParticleSystemUpdateData& data, ParticleArrays& ps, size_t from, float step);
    bool NeedsSizes() const { return false; }

    static const char* GetTypeString() { return "SubModule"; }
    static bool MightContainPPtr() { return true; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    dynamic_array<SubEmitterEntry> subEmitters;
};

template<class TransferFunction>
void SubModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
}
