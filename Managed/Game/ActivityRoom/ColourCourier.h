#pragma once
// ParticleColorCourier: on the particle system that pours coloured drops
// into the room's containers. A drop entering a trigger gives its current
// colour to the nearest container (one unit of that colour) and lifts the
// trail material's height property to that container's top, from where it
// eases back to its rest value.

#include <cstdint>

#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Managed/VelmoEngine/ParticleSystemApi.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class Material;
}

namespace Game
{
class StackingItem;

class ParticleColorCourier : public VelmoEngine::MonoBehaviour
{
public:
    VelmoEngine::ParticleSystem* particleSystem = nullptr;
    XentraListRef<StackingItem*> containers;
    XentraListRef<VelmoEngine::ParticleSystem::Particle> triggerParticles;
    VelmoEngine::Material* trailMaterial = nullptr;
    int32_t propertyId = 0;
    float restValue = 0.0f;
    float value = 0.0f;

    // The trail material's property the drops lift.
    static const char* const kPropertyName;

    void Ctor();
    void Start();
    void Update();
    void OnParticleTrigger();
    void DeliverToNearest(VelmoEngine::Color32 colour, VelmoEngine::Vector3 world);
};

void RegisterColourCourierClasses(XentraImage* image);
} // namespace Game
