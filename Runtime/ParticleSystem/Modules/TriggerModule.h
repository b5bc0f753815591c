#pragma once
// Trigger volumes: what happens to particles inside, outside, entering and
// leaving them.

#include <cstddef>
#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"
#include "Runtime/ParticleSystem/ParticleRecords.h"

class TriggerModule : public ParticleSystemModule
{
public:
    enum { kMaxColliders = 6 };
    enum { kTriggerEventInside = 0, kTriggerEventOutside = 1, kTriggerEventEnter = 2, kTriggerEventExit = 3 };
    explicit TriggerModule(MemLabelId label);
    // Every setting to its default (also the component reset).
    void Reset();
    void Update(ParticleSystemUpdateData& data, ParticleArrays& ps, size_t from);

    static const char* GetTypeString() { return "TriggerModule"; }
    static bool MightContainPPtr() { return true; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    uint32_t reservedWords[3];
    // Actions of the four events (inside, outside, enter, exit): 0 ignore,
    // 1 kill, 2 callback.
    int32_t actions[4];
    int32_t colliders[kMaxColliders]; // instance ids
};

template<class TransferFunction>
void TriggerModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
}
