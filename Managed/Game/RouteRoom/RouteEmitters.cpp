/*
 * Drives particle systems from the path mover of the route room: each frame its position, progress
 * and colour are read once and handed to every playing emitter. Init must run before Apply, since
 * it takes the module handles and the base values that Apply multiplies. Starting and stopping
 * goes by bit mask through SetPlaying, which the presets, Burst and Stop all share. Materials take
 * a second path: Init gives each renderer the group's copy of its material, so one SetSlotColor
 * call recolours all renderers that share the copy.
 */
#include "Managed/Game/RouteRoom/RouteEmitters.h"

#include "Managed/Game/Core/CameraRig.h"
#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/RouteRoom/PathMover.h"
#include "Managed/Game/RouteRoom/RouteRoomContent.h"
#include "Managed/Game/RouteRoom/RouteTables.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::Color;
using VelmoEngine::Material;
using VelmoEngine::ParticleSystem;
using VelmoEngine::Transform;
using VelmoEngine::Vector3;

// ---- RouteEmitter ---------------------------------------------------------------

void RouteEmitter::Ctor()
{
    // scaleSpeed and tint stay false, so by default an emitter varies size, radius and height but
    // keeps its own start speed and colour. A tintFactor of 1 passes the mover's colour on
    // unscaled once tint is on.
    scaleSize = true;
    scaleRadius = true;
    rise = true;
    tintFactor = 1.0f;
}

float RouteEmitter::AtProgress(VelmoEngine::AnimationCurve* curve, float t)
{
    const float end = CurveGetEndTime(curve);
    // progress / 0 would read the curve at NaN (or infinity) at every
    // progress; a curve that ends at 0 holds one value, its value at 0.
    return CurveEvaluate(curve, end > 0.0f ? t / end : 0.0f);
}

void RouteEmitter::Init()
{
    // Without particles, main and shape are never bound; Step skips such an emitter, so Apply does
    // not reach the empty handles.
    if (!VelmoEngine::Object::op_Implicit(particles))
        return;
    main = particles->get_main();
    shape = particles->get_shape();
    // The base values must be read before Apply first writes to the same properties. Running Init
    // again later would take an already scaled value as the new base.
    baseRadius = shape.get_radius();
    baseSize = main.get_startSizeXMultiplier();
    baseSpeed = main.get_startSpeedMultiplier();
    RouteEmitterGroup* group = Required(Required(RouteRoomView())->emitterGroup);
    XentraArrayRef<ParticleSystem*> systems = VelmoEngine::Generic::GetComponentsInChildren<ParticleSystem>(particles->get_gameObject());
    for (int32_t i = 0; i < static_cast<int32_t>(systems.Length()); ++i)
    {
        // Every system found needs a renderer on its own object, or the set-up stops here.
        VelmoEngine::Renderer* renderer = Required(VelmoEngine::Generic::GetComponent<VelmoEngine::Renderer>(systems.At(i)));
        // The lookup compares pointers with the slots' sources, so it is given the shared
        // material. A material that no slot lists comes back unchanged.
        renderer->set_material(group->GetMaterialCopy(renderer->get_sharedMaterial()));
    }
}

void RouteEmitter::Apply(Vector3 p, float t, Color c)
{
    // follow replaces only the position. Progress and colour still come from the mover.
    if (VelmoEngine::Object::op_Implicit(follow))
        p = follow->get_position();
    // The height curve is read even when rise is off, while the size, radius and speed curves are
    // read only when their flag is on.
    const float h = AtProgress(heightCurve, t);
    Vector3 q = p + offset;
    // The lift is the curve's value plus the progress itself, in y only: a value of 0.3 at
    // progress 0.5 lifts by 0.8.
    if (rise)
        q = q + Vector3{0.0f, h + t, 0.0f};
    Transform::Of(particles)->set_position(q);
    // Scaling starts from the stored base, so it does not build up: with a base of 2 and a curve
    // value of 0.5, each frame writes 1, not 1, then 0.5. With a flag off the base is written
    // back, which undoes earlier scaling.
    main.set_startSizeXMultiplier(scaleSize ? baseSize * AtProgress(sizeCurve, t) : baseSize);
    shape.set_radius(scaleRadius ? baseRadius * AtProgress(radiusCurve, t) : baseRadius);
    main.set_startSpeedMultiplier(scaleSpeed ? baseSpeed * AtProgress(speedCurve, t) : baseSpeed);
    // No base colour is kept, so turning tint off during play leaves the last colour written.
    if (tint)
        main.set_startColor(ParticleSystem::MinMaxGradient::op_ImplicitColor(Color::op_MultiplyScalar(c, tintFactor)));
}

// ---- RouteEmitterModule ---------------------------------------------------------

void RouteEmitterModule::OnBeginHook()
{
    BehaviourModule::OnBeginHook();
    // This module reads the slot only here. If the slot gets another mover later, the emitters
    // stay with the old one unless this field is set too.
    mover = Required(Required(RouteRoomView())->travellerSlot)->mover;
    for (int32_t i = 0; i < static_cast<int32_t>(emitters.Length()); ++i)
        Required(emitters.At(i))->Init();
}

