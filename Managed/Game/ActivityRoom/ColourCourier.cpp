/*
 * Pours falling particles into containers and drives one float of the particle trail's material.
 * Start makes a private copy of the material and records the float's starting value. A trigger
 * callback passes the colour and world position of an entering particle to the nearest-container
 * search, which pours it and overwrites the shared current value. Update then eases that value
 * back towards the recorded one and writes it to the material, so a delivery becomes visible only
 * through the next Update.
 */
#include "Managed/Game/ActivityRoom/ColourCourier.h"

#include "Managed/Game/ActivityRoom/StackingItems.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::Object;
using VelmoEngine::ParticleSystem;
using VelmoEngine::Transform;
using VelmoEngine::Vector3;

namespace
{
// The trigger event of particles entering a collider.
constexpr int32_t kEnter = 2;
} // namespace

const char* const ParticleColorCourier::kPropertyName = "_FillHeight";

// One list serves every trigger callback as a reused buffer.
void ParticleColorCourier::Ctor() { triggerParticles = xentra_list_new_of<ParticleSystem::Particle>(0); }

void ParticleColorCourier::Start()
{
    auto* renderer = VelmoEngine::Generic::GetComponent<VelmoEngine::ParticleSystemRenderer>(static_cast<VelmoEngine::Component*>(this));
    VelmoEngine::Material* source = Required(renderer)->get_trailMaterial();
    trailMaterial = xentra_new<VelmoEngine::Material>();
    if (!trailMaterial)
        xentra_raise_out_of_memory();
    // Copying keeps the per-frame writes off the source material, which other renderers may share.
    trailMaterial->CtorWithMaterial(Required(source));
    renderer->set_trailMaterial(trailMaterial);
    propertyId = VelmoEngine::Shader::PropertyToID(xentra_string_new(kPropertyName));
    // Must be read before Update first writes the property, or the value to return to would be
    // lost.
    restValue = trailMaterial->GetFloatID(propertyId);
    value = restValue;
}

void ParticleColorCourier::Update()
{
    if (!Object::op_Implicit(trailMaterial))
        return;
    // Closes a fraction of the remaining gap: with a delta of 0.02 s the factor is 0.1, so 1.2
    // above rest becomes 1.08. Lerp clamps the factor, so a frame of 0.2 s or longer lands exactly
    // on rest.
    value = VelmoEngine::Mathf::Lerp(value, restValue, VelmoEngine::Time::get_deltaTime() * 5.0f);
    trailMaterial->SetFloatID(propertyId, value);
}

void ParticleColorCourier::OnParticleTrigger()
{
    ParticleSystem* system = Required(particleSystem);
    const int32_t n = VelmoEngine::ParticlePhysicsExtensions::ParticleSystemGetTriggerParticles(system, kEnter, triggerParticles);
    if (n == 0)
        return;
    ParticleSystem::Particle first = triggerParticles.At(0);
    // The search compares world positions, so the particle's position is first taken out of the
    // system's local space.
    const Vector3 world = Transform::Of(system)->TransformPoint(first.m_Position);
    DeliverToNearest(first.GetCurrentColor(system), world);
    VelmoEngine::ParticlePhysicsExtensions::ParticleSystemSetTriggerParticles(system, kEnter, triggerParticles);
}

void ParticleColorCourier::DeliverToNearest(VelmoEngine::Color32 colour, Vector3 world)
{
    StackingItem* nearest = nullptr;
    float best = 0.0f;
    for (int32_t i = 0; containers && i < containers.Count(); ++i)
    {
        StackingItem* item = containers.At(i);
        // Skips empty slots and destroyed containers.
        if (!Object::op_Implicit(item))
            continue;
        const float d = (world - Transform::Of(item)->get_position()).get_sqrMagnitude();
        // The first live container is accepted at any distance. Squared distances order the same
        // as real ones, and a tie keeps the earlier entry: 4, 1, 1 picks the second.
        if (!nearest || d < best)
        {
            nearest = item;
            best = d;
        }
    }
    if (!Object::op_Implicit(nearest))
        return;
    nearest->Pour(colour);
    // Read after Pour, so any change the pour makes to the top is included.
    value = nearest->GetTop().y;
}

void RegisterColourCourierClasses(XentraImage* image)
{
    const uint16_t hidden = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<ParticleColorCourier, VelmoEngine::MonoBehaviour>(image, "", "ParticleColorCourier")
        .Field("particleSystem", &ParticleColorCourier::particleSystem)
        .Field("containers", &ParticleColorCourier::containers)
        .Field("triggerParticles", &ParticleColorCourier::triggerParticles, hidden)
        .Field("trailMaterial", &ParticleColorCourier::trailMaterial, hidden)
        .Field("propertyId", &ParticleColorCourier::propertyId, hidden)
        .Field("restValue", &ParticleColorCourier::restValue, hidden)
        .Field("value", &ParticleColorCourier::value, hidden)
        .Constructor(&ParticleColorCourier::Ctor)
        .Method("Start", &ParticleColorCourier::Start)
        .Method("Update", &ParticleColorCourier::Update)
        .Method("OnParticleTrigger", &ParticleColorCourier::OnParticleTrigger)
        .Method("DeliverToNearest", &ParticleColorCourier::DeliverToNearest);
}
} // namespace Game
