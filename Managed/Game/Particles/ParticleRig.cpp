/*
 * Builds a group of particle effects under one root object and plays them as one. Build
 * instantiates a system per entry and wraps it; after that, an intensity x is turned into four
 * factors by the rig's curves, and the same factors go to every wrapper. BurstAt and StreamStepAt
 * need a built root, while the calls that only loop over the wrappers do nothing before Build.
 */
#include "Managed/Game/Particles/ParticleRig.h"

#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Particles/ParticleEffects.h"
#include "Managed/VelmoEngine/Curves.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
using VelmoEngine::GameObject;
using VelmoEngine::Object;
using VelmoEngine::ParticleSystem;
using VelmoEngine::Transform;
using VelmoEngine::Vector3;

namespace
{
// A curve without keys counts as no curve. Factor then returns a neutral 1 for any x, and Build
// passes null so that the system's own rate is used.
bool HasKeys(VelmoEngine::AnimationCurve* curve) { return curve && VelmoEngine::CurveMembers::get_length(curve) > 0; }
} // namespace

float ParticleRig::Factor(VelmoEngine::AnimationCurve* curve, float x) { return HasKeys(curve) ? VelmoEngine::CurveMembers::Evaluate(curve, x) : 1.0f; }

// Does nothing while the root exists, so repeated calls are harmless; once the root has been
// destroyed, a call builds a new set. Null entries give a rig with a root and no wrappers.
void ParticleRig::Build(XentraString* name, bool copyLocalPose)
{
    if (Object::op_Implicit(root))
        return;
    GameObject* go = xentra_new<GameObject>();
    if (!go)
        xentra_raise_out_of_memory();
    go->CtorWithName(name ? name : xentra_string_new(kDefaultName));
    root = Transform::Of(go->get_transform());
    // The group waits 42 units below the world origin until a call places the root.
    root->set_position(Vector3::downVector * 42.0f);
    const int32_t n = entries ? static_cast<int32_t>(entries.Length()) : 0;
    wrappers = NewArray<ParticleEffectWrapper*>(n);
    for (int32_t i = 0; i < n; ++i)
    {
        ParticleRigEntry* entry = Required(entries.At(i));
        Transform* pattern = Transform::Of(Required(entry->system));
        GameObject* made = static_cast<GameObject*>(Object::Instantiate(entry->system->get_gameObject(), root->get_position(), pattern->get_rotation()));
        ParticleSystem* system = Required(VelmoEngine::Generic::GetComponentInChildren<ParticleSystem>(static_cast<VelmoEngine::Component*>(Transform::Of(Required(made)->get_transform()))));
        Transform* t = Transform::Of(system);
        // Keeps the world pose just given, so parenting does not shift the effect.
        t->SetParent(root, true);
        // Either the pattern's local pose is repeated under the root, or the effect is shifted so
        // that its anchor child lands on the root. With the root at y -42 and the anchor at -40
        // the effect moves by -2. Without an anchor it stays at the root's position.
        if (copyLocalPose)
        {
            t->set_localPosition(pattern->get_localPosition());
            t->set_localRotation(pattern->get_localRotation());
            t->set_localScale(pattern->get_localScale());
        }
        else if (Transform* anchor = t->Find(xentra_string_new(kAnchorName)))
            t->set_position(t->get_position() + (root->get_position() - anchor->get_position()));
        // Wrapped after posing, because the wrapper records the rotations of the systems below at
        // this point.
        ParticleEffectWrapper* wrapper = ParticleEffectWrapper::New(system, HasKeys(entry->emissionCurve) ? entry->emissionCurve : nullptr, false);
        // Through the wrapper, so the systems below the entry's take the tint too.
        if (entry->tintAmount > 0.0f)
            wrapper->Tint(entry->tint.r, entry->tint.g, entry->tint.b, entry->tint.a, entry->tintAmount);
        wrappers.At(i) = wrapper;
    }
}

// The copy uses the same entries and curves but builds its own root and systems, so the two rigs
// can play in different places at once.
ParticleRig* ParticleRig::Clone(XentraString* name, bool copyLocalPose)
{
    ParticleRig* copy = xentra_new<ParticleRig>();
    if (!copy)
        xentra_raise_out_of_memory();
    copy->entries = entries;
    copy->emissionFactorCurve = emissionFactorCurve;
    copy->speedFactorCurve = speedFactorCurve;
    copy->sizeFactorCurve = sizeFactorCurve;
    copy->radiusFactorCurve = radiusFactorCurve;
    copy->Build(name, copyLocalPose);
    return copy;
}

bool ParticleRig::IsAnyPlaying()
{
    for (uint32_t i = 0; wrappers && i < wrappers.Length(); ++i)
        if (wrappers.At(static_cast<int32_t>(i))->IsPlaying())
            return true;
    return false;
}