void RouteEmitterModule::OnUpdateHook()
{
    BehaviourModule::OnUpdateHook();
    Step();
}

void RouteEmitterModule::Step()
{
    // The mover and its appearance are needed even when the emitter list is empty.
    PathMover* followed = Required(mover);
    const Vector3 p = Transform::Of(followed)->get_position();
    const float t = followed->GetNormalizedPosition();
    const Color c = Required(followed->appearance)->color;
    for (int32_t i = 0; i < static_cast<int32_t>(emitters.Length()); ++i)
    {
        RouteEmitter* emitter = Required(emitters.At(i));
        if (!VelmoEngine::Object::op_Implicit(emitter->particles))
            continue;
        if (emitter->particles->get_isPlaying())
            emitter->Apply(p, t, c);
        else if (VelmoEngine::Object::op_Implicit(emitter->follow))
            Transform::Of(emitter->particles)->set_position(emitter->follow->get_position());
    }
}

void RouteEmitterModule::SetPlaying(EmitterSelection* selection, bool play)
{
    // One shared bit is enough: mask 6 reaches emitters with groups 2, 4 or 3, but not 1. An
    // emitter with groups 0 is never selected, and emitters outside the mask keep their state.
    const int32_t mask = Required(selection)->mask;
    for (int32_t i = 0; i < static_cast<int32_t>(emitters.Length()); ++i)
    {
        RouteEmitter* emitter = Required(emitters.At(i));
        if ((mask & emitter->groups) == 0 || !VelmoEngine::Object::op_Implicit(emitter->particles))
            continue;
        if (play)
            emitter->particles->Play(true);
        else
            emitter->particles->StopWith(true);
    }
}

// ---- RouteEmitterGroup ----------------------------------------------------------

void RouteEmitterGroup::OnInitHook()
{
    ModularBehaviour::OnInitHook();
    // The presets, Burst and Stop all need this module, so it has to exist before any of them is
    // called.
    GetOrAddModule(emitterModule);
}

void RouteEmitterGroup::PlayFirstPreset()
{
    // Starts the preset's emitters without stopping others; the preset itself must be set.
    Required(emitterModule)->SetPlaying(firstPreset, true);
}

void RouteEmitterGroup::PlaySecondPreset()
{
    Required(emitterModule)->SetPlaying(secondPreset, true);
}

void RouteEmitterGroup::Burst(EmitterSelection* selection)
{
    // The pulse and the shake come before the emitters start, so a missing view, pulse chain or
    // camera rig ends the call with no emitter started. The log text repeats the shake's numbers
    // and has to change with them.
    RouteRoomContent* content = Required(RouteRoomView());
    Required(content->pulseChain)->Pulse(VelmoEngine::Random::Range(0.5f, 1.0f));
    Required(content->viewRig)->StartShake(0.05f, 0.02f, 0.015f);
    VelmoEngine::Debug::Log("RouteEmitterGroup: burst, camera shake 0.05 0.02 0.015", this);
    Required(emitterModule)->SetPlaying(selection, true);
}

void RouteEmitterGroup::Stop(EmitterSelection* selection)
{
    Required(emitterModule)->SetPlaying(selection, false);
}

void RouteEmitterGroup::SetSlotColor(int32_t propertyId, int32_t slotId, Color colour)
{
    // Writes to the copy, so the source material keeps its colour. The slot must exist and already
    // have its copy, which is made when an emitter using its source is initialised.
    Required(Required(FindSlot(slotId))->copy)->SetColorID(propertyId, colour);
}

EmitterMaterialSlot* RouteEmitterGroup::FindSlot(int32_t slotId)
{
    // Null entries are passed over, and of two slots with the same id the first is found.
    for (int32_t i = 0; i < static_cast<int32_t>(materialSlots.Length()); ++i)
        if (materialSlots.At(i) && materialSlots.At(i)->id == slotId)
            return materialSlots.At(i);
    return nullptr;
}

Material* RouteEmitterGroup::GetMaterialCopy(Material* m)
{
    for (int32_t i = 0; i < static_cast<int32_t>(materialSlots.Length()); ++i)
    {
        EmitterMaterialSlot* slot = materialSlots.At(i);
        // The first slot with this source wins. If two slots share a source, the second gets no
        // copy here, and SetSlotColor on its id would fail.
        if (!slot || slot->source != m)
            continue;
        if (!slot->copy)
        {
            Material* copy = xentra_new<Material>();
            if (!copy)
                xentra_raise_out_of_memory();
            // A null material matches a slot whose source is null, and Required then stops it. The
            // copy is stored only once constructed, so a failure leaves the slot empty.
            copy->CtorWithMaterial(Required(slot->source));
            slot->copy = copy;
        }
        return slot->copy;
    }
    return m;
}

// ---- ParticleTint ---------------------------------------------------------------

