#pragma once
// Trigger: tests live particles against up to six colliders and, for each
// of inside, outside, entering and leaving, ignores, kills or lists them for
// "OnParticleTrigger".

#include <cstddef>
#include <cstdint>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

namespace Velmo
{
class Component;
}

enum TriggerAction
{
    kTriggerIgnore = 0,
    kTriggerKill = 1,
    kTriggerCallback = 2
};

class TriggerModule : public ParticleSystemModule
{
public:
    enum { kMaxColliders = 6 };
    enum { kTriggerEventInside = 0, kTriggerEventOutside = 1, kTriggerEventEnter = 2, kTriggerEventExit = 3 };
    explicit TriggerModule(MemLabelId label);
    // Every setting to its default; the collision shapes are kept.
    void Reset();
    // Particles [from, end) after integration, with the step time.
    void Update(ParticleSystemUpdateData& data, ParticleArrays& ps, size_t from, float step = 0.0f);
    void ApplyClamps();

    static const char* GetTypeString() { return "TriggerModule"; }
    static bool MightContainPPtr() { return true; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    // What happens on each event (kTriggerInside, kTriggerOutside,
    // kTriggerEnter, kTriggerExit): a TriggerAction.
    int32_t actions[4];
    float radiusScale;
    PPtr<Velmo::Component> collisionShapes[kMaxColliders];
};

template<class TransferFunction>
void TriggerModule::Transfer(TransferFunction& transfer)
{
    static const char* const kShapeNames[kMaxColliders] = {"collisionShape0", "collisionShape1", "collisionShape2",
                                                           "collisionShape3", "collisionShape4", "collisionShape5"};
    ParticleSystemModule::Transfer(transfer);
    for (int i = 0; i < kMaxColliders; ++i)
        transfer.TransferWithTypeString(collisionShapes[i], kShapeNames[i], "PPtr<Component>");
    static const char* const kActionNames[4] = {"inside", "outside", "enter", "exit"};
    for (int i = 0; i < 4; ++i)
        TransferClamped(transfer, actions[i], kActionNames[i], 0, 2);
    TransferClamped(transfer, radiusScale, "radiusScale", 0.0001f, kParticleUnbounded);
}

class TriggerModulePropertyBindings : public ParticleModuleBindings<TriggerModulePropertyBindings>
{
public:
    static const ParticlePropertyName kNames[2];
    static ParticleProperty Resolve(ParticleSystem& system, int index);
};