// The emission factor becomes the intensity of the wrappers: 0.5 on a base rate of 10 emits 5
// particles.
void ParticleRig::Burst(float x)
{
    const float e = Factor(emissionFactorCurve, x), s = Factor(speedFactorCurve, x), z = Factor(sizeFactorCurve, x), r = Factor(radiusFactorCurve, x);
    for (uint32_t i = 0; wrappers && i < wrappers.Length(); ++i)
        wrappers.At(static_cast<int32_t>(i))->Burst(e, s, z, r);
}

// Here the emission factor scales the rate: 0.5 on a base rate of 10 per second makes a particle
// due after more than 0.2 s, and a factor of 0 stops the stream.
void ParticleRig::StreamStep(float x)
{
    const float e = Factor(emissionFactorCurve, x), s = Factor(speedFactorCurve, x), z = Factor(sizeFactorCurve, x), r = Factor(radiusFactorCurve, x);
    for (uint32_t i = 0; wrappers && i < wrappers.Length(); ++i)
        wrappers.At(static_cast<int32_t>(i))->StreamStep(e, s, z, r);
}

// Restarts before bursting; the other way round, switching the objects off would hit the particles
// just emitted.
void ParticleRig::BurstAt(Vector3 position, VelmoEngine::Quaternion rotation, float x)
{
    Required(root)->set_position(position);
    root->set_rotation(rotation);
    RestartAll();
    Burst(x);
}

// Does not restart, since this is called step after step and earlier particles have to live on.
void ParticleRig::StreamStepAt(Vector3 position, VelmoEngine::Quaternion rotation, float x)
{
    Required(root)->set_position(position);
    root->set_rotation(rotation);
    StreamStep(x);
}

void ParticleRig::RestartAll()
{
    for (uint32_t i = 0; wrappers && i < wrappers.Length(); ++i)
        wrappers.At(static_cast<int32_t>(i))->Restart();
}

// Turns the first n wrappers in entry order. An n above their number is cut to it, and zero or
// less turns none.
void ParticleRig::SetRotations(int32_t n, VelmoEngine::Quaternion rotation)
{
    const int32_t count = wrappers ? static_cast<int32_t>(wrappers.Length()) : 0;
    for (int32_t i = 0; i < n && i < count; ++i)
        wrappers.At(i)->SetRotation(rotation);
}

void ParticleRig::TintAll(float r, float g, float b, float a)
{
    // An amount of 1 replaces the colour outright, whatever tint Build applied.
    for (uint32_t i = 0; wrappers && i < wrappers.Length(); ++i)
        wrappers.At(static_cast<int32_t>(i))->Tint(r, g, b, a, 1.0f);
}

void RegisterParticleRigClasses(XentraImage* image)
{
    // The root and wrappers are made by Build, so they are kept out of the serialized settings.
    const uint16_t runtime = kXentraFieldPrivate | kXentraFieldNotSerialized;
    const uint32_t serializable = kXentraTypeAttrPublic | kXentraTypeAttrSerializable;
    XentraClassBuilder<ParticleRigEntry, XentraObject>(image, "", "ParticleRigEntry", serializable)
        .Field("system", &ParticleRigEntry::system)
        .Field("tint", &ParticleRigEntry::tint)
        .Field("tintAmount", &ParticleRigEntry::tintAmount)
        .Field("emissionCurve", &ParticleRigEntry::emissionCurve);
    XentraClassBuilder<ParticleRig, XentraObject>(image, "", "ParticleRig", serializable)
        .Field("entries", &ParticleRig::entries)
        .Field("emissionFactorCurve", &ParticleRig::emissionFactorCurve)
        .Field("speedFactorCurve", &ParticleRig::speedFactorCurve)
        .Field("sizeFactorCurve", &ParticleRig::sizeFactorCurve)
        .Field("radiusFactorCurve", &ParticleRig::radiusFactorCurve)
        .Field("root", &ParticleRig::root, runtime)
        .Field("wrappers", &ParticleRig::wrappers, runtime)
        .Method("Build", &ParticleRig::Build)
        .Method("Clone", &ParticleRig::Clone)
        .Method("IsAnyPlaying", &ParticleRig::IsAnyPlaying)
        .Method("Burst", &ParticleRig::Burst)
        .Method("StreamStep", &ParticleRig::StreamStep)
        .Method("BurstAt", &ParticleRig::BurstAt)
        .Method("StreamStepAt", &ParticleRig::StreamStepAt)
        .Method("RestartAll", &ParticleRig::RestartAll)
        .Method("SetRotations", &ParticleRig::SetRotations)
        .Method("TintAll", &ParticleRig::TintAll)
        .Method("Refresh", &ParticleRig::Refresh);
}
} // namespace Game