void ParticleTint::CacheMain()
{
    // Registered under the name Awake. SetColor depends on it, as the module handle is empty until
    // then.
    tintedMain = Required(tinted)->get_main();
}

void ParticleTint::SetColor(float r, float g, float b, float a)
{
    if (!tintedMain.m_ParticleSystem)
        RaiseNullReference();
    tintedMain.set_startColor(ParticleSystem::MinMaxGradient::op_ImplicitColor(Color{r, g, b, a}));
}

void ParticleTint::Play()
{
    Required(played)->Play(true);
}

void RegisterRouteEmitterClasses(XentraImage* image)
{
    // Marks the values worked out at run time, which are kept out of the saved data.
    const uint16_t state = kXentraFieldPrivate | kXentraFieldNotSerialized;
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    const uint32_t record = kXentraTypeAttrPublic | kXentraTypeAttrSerializable;
    XentraClassBuilder<EmitterSelection, XentraObject>(image, "", "EmitterSelection", record).Field("mask", &EmitterSelection::mask);
    XentraClassBuilder<EmitterMaterialSlot, XentraObject>(image, "", "EmitterMaterialSlot", record)
        .Field("id", &EmitterMaterialSlot::id)
        .Field("source", &EmitterMaterialSlot::source)
        .Field("copy", &EmitterMaterialSlot::copy, state);
    // The module handles (main, shape) are native views of `particles`.
    XentraClassBuilder<RouteEmitter, XentraObject>(image, "", "RouteEmitter", record)
        .Field("reference", &RouteEmitter::reference)
        .Field("groups", &RouteEmitter::groups)
        .Field("particles", &RouteEmitter::particles)
        .Field("offset", &RouteEmitter::offset)
        .Field("scaleSize", &RouteEmitter::scaleSize)
        .Field("sizeCurve", &RouteEmitter::sizeCurve)
        .Field("scaleRadius", &RouteEmitter::scaleRadius)
        .Field("radiusCurve", &RouteEmitter::radiusCurve)
        .Field("rise", &RouteEmitter::rise)
        .Field("heightCurve", &RouteEmitter::heightCurve)
        .Field("scaleSpeed", &RouteEmitter::scaleSpeed)
        .Field("speedCurve", &RouteEmitter::speedCurve)
        .Field("tint", &RouteEmitter::tint)
        .Field("tintFactor", &RouteEmitter::tintFactor)
        .Field("follow", &RouteEmitter::follow)
        .Field("baseRadius", &RouteEmitter::baseRadius, state)
        .Field("baseSize", &RouteEmitter::baseSize, state)
        .Field("baseSpeed", &RouteEmitter::baseSpeed, state)
        .Constructor(&RouteEmitter::Ctor)
        .Method("Init", &RouteEmitter::Init)
        .Method("Apply", &RouteEmitter::Apply);
    // Step is not registered; it is reached through OnUpdateHook.
    XentraClassBuilder<RouteEmitterModule, BehaviourModule>(image, "", "RouteEmitterModule", record)
        .Field("emitters", &RouteEmitterModule::emitters)
        .Field("mover", &RouteEmitterModule::mover, state)
        .Method("OnBeginHook", &RouteEmitterModule::OnBeginHook, slot)
        .Method("OnUpdateHook", &RouteEmitterModule::OnUpdateHook, slot)
        .Method("SetPlaying", &RouteEmitterModule::SetPlaying)
        .Method("StopSelected", &RouteEmitterModule::StopSelected);
    XentraClassBuilder<RouteEmitterGroup, ModularBehaviour>(image, "", "RouteEmitterGroup")
        .Field("emitterModule", &RouteEmitterGroup::emitterModule)
        .Field("reference", &RouteEmitterGroup::reference)
        .Field("firstPreset", &RouteEmitterGroup::firstPreset)
        .Field("secondPreset", &RouteEmitterGroup::secondPreset)
        .Field("materialSlots", &RouteEmitterGroup::materialSlots)
        .Method("OnInitHook", &RouteEmitterGroup::OnInitHook, slot)
        .Method("PlayFirstPreset", &RouteEmitterGroup::PlayFirstPreset)
        .Method("PlaySecondPreset", &RouteEmitterGroup::PlaySecondPreset)
        .Method("Burst", &RouteEmitterGroup::Burst)
        .Method("Stop", &RouteEmitterGroup::Stop)
        .Method("SetSlotColor", &RouteEmitterGroup::SetSlotColor)
        .Method("FindSlot", &RouteEmitterGroup::FindSlot)
        .Method("GetMaterialCopy", &RouteEmitterGroup::GetMaterialCopy);
    XentraClassBuilder<ParticleTint, VelmoEngine::MonoBehaviour>(image, "", "ParticleTint")
        .Field("tinted", &ParticleTint::tinted)
        .Field("played", &ParticleTint::played)
        .Method("Awake", &ParticleTint::CacheMain, kXentraMethodPrivate)
        .Method("SetColor", &ParticleTint::SetColor)
        .Method("Play", &ParticleTint::Play);
}
} // namespace Game
