/*
 * Turns the vacuum's state into what is seen: particle rates, bulges and air flow in the hose, and
 * the dissolving of a caught creature. Authored rates, material copies and shader property ids are
 * gathered once at begin, and the per-frame updates depend on that. Particles and hose poll the
 * VacuumToy each frame for power, mode and holding. The dissolve is driven by calls instead: Apply
 * swaps the materials, UpdateHeld moves the pull point and Restore undoes the swap. A bulge's
 * position in the hose's list is also its slot in the material.
 */
#include "Managed/Game/ToyRoom/Vacuum/VacuumModules.h"

#include <cmath>
#include <string>

#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/ToyRoom/Vacuum/VacuumToy.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/ParticleSystemApi.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraClass.h"

namespace Game
{
using VelmoEngine::Material;
using VelmoEngine::Mathf;
using VelmoEngine::Object;
using VelmoEngine::ParticleSystem;
using VelmoEngine::Renderer;
using VelmoEngine::Time;
using VelmoEngine::Transform;
using VelmoEngine::Vector3;
using VelmoEngine::Vector4;
namespace Generic = VelmoEngine::Generic;

namespace
{
namespace vacuum_modules_local
{
int32_t PropertyId(const std::string& name) { return VelmoEngine::Shader::PropertyToID(xentra_string_new(name.c_str())); }
} // namespace vacuum_modules_local

// Reads only the constant of the rate, to match SetRate, which writes plain constants.
float AuthoredRate(ParticleSystem* system) { return Required(system)->get_emission().get_rateOverTime().get_constant(); }

void SetRate(ParticleSystem* system, float rate)
{
    // The emission module is a handle onto the system, so setting it on this local takes effect
    // with nothing assigned back.
    ParticleSystem::EmissionModule emission = Required(system)->get_emission();
    emission.set_rateOverTime(ParticleSystem::MinMaxCurve::op_Implicit(rate));
}
} // namespace

// ---- the base and the particles --------------------------------------------------------------

void VacuumModule::OnAttachHook()
{
    BehaviourModule::OnAttachHook();
    // Looked up once here; the derived modules reach the vacuum through this pointer in their
    // updates.
    vacuum = Generic::GetComponent<VacuumToy>(Required(owner));
}

// The authored rates must be read before the first UpdateParticles, which overwrites them on the
// systems. Read later, an already scaled rate would be taken for the full one: at power 0.5 an
// authored 40 has become 10.
void VacuumParticleModule::OnBeginHook()
{
    VacuumModule::OnBeginHook();
    suckRate = AuthoredRate(suckParticles);
    blowRate = AuthoredRate(blowParticles);
    if (Object::op_Implicit(blowParticles2))
        blowRate2 = AuthoredRate(blowParticles2);
}

// Both calls include the child systems. Stopping ends only the emission, so particles already in
// the air live out their time.
void VacuumParticleModule::SetPlaying(ParticleSystem* system, bool play)
{
    if (play)
        Required(system)->Play(true);
    else
        Required(system)->Stop(true, VelmoEngine::ParticleSystemStopBehavior::StopEmitting);
}

void VacuumParticleModule::UpdateParticles()
{
    VacuumToy* v = Required(vacuum);
    const float p = v->power;
    // Positive power sucks and negative power blows: 0.5 gives s 0.25 and b 0, while -0.5 gives s
    // 0 and b 0.25. While something is held, s is 0.4 whatever the power.
    const float s = v->IsHolding() ? 0.4f : Mathf::Clamp01(p) * Mathf::Clamp01(p);
    const float b = Mathf::Clamp01(-p) * Mathf::Clamp01(-p);
    SetRate(suckParticles, Mathf::Lerp(0.0f, suckRate, s));
    SetRate(blowParticles, Mathf::Lerp(0.0f, blowRate, b));
    const bool second = Object::op_Implicit(blowParticles2);
    if (second)
        SetRate(blowParticles2, Mathf::Lerp(0.0f, blowRate2, b));
    // The rate follows the power every frame, but Play and Stop are sent only when s leaves or
    // reaches 0; suckPlaying remembers which was sent last.
    if ((s > 0.0f) != suckPlaying)
    {
        suckPlaying = s > 0.0f;
        SetPlaying(suckParticles, suckPlaying);
    }
    if ((b > 0.0f) != blowPlaying)
    {
        blowPlaying = b > 0.0f;
        SetPlaying(blowParticles, blowPlaying);
        // The third blowing system is switched along with the second and only when the second
        // exists. Its emission rate is never scaled, so it blows at its authored rate.
        if (second)
        {
            SetPlaying(blowParticles2, blowPlaying);
            SetPlaying(blowParticles3, blowPlaying);
        }
    }
}

// ---- the hose ------------------------------------------------------------------------------

void HoseBulge::Ctor()
{
    direction = 1;
    // A negative progress means no fraction is set: StepBulge then keeps localOffset as it is and
    // moves the bulge by its speed alone.
    progress = -1.0f;
}

// Sends a bulge without a curve back from where it is. Index and localOffset stay, so it does not
// jump; with the direction turned, StepBulge heads for the bone on the other side of index.
void HoseBulge::Reverse()
{
    const int32_t s = startIndex;
    startIndex = endIndex;
    endIndex = s;
    direction = -direction;
    speed = 10.0f;
    progress = -1.0f;
}

// Turns a fraction x of the whole run into a bone index and a fraction between two bones. With
// ends 0 and 8 and x 0.3, n is 8, index is 2 and a step is 0.125, so progress is (0.3 - 0.25) /
// 0.125 = 0.4, or 0.6 when direction is -1. The two ends must differ, because n is a divisor.
void HoseBulge::SetProgress(float x)
{
    // Counted from bone 0 whatever the direction; only the fraction turns.
    const int32_t n = std::abs(startIndex - endIndex);
    index = static_cast<int32_t>(static_cast<float>(n) * x);
    const float step = 1.0f / static_cast<float>(n);
    progress = Mathf::Clamp01((x - step * static_cast<float>(index)) / step);
    if (direction < 0)
        progress = 1.0f - progress;
}

// Hands the movement over to a curve. The speed drops to 0 so that MoveTowards in StepBulge adds
// nothing to the place SetProgress works out.
void HoseBulge::SetCurve(VelmoEngine::AnimationCurve* c)
{
    curve = c;
    curveTime = 0.0f;
    speed = 0.0f;
}

void VacuumHoseModule::OnBeginHook()
{
    VacuumModule::OnBeginHook();
    // Asking for the material gives this renderer its own instance, so the vectors written every
    // frame do not reach other users of the shared one.
    hoseMaterial = Required(hoseRenderer)->get_material();
    bulgePropertyIds = NewArray<int32_t>(VacuumShader::kBulgeSlots);
    bulgeValues = NewArray<Vector4>(VacuumShader::kBulgeSlots);
    // The ids are resolved once to keep string lookups out of the frame update. A slot starts with
    // strength 0, which the fade in UpdateHose skips until a bulge has used it.
    for (int32_t i = 0; i < VacuumShader::kBulgeSlots; ++i)
    {
        bulgePropertyIds.Data()[i] = vacuum_modules_local::PropertyId(VacuumShader::kBulgePrefix + std::to_string(i));
        bulgeValues.Data()[i] = Vector4{};
    }
    bulges = NewList<HoseBulge*>();
    // Bulge points and the nozzle tip are written in this bone's space, so the hose module needs a
    // skinned renderer.
    if (auto* skinned = Generic::As<VelmoEngine::SkinnedMeshRenderer>(hoseRenderer))
        rootBone = skinned->get_rootBone();
    flowPropertyId = vacuum_modules_local::PropertyId(VacuumShader::kFlow);
    nozzlePropertyId = vacuum_modules_local::PropertyId(VacuumShader::kNozzle);
}

// Starts a bulge at one end of the hose, bone 0 being the nozzle end, and returns it so the caller
// can turn it or give it a curve. Returns null when every slot is in use. The strength starts at 0
// and StepBulge raises it toward targetLevel, so the bulge swells instead of popping in.
HoseBulge* VacuumHoseModule::AddBulge(bool fromNozzle, float targetLevel, float speed)
{
    if (bulges.Count() >= VacuumShader::kBulgeSlots)
        return nullptr;
    const int32_t last = static_cast<int32_t>(hoseBones.Length()) - 1;
    HoseBulge* b = xentra_new<HoseBulge>();
    b->Ctor();
    b->startIndex = fromNozzle ? 0 : last;
    b->endIndex = fromNozzle ? last : 0;
    b->direction = fromNozzle ? 1 : -1;
    b->speed = speed;
    b->level = 0.0f;
    b->targetLevel = targetLevel;
    b->index = b->startIndex;
    b->localOffset = Vector3{};
    b->progress = -1.0f;
    ListAdd(bulges, b);
    return b;
}

// Moves bulge i by one frame. Its place is kept as an offset in the space of its current bone, so
// it rides along when the hose bends between frames.
void VacuumHoseModule::StepBulge(int32_t i)
{
    const float dt = Time::get_deltaTime();
    const int32_t last = static_cast<int32_t>(hoseBones.Length()) - 1;
    HoseBulge* b = bulges.At(i);
    // The curve gives the fraction of the run for the elapsed time, and SetProgress replaces index
    // before the bones are picked from it.
    if (b->curve)
    {
        b->curveTime += dt;
        b->SetProgress(CurveEvaluate(b->curve, b->curveTime));
    }
    Transform* from = Required(hoseBones.At(b->index));
    // At either end of the hose the clamp makes next the same bone as from, so a bulge that has
    // got there stays arrived while its strength settles.
    Transform* next = Required(hoseBones.At(Mathf::Clamp(b->index + b->direction, 0, last)));
    const Vector3 nextPosition = next->get_position();
    if (b->progress >= 0.0f)
        b->localOffset = from->InverseTransformPoint(Vector3::Lerp(from->get_position(), nextPosition, b->progress));
    const Vector3 moved = Vector3::MoveTowards(from->TransformPoint(b->localOffset), nextPosition, dt * b->speed);
    // A squared distance: within 0.1 units of the next bone counts as reached.
    const bool arrived = Vector3::SqrMagnitude(moved - nextPosition) <= 0.01f;
    Transform* anchor = from;
    if (arrived)
    {
        b->index = Mathf::Clamp(b->index + b->direction, 0, last);
        anchor = next;
    }
    // The anchor must be the bone that index now names, because the next step reads the offset
    // back through that bone.
    b->localOffset = anchor->InverseTransformPoint(moved);
    const Vector3 local = Required(rootBone)->InverseTransformPoint(moved);
    bool done = false;
    if (arrived)
    {
        // Without a curve, a bulge is finished at its end bone once its strength is within 0.01 of
        // the target. With a curve, its end time decides instead, but still only in a frame where
        // the bulge has arrived at a bone.
        if (b->index == b->endIndex)
            done = std::fabs(b->level - b->targetLevel) < 0.01f;
        if (b->curve)
            done = b->curveTime > CurveGetEndTime(b->curve);
    }
    if (done)
        ListRemoveAt(bulges, i);
    // A bulge shrinks at half the pace it swells: with dt 0.02, a target of 0 closes 10 % of the
    // gap and any other target 20 %.
    b->level = Mathf::Lerp(b->level, b->targetLevel, dt * (b->targetLevel == 0.0f ? 5.0f : 10.0f));
    bulgeValues.Data()[i] = Vector4{local.x, local.y, local.z, done ? 0.0f : b->level};
    Required(hoseMaterial)->SetVectorID(bulgePropertyIds.Data()[i], bulgeValues.Data()[i]);
}

void VacuumHoseModule::UpdateHose()
{
    const float dt = Time::get_deltaTime();
    // Backwards, because StepBulge may remove bulge i; the ones that then move down have already
    // been stepped this frame.
    for (int32_t i = bulges.Count() - 1; i >= 0; --i)
        StepBulge(i);
    // Empty slots fade out, written as stored before the fade, until
    // their strength falls to 0.01.
    for (int32_t j = bulges.Count(); j < VacuumShader::kBulgeSlots; ++j)
    {
        Vector4& value = bulgeValues.Data()[j];
        const float w = Mathf::Lerp(value.w, 0.0f, dt * 10.0f);
        if (w > 0.01f)
        {
            Required(hoseMaterial)->SetVectorID(bulgePropertyIds.Data()[j], value);
            value.w = w;
        }
    }
    VacuumToy* v = Required(vacuum);
    const bool on = v->isOn;
    // The air builds up quickly and dies away slowly: with dt 0.02, 20 % of the gap closes per
    // frame when on and 4 % when off.
    flow = Mathf::Lerp(flow, on ? 1.0f : 0.0f, dt * (on ? 10.0f : 2.0f));
    Transform* tip = Required(v->nozzle);
    // The point lies half a unit in front of the nozzle, not on it.
    const Vector3 t = Required(rootBone)->InverseTransformPoint(tip->get_position() + tip->get_forward() * 0.5f);
    hoseMaterial->SetVectorID(nozzlePropertyId, Vector4{t.x, t.y, t.z, 0.0f});
    // The stored scroll only grows; mode 1 flips its sign as it is written, which reverses the
    // flow without touching the sum.
    const float sign = v->mode == 1 ? -1.0f : 1.0f;
    hoseMaterial->SetVectorID(flowPropertyId, Vector4{scroll * sign, flow, Mathf::Lerp(1.0f, 4.0f, flow), 0.0f});
    // Added after the write, so the material gets the sum up to the previous frame. At flow 0.5
    // this adds 25 per second, or 30 while something is held.
    scroll += dt * Mathf::Lerp(0.0f, 50.0f, flow) * (v->IsHolding() ? 1.2f : 1.0f);
}

// ---- the dissolve --------------------------------------------------------------------------

void VacuumDissolveModule::Setup()
{
    pullPropertyId = vacuum_modules_local::PropertyId(VacuumShader::kPull);
    // The end of the reach curve is the length of the dissolve; UpdateHeld switches the creature
    // off once time is past it.
    duration = CurveGetEndTime(reachCurve);
    swapped = NewList<SwappedRenderer*>();
    // Copies, so the dissolve assets themselves never change.
    for (uint32_t i = 0; materialSwaps && i < materialSwaps.Length(); ++i)
    {
        // The copy takes the place of the entry's own replacement, so FindSwap hands out the copy
        // from here on. This has to happen before the first Apply.
        MaterialSwap* s = Required(materialSwaps.Data()[i]);
        Material* copy = xentra_new<Material>();
        copy->CtorWithMaterial(s->replacement);
        s->replacement = copy;
    }
}

// Compares shaders, not materials, so one entry serves all materials that use its shader. The
// first matching entry wins, empty entries are skipped, and null means the material is to be left
// alone.
MaterialSwap* VacuumDissolveModule::FindSwap(Material* material)
{
    VelmoEngine::Shader* shader = Required(material)->get_shader();
    for (uint32_t i = 0; materialSwaps && i < materialSwaps.Length(); ++i)
    {
        MaterialSwap* s = materialSwaps.Data()[i];
        if (s && Object::op_Equality(Required(s->match)->get_shader(), shader))
            return s;
    }
    return nullptr;
}

// Starts a dissolve on go and its children and returns this module. Records are only appended to
// swapped, so Restore must have emptied it after the previous creature. Renderers with no matching
// entry keep their material and get no record.
VacuumDissolveModule* VacuumDissolveModule::Apply(VelmoEngine::GameObject* go)
{
    target = static_cast<Transform*>(Required(go)->get_transform());
    time = 0.0f;
    XentraArrayRef<Renderer*> renderers = Generic::GetComponentsInChildren<Renderer>(go);
    for (uint32_t i = 0; i < renderers.Length(); ++i)
    {
        Renderer* r = renderers.Data()[i];
        MaterialSwap* s = FindSwap(r->get_sharedMaterial());
        if (!s)
            continue;
        // The previous material has to be recorded before the swap below, since afterwards the
        // renderer would report the replacement.
        SwappedRenderer* record = xentra_new<SwappedRenderer>();
        record->renderer = r;
        record->replacement = s->replacement;
        record->previousMaterial = r->get_sharedMaterial();
        ListAdd(swapped, record);
        r->set_sharedMaterial(s->replacement);
        r->set_material(r->get_sharedMaterial());
    }
    return this;
}

// Runs one frame of the dissolve; Apply must have set the target first.
void VacuumDissolveModule::UpdateHeld(Vector3 nozzlePosition, Vector3 nozzleForward)
{
    const Vector3 c = Required(target)->get_position();
    // The aim runs from the creature to a point 2.5 units behind the nozzle, and the reach curve
    // limits how far along it the pull gets. With the nozzle at x 0 facing +x and the creature at
    // x 4, aim is -6.5; a reach of 3 puts the pull point at x 1.
    const Vector3 aim = nozzlePosition - (c + nozzleForward.get_normalized() * 2.5f);
    const Vector3 pull = c + Vector3::ClampMagnitude(aim, CurveEvaluate(reachCurve, time));
    for (int32_t i = 0; i < swapped.Count(); ++i)
    {
        SwappedRenderer* record = swapped.At(i);
        const Vector3 local = Transform::Of(Required(record->renderer))->InverseTransformPoint(pull);
        // Maps a pulse of -1 to 1 onto a strength of 0.5 to 1, so a pulse of 0 gives 0.75. It runs
        // on game time, so the beat does not restart with each catch.
        const float w = Mathf::Lerp(0.5f, 1.0f, CurveEvaluate(pulseCurve, Time::get_time()) * 0.5f + 0.5f);
        Required(record->replacement)->SetVectorID(pullPropertyId, Vector4{local.x, local.y, local.z, w});
    }
    // Advanced after use, so the first frame reads the reach curve at 0.
    time += Time::get_deltaTime();
    if (time > duration)
        target->get_gameObject()->SetActive(false);
}

// Gives each recorded renderer its earlier material and empties the list for the next Apply. It
// does not switch the creature back on if UpdateHeld has switched it off.
void VacuumDissolveModule::Restore()
{
    for (int32_t i = 0; i < swapped.Count(); ++i)
    {
        SwappedRenderer* record = swapped.At(i);
        Required(record->renderer)->set_sharedMaterial(record->previousMaterial);
    }
    ListClear(swapped);
    target = nullptr;
}

// ---- registration ----------------------------------------------------------------------------

void RegisterVacuumModuleClasses(XentraImage* image)
{
    // Marks fields that the code fills at run time, such as looked-up components, property ids and
    // timers, so they are not saved with the authored data.
    const uint16_t state = kXentraFieldPrivate | kXentraFieldNotSerialized;
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    const uint16_t serializable = kXentraTypeAttrPublic | kXentraTypeAttrSerializable;
    XentraClassBuilder<VacuumModule, BehaviourModule>(image, "", "VacuumModule", serializable)
        .Field("vacuum", &VacuumModule::vacuum, state)
        .Method("OnAttachHook", &VacuumModule::OnAttachHook, slot);
    using P = VacuumParticleModule;
    XentraClassBuilder<P, VacuumModule>(image, "", "VacuumParticleModule", serializable)
        .Field("suckParticles", &P::suckParticles)
        .Field("blowParticles", &P::blowParticles)
        .Field("blowParticles2", &P::blowParticles2)
        .Field("blowParticles3", &P::blowParticles3)
        .Field("suckRate", &P::suckRate, state)
        .Field("blowRate", &P::blowRate, state)
        .Field("blowRate2", &P::blowRate2, state)
        .Field("suckPlaying", &P::suckPlaying, state)
        .Field("blowPlaying", &P::blowPlaying, state)
        .Method("OnBeginHook", &P::OnBeginHook, slot)
        .Method("OnUpdate2Hook", &P::OnUpdate2Hook, slot)
        .Method("UpdateParticles", &P::UpdateParticles)
        .Method("SetPlaying", &P::SetPlaying);
    using B = HoseBulge;
    // Not marked serializable, unlike the modules: bulges are made by AddBulge during play and
    // held in a field that is not saved.
    XentraClassBuilder<B, XentraObject>(image, "", "HoseBulge")
        .Field("speed", &B::speed)
        .Field("level", &B::level)
        .Field("targetLevel", &B::targetLevel)
        .Field("index", &B::index)
        .Field("startIndex", &B::startIndex)
        .Field("endIndex", &B::endIndex)
        .Field("direction", &B::direction)
        .Field("localOffset", &B::localOffset)
        .Field("progress", &B::progress)
        .Field("curve", &B::curve)
        .Field("curveTime", &B::curveTime)
        .Constructor(&B::Ctor)
        .Method("IsAtEnd", &B::IsAtEnd)
        .Method("Reverse", &B::Reverse)
        .Method("SetProgress", &B::SetProgress)
        .Method("SetCurve", &B::SetCurve);
    using H = VacuumHoseModule;
    XentraClassBuilder<H, VacuumModule>(image, "", "VacuumHoseModule", serializable)
        .Field("hoseRenderer", &H::hoseRenderer)
        .Field("rootBone", &H::rootBone, state)
        .Field("hoseBones", &H::hoseBones)
        .Field("hoseMaterial", &H::hoseMaterial, state)
        .Field("bulgePropertyIds", &H::bulgePropertyIds, state)
        .Field("bulgeValues", &H::bulgeValues, state)
        .Field("bulges", &H::bulges, state)
        .Field("flow", &H::flow, state)
        .Field("scroll", &H::scroll, state)
        .Field("nozzlePropertyId", &H::nozzlePropertyId, state)
        .Field("flowPropertyId", &H::flowPropertyId, state)
        .Method("OnBeginHook", &H::OnBeginHook, slot)
        .Method("OnUpdate3Hook", &H::OnUpdate3Hook, slot)
        .Method("UpdateHose", &H::UpdateHose)
        .Method("AddBulge", &H::AddBulge)
        .Method("BulgeCount", &H::BulgeCount);
    XentraClassBuilder<MaterialSwap, XentraObject>(image, "", "MaterialSwap", serializable)
        .Field("match", &MaterialSwap::match)
        .Field("replacement", &MaterialSwap::replacement);
    XentraClassBuilder<SwappedRenderer, XentraObject>(image, "", "SwappedRenderer")
        .Field("renderer", &SwappedRenderer::renderer)
        .Field("previousMaterial", &SwappedRenderer::previousMaterial)
        .Field("replacement", &SwappedRenderer::replacement);
    using D = VacuumDissolveModule;
    // Built on BehaviourModule, not VacuumModule, so it has no vacuum to ask; UpdateHeld is given
    // the nozzle's position and direction instead.
    XentraClassBuilder<D, BehaviourModule>(image, "", "VacuumDissolveModule", serializable)
        .Implements(XentraClassBinding<IVacuumHeldHandler>::klass)
        .Field("materialSwaps", &D::materialSwaps)
        .Field("reachCurve", &D::reachCurve)
        .Field("pulseCurve", &D::pulseCurve)
        .Field("swapped", &D::swapped, state)
        .Field("target", &D::target, state)
        .Field("time", &D::time, state)
        .Field("pullPropertyId", &D::pullPropertyId, state)
        .Field("duration", &D::duration, state)
        .Method("OnBeginHook", &D::OnBeginHook, slot)
        .Method("Setup", &D::Setup)
        .Method("Apply", &D::Apply)
        .Method("UpdateHeld", &D::UpdateHeld, slot)
        .Method("Restore", &D::Restore)
        .Method("FindSwap", &D::FindSwap);
}
} // namespace Game
