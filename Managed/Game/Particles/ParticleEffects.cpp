/*
 * Drives particle systems by hand and keeps pools of ready-made effects. A wrapper records a
 * system's authored values when it is constructed and builds wrappers for the systems below; later
 * calls write scaled values to the system before emitting, then pass the same arguments down. Its
 * EmissionControl answers how many particles a burst has and whether a stream step is due.
 * Wrapping therefore has to happen before anything changes the authored values. Separately, the
 * registry's Setup makes the copies of its effect sets and files them by name, and GetEffectSet
 * relies on those lists being there.
 */
#include "Managed/Game/Particles/ParticleEffects.h"

#include <cctype>
#include <cmath>
#include <string>

#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/VelmoEngine/Application.h"
#include "Managed/VelmoEngine/Curves.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
using VelmoEngine::GameObject;
using VelmoEngine::Object;
using VelmoEngine::ParticleSystem;
using VelmoEngine::Transform;
using MinMaxCurve = VelmoEngine::ParticleSystem::MinMaxCurve;

namespace
{
// The m_Mode values that CurveScaler tells apart when it records and scales a curve.
constexpr int32_t kModeConstant = 0, kModeCurve = 1, kModeTwoCurves = 2, kModeTwoConstants = 3;

// Raises when the allocation fails, so callers use the result without a null check. Construction
// beyond the field defaults is left to the caller, as ParticleEffectWrapper::New does with Ctor.
template<class T>
T* NewPlain()
{
    T* t = xentra_new<T>();
    if (!t)
        xentra_raise_out_of_memory();
    return t;
}

// Folds case byte by byte, for use as a lookup key. The cast to unsigned char matters: tolower is
// undefined for negative values other than EOF, which bytes of 0x80 and above could become where
// char is signed.
std::string Lower(XentraString* s)
{
    std::string text = xentra_string_to_utf8(s).c_str();
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// p mod 1 with the dividend's sign, as the runtime's float remainder.
float Frac(float p) { return std::fmod(p, 1.0f); }
} // namespace

// ---- scalers and emission controls -----------------------------------------------------

CurveScaler* CurveScaler::New(MinMaxCurve authored)
{
    CurveScaler* s = NewPlain<CurveScaler>();
    s->curve = authored;
    // Only the constant modes need a recorded base. A single constant goes into baseMin and leaves
    // baseMax at 0; the curve modes record nothing, because Scale only sets their multiplier.
    if (authored.m_Mode == kModeTwoConstants)
    {
        s->baseMin = authored.m_ConstantMin;
        s->baseMax = authored.m_ConstantMax;
    }
    else if (authored.m_Mode == kModeConstant)
        s->baseMin = authored.get_constant();
    return s;
}

// Works from the recorded base and not from the last result, so factors do not pile up: a constant
// of 5 scaled by 0.5 gives 2.5, and a following factor of 2 gives 10, not 5. The caller has to
// write the returned curve back to its module, as ApplySizes does.
MinMaxCurve CurveScaler::Scale(float factor)
{
    switch (curve.m_Mode)
    {
    case kModeConstant:
        curve.set_constant(baseMin * factor);
        break;
    // The factor is set as the multiplier itself, so here too a call replaces the effect of the
    // one before.
    case kModeCurve:
    case kModeTwoCurves:
        curve.set_curveMultiplier(factor);
        break;
    case kModeTwoConstants:
        curve.set_constantMin(baseMin * factor);
        curve.set_constantMax(baseMax * factor);
        break;
    default:
        break;
    }
    return curve;
}

// With no rate over time and a first burst of 3 to 6 particles, the mean 4.5 is floored to 4. With
// neither a rate nor a burst the result is 0, and a control with that base never finds a stream
// step due.
float EmissionControl::BaseRateOf(float rateOverTime, int32_t burstCount, int32_t firstMin, int32_t firstMax)
{
    if (rateOverTime == 0.0f && burstCount > 0)
        return static_cast<float>(VelmoEngine::Mathf::FloorToInt(static_cast<float>(firstMin + firstMax) * 0.5f));
    return rateOverTime;
}

// Picks one of four controls: by distance if the system has a rate over distance, else by time,
// and in each case with or without a curve. With a curve the base rate stays 1 and is not read,
// since the curve classes override Count.
EmissionControl* EmissionControl::Create(ParticleSystem* system, VelmoEngine::AnimationCurve* curve)
{
    ParticleSystem::EmissionModule emission = Required(system)->get_emission();
    float rate = 1.0f;
    if (!curve)
    {
        const int32_t bursts = emission.get_burstCount();
        int32_t first[2] = {0, 0};
        // The bursts are read only when BaseRateOf will need them. The array has room for all of
        // them although only the first is used.
        if (emission.get_rateOverTime().get_constantMax() == 0.0f && bursts > 0)
        {
            XentraArrayRef<ParticleSystem::Burst> read = NewArray<ParticleSystem::Burst>(bursts);
            emission.GetBursts(read);
            first[0] = read.At(0).get_minCount();
            first[1] = read.At(0).get_maxCount();
        }
        rate = BaseRateOf(emission.get_rateOverTime().get_constantMax(), bursts, first[0], first[1]);
    }
    EmissionControl* control = nullptr;
    if (emission.get_rateOverDistanceMultiplier() != 0.0f)
        control = curve ? static_cast<EmissionControl*>(NewPlain<DistanceCurveEmissionControl>()) : NewPlain<DistanceEmissionControl>();
    else
        control = curve ? static_cast<EmissionControl*>(NewPlain<TimeCurveEmissionControl>()) : NewPlain<TimeEmissionControl>();
    control->system = system;
    control->baseRate = rate;
    control->curve = curve;
    return control;
}

// Count acts as particles per unit travelled. With a base rate of 4 and x of 0.5 the count is 2,
// so a particle is due once more than 0.5 units have been covered; two steps of 0.3 reach 0.6 and
// emit. The sum then restarts at 0, so the extra 0.1 is not carried over, and one call reports at
// most one particle however far the system moved.
bool DistanceEmissionControl::ShouldEmit(float x)
{
    const VelmoEngine::Vector3 now = Transform::Of(Required(system))->get_position();
    // Added before the test, because the curve version of Count reads this sum.
    distanceSinceEmit += VelmoEngine::Vector3::Distance(lastPosition, now);
    lastPosition = now;
    // A count of 0 never emits: the threshold is infinite.
    if (distanceSinceEmit > 1.0f / Count(x))
    {
        distanceSinceEmit = 0.0f;
        return true;
    }
    return false;
}

// Reads the curve at the fractional part of the distance since the last emit, so the curve repeats
// every unit: 2.25 units reads it at 0.25.
float DistanceCurveEmissionControl::Count(float x) { return VelmoEngine::CurveMembers::Evaluate(Required(curve), Frac(distanceSinceEmit)) * x; }

// Count acts as particles per second: a count of 10 makes a particle due when more than 0.1 s has
// passed. One call reports one particle at most, so the caller's step rate caps the real rate. A
// count of 0 gives an infinite wait.
bool TimeEmissionControl::ShouldEmit(float x)
{
    const float now = VelmoEngine::Time::get_time();
    if (now - lastEmitTime > 1.0f / Count(x))
    {
        // Set to the current time and not to the moment the particle fell due, so a late step does
        // not lead to a catch-up.
        lastEmitTime = now;
        return true;
    }
    return false;
}

// The curve repeats every second of game time, whenever the last particle came: at 12.25 s it is
// read at 0.25. The phase is shared by all controls of this class.
float TimeCurveEmissionControl::Count(float x)
{
    return VelmoEngine::CurveMembers::Evaluate(Required(curve), Frac(VelmoEngine::Time::get_time())) * x;
}

// ---- the wrapper ------------------------------------------------------------------------

ParticleEffectWrapper* ParticleEffectWrapper::New(ParticleSystem* wrapped, VelmoEngine::AnimationCurve* emissionCurve, bool subEmitter)
{
    ParticleEffectWrapper* w = NewPlain<ParticleEffectWrapper>();
    w->Ctor(wrapped, emissionCurve, subEmitter);
    return w;
}

// Records the authored state, then wraps the systems below by calling New, which comes back here
// for each of them. The whole tree is built before any scaling is written, so several wrappers of
// one system all record the same authored values.
void ParticleEffectWrapper::Ctor(ParticleSystem* wrapped, VelmoEngine::AnimationCurve* emissionCurve, bool subEmitter)
{
    system = Required(wrapped);
    transform = Transform::Of(wrapped);
    gameObject = wrapped->get_gameObject();
    initialRotation = transform->get_rotation();
    ParticleSystem::MainModule main = wrapped->get_main();
    startSizeXScaler = CurveScaler::New(main.get_startSizeX());
    startSpeedScaler = CurveScaler::New(main.get_startSpeed());
    ParticleSystem::ShapeModule shape = wrapped->get_shape();
    // With the shape disabled baseRadius stays 0, and ApplySizes then writes a radius of 0.
    if (shape.get_enabled())
        baseRadius = shape.get_radius();
    emissionControl = EmissionControl::Create(wrapped, emissionCurve);
    isSubEmitter = subEmitter;
    // Every system below is wrapped again by each wrapper above it, so a
    // grandchild is reached once through each of them.
    XentraArrayRef<ParticleSystem*> below = VelmoEngine::Generic::GetComponentsInChildren<ParticleSystem>(gameObject);
    // The search also returns the wrapped system itself, so fewer than two results means there is
    // nothing below. An empty array, not null, lets the group methods loop without a check.
    if (below.Length() < 2)
    {
        children = NewArray<ParticleEffectWrapper*>(0);
        return;
    }
    children = NewArray<ParticleEffectWrapper*>(static_cast<int32_t>(below.Length()) - 1);
    int32_t k = 0;
    for (uint32_t i = 0; i < below.Length(); ++i)
    {
        ParticleSystem* other = below.At(static_cast<int32_t>(i));
        // Skips the wrapped system. The bound on k keeps writes inside the array, which has one
        // slot fewer than the search had results.
        if (other == wrapped || k >= static_cast<int32_t>(children.Length()))
            continue;
        // Children get no emission curve: their controls use the rate or burst authored on their
        // own system.
        children.At(k++) = New(other, nullptr, IsSubEmitterOf(wrapped, other));
    }
}

// Looks only in the owner's own list of sub-emitters. The answer is stored as isSubEmitter, which
// keeps Burst and StreamStep from emitting on that system directly.
bool ParticleEffectWrapper::IsSubEmitterOf(ParticleSystem* owner, ParticleSystem* candidate)
{
    ParticleSystem::SubEmittersModule subs = Required(owner)->get_subEmitters();
    const int32_t n = subs.get_subEmittersCount();
    for (int32_t i = 0; i < n; ++i)
        if (Object::op_Equality(subs.GetSubEmitterSystem(i), candidate))
            return true;
    return false;
}

// Has to run before Emit for the new particles to start with these values. Factors of 1 put the
// authored constants and radius back.
void ParticleEffectWrapper::ApplySizes(float speedFactor, float sizeXFactor, float radiusFactor)
{
    ParticleSystem::MainModule main = system->get_main();
    main.set_startSpeed(startSpeedScaler->Scale(speedFactor));
    main.set_startSizeX(startSizeXScaler->Scale(sizeXFactor));
    system->get_shape().set_radius(baseRadius * radiusFactor);
}

// The count is the control's base rate or curve value times x, rounded: a base rate of 4 with x of
// 0.6 gives 2.4, so 2 particles. Neither the distance nor the time kept for stream steps is
// touched by a burst.
void ParticleEffectWrapper::Burst(float x, float speedFactor, float sizeXFactor, float radiusFactor)
{
    ApplySizes(speedFactor, sizeXFactor, radiusFactor);
    // A sub-emitter still has its sizes set above, so the particles its owner triggers take the
    // factors too.
    if (!isSubEmitter)
        system->Emit(VelmoEngine::Mathf::RoundToInt(emissionControl->Count(x)));
    for (uint32_t i = 0; i < children.Length(); ++i)
        children.At(static_cast<int32_t>(i))->Burst(x, speedFactor, sizeXFactor, radiusFactor);
}

// Each wrapper in the group asks its own control, so a child may emit in a step in which its
// parent does not. Sizes are written only when a particle is due.
void ParticleEffectWrapper::StreamStep(float x, float speedFactor, float sizeXFactor, float radiusFactor)
{
    if (emissionControl->ShouldEmit(x))
    {
        ApplySizes(speedFactor, sizeXFactor, radiusFactor);
        if (!isSubEmitter)
            system->Emit(1);
    }
    for (uint32_t i = 0; i < children.Length(); ++i)
        children.At(static_cast<int32_t>(i))->StreamStep(x, speedFactor, sizeXFactor, radiusFactor);
}

// Moves only this transform and streams with neutral factors, that is, at the authored rate and
// size.
void ParticleEffectWrapper::StreamStepAt(VelmoEngine::Vector3 position, VelmoEngine::Quaternion rotation)
{
    transform->set_position(position);
    transform->set_rotation(rotation);
    StreamStep(1.0f, 1.0f, 1.0f, 1.0f);
}

// Does not walk the children as the other group calls do: switching this object off and on takes
// the objects below it along.
void ParticleEffectWrapper::Restart()
{
    gameObject->SetActive(false);
    gameObject->SetActive(true);
}

// Turning this transform carries the ones below with it, so each child is then set back to the
// world rotation it had when it was wrapped. Only the top system ends up turned.
void ParticleEffectWrapper::SetRotation(VelmoEngine::Quaternion rotation)
{
    transform->set_rotation(rotation);
    for (uint32_t i = 0; i < children.Length(); ++i)
    {
        ParticleEffectWrapper* child = children.At(static_cast<int32_t>(i));
        child->transform->set_rotation(child->initialRotation);
    }
}

void ParticleEffectWrapper::Tint(float r, float g, float b, float a, float amount)
{
    ParticleSystem::MainModule main = system->get_main();
    const VelmoEngine::Color now = main.get_startColor().get_color();
    // Writes back one plain colour, so a start colour authored as a gradient or a range is
    // replaced.
    main.set_startColor(ParticleSystem::MinMaxGradient::op_ImplicitColor(VelmoEngine::Color::Lerp(now, VelmoEngine::Color{r, g, b, a}, amount)));
    for (uint32_t i = 0; i < children.Length(); ++i)
        children.At(static_cast<int32_t>(i))->Tint(r, g, b, a, amount);
}

// True as long as one system of the group plays, even if the top one has finished.
bool ParticleEffectWrapper::IsPlaying()
{
    if (system->get_isPlaying())
        return true;
    for (uint32_t i = 0; i < children.Length(); ++i)
        if (children.At(static_cast<int32_t>(i))->IsPlaying())
            return true;
    return false;
}

// ---- effect sets ------------------------------------------------------------------------

void ParticleEffectSet::Ctor()
{
    // Two sets left with this default name cannot both be filed: Setup raises on the second.
    name = xentra_string_new("Effect");
    copyCount = 5;
}

// Makes the pool that PlayAt cycles through. A copyCount of zero or less gives an empty array,
// which PlayAt and GetSharedMaterial both accept.
void ParticleEffectSet::CreateCopies(Transform* parent)
{
    copies = NewArray<ParticleEffectInstance*>(copyCount > 0 ? copyCount : 0);
    const VelmoEngine::Quaternion rotation = Transform::Of(Required(prefab))->get_rotation();
    for (int32_t i = 0; i < copyCount; ++i)
    {
        GameObject* made = static_cast<GameObject*>(Object::Instantiate(prefab->get_gameObject(), parent, false));
        Transform* t = Transform::Of(Required(made)->get_transform());
        // The copy was placed relative to the parent; this gives it the prefab's world rotation,
        // however the parent is turned.
        t->set_rotation(rotation);
        ParticleEffectInstance* copy = NewPlain<ParticleEffectInstance>();
        copy->system = VelmoEngine::Generic::GetComponent<ParticleSystem>(made);
        copy->transform = t;
        copy->gameObject = made;
        // Checked only in GetSharedMaterial, so a prefab without a renderer can still be played.
        copy->renderer = VelmoEngine::Generic::GetComponent<VelmoEngine::Renderer>(made);
        copies.At(i) = copy;
    }
}

// Plays the next copy in turn, so an effect still running elsewhere is left alone until its turn
// comes round. With five copies the calls use 0, 1, 2, 3, 4 and then 0 again, and the sixth call
// moves the first copy even if it is still playing.
void ParticleEffectSet::PlayAt(VelmoEngine::Vector3 position)
{
    if (!copies || copies.Length() == 0)
        return;
    ParticleEffectInstance* copy = copies.At(nextCopy);
    copy->transform->set_position(position);
    Required(copy->system)->PlayAll();
    nextCopy = (nextCopy + 1) % static_cast<int32_t>(copies.Length());
}

// Takes the first copy's material, gives it to the others and keeps it, so a change to the
// returned material shows on the whole pool. Later calls return the kept one; if that no longer
// exists, the sharing is done afresh.
VelmoEngine::Material* ParticleEffectSet::GetSharedMaterial()
{
    if (Object::op_Implicit(sharedMaterial))
        return sharedMaterial;
    if (!copies || copies.Length() == 0)
        return nullptr;
    sharedMaterial = Required(copies.At(0)->renderer)->get_material();
    for (uint32_t i = 1; i < copies.Length(); ++i)
        Required(copies.At(static_cast<int32_t>(i))->renderer)->set_material(sharedMaterial);
    return sharedMaterial;
}

// Fills two parallel lists: the name at index k belongs to the set at index k, so an entry must be
// added to both or to neither. Meant to run once, as each run instantiates the copies again.
void ParticleEffectRegistry::Setup()
{
    // Outside play no copies are made and the lists stay null, in which case GetEffectSet raises.
    if (!VelmoEngine::Application::get_isPlaying())
        return;
    filedNames = NewList<XentraString*>();
    filedSets = NewList<ParticleEffectSet*>();
    for (uint32_t i = 0; i < effectSets.Length(); ++i)
    {
        ParticleEffectSet* set = Required(effectSets.At(static_cast<int32_t>(i)));
        Required(set->name);
        Required(set->prefab);
        set->CreateCopies(Transform::Of(this));
        const std::string key = Lower(set->name);
        // Names that differ only in case clash: "Spark" and "SPARK" are both filed as "spark", and
        // the second raises.
        for (int32_t k = 0; k < filedNames.Count(); ++k)
            if (xentra_string_equal_utf8(filedNames.At(k), key.c_str()))
                RaiseArgument(("An item with the same key has already been added. Key: " + key).c_str());
        ListAdd(filedNames, xentra_string_new(key.c_str()));
        ListAdd(filedSets, set);
    }
}

// Ignores case through the same folding that Setup uses. An unknown name gives null, which the
// caller has to handle, while a null name or a call before Setup raises.
ParticleEffectSet* ParticleEffectRegistry::GetEffectSet(XentraString* setName)
{
    if (!filedNames || !setName)
        RaiseNullReference();
    const std::string key = Lower(setName);
    for (int32_t k = 0; k < filedNames.Count(); ++k)
        if (xentra_string_equal_utf8(filedNames.At(k), key.c_str()))
            return filedSets.At(k);
    return nullptr;
}

void RegisterParticleEffectClasses(XentraImage* image)
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    // For state built at start-up, which must not be saved with the authored settings.
    const uint16_t runtime = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<CurveScaler, XentraObject>(image, "", "CurveScaler")
        .Field("curve", &CurveScaler::curve)
        .Field("baseMin", &CurveScaler::baseMin)
        .Field("baseMax", &CurveScaler::baseMax)
        .Method("Scale", &CurveScaler::Scale);
    XentraClassBuilder<EmissionControl, XentraObject>(image, "", "EmissionControl")
        .Field("system", &EmissionControl::system)
        .Field("baseRate", &EmissionControl::baseRate)
        .Field("curve", &EmissionControl::curve)
        .Method("ShouldEmit", &EmissionControl::ShouldEmit, slot)
        .Method("Count", &EmissionControl::Count, slot)
        .Method("Create", &EmissionControl::Create, kXentraMethodPublic | kXentraMethodStatic);
    XentraClassBuilder<DistanceEmissionControl, EmissionControl>(image, "", "DistanceEmissionControl")
        .Field("distanceSinceEmit", &DistanceEmissionControl::distanceSinceEmit)
        .Field("lastPosition", &DistanceEmissionControl::lastPosition)
        .Method("ShouldEmit", &DistanceEmissionControl::ShouldEmit, slot);
    // Registers Count alone; the distance test is inherited and reaches this Count through the
    // virtual call.
    XentraClassBuilder<DistanceCurveEmissionControl, DistanceEmissionControl>(image, "", "DistanceCurveEmissionControl")
        .Method("Count", &DistanceCurveEmissionControl::Count, slot);
    XentraClassBuilder<TimeEmissionControl, EmissionControl>(image, "", "TimeEmissionControl")
        .Field("lastEmitTime", &TimeEmissionControl::lastEmitTime)
        .Method("ShouldEmit", &TimeEmissionControl::ShouldEmit, slot);
    XentraClassBuilder<TimeCurveEmissionControl, TimeEmissionControl>(image, "", "TimeCurveEmissionControl")
        .Method("Count", &TimeCurveEmissionControl::Count, slot);
    XentraClassBuilder<ParticleEffectWrapper, XentraObject>(image, "", "ParticleEffectWrapper")
        .Field("system", &ParticleEffectWrapper::system)
        .Field("transform", &ParticleEffectWrapper::transform)
        .Field("gameObject", &ParticleEffectWrapper::gameObject)
        .Field("emissionControl", &ParticleEffectWrapper::emissionControl)
        .Field("startSizeXScaler", &ParticleEffectWrapper::startSizeXScaler)
        .Field("startSpeedScaler", &ParticleEffectWrapper::startSpeedScaler)
        .Field("baseRadius", &ParticleEffectWrapper::baseRadius)
        .Field("initialRotation", &ParticleEffectWrapper::initialRotation)
        .Field("isSubEmitter", &ParticleEffectWrapper::isSubEmitter)
        .Field("children", &ParticleEffectWrapper::children)
        .Method(".ctor", &ParticleEffectWrapper::Ctor, kXentraMethodPublic | kXentraMethodSpecialName)
        .Method("IsSubEmitterOf", &ParticleEffectWrapper::IsSubEmitterOf, kXentraMethodPublic | kXentraMethodStatic)
        .Method("Burst", &ParticleEffectWrapper::Burst)
        .Method("StreamStep", &ParticleEffectWrapper::StreamStep)
        .Method("StreamStepAt", &ParticleEffectWrapper::StreamStepAt)
        .Method("Restart", &ParticleEffectWrapper::Restart)
        .Method("SetRotation", &ParticleEffectWrapper::SetRotation)
        .Method("Tint", &ParticleEffectWrapper::Tint)
        .Method("IsPlaying", &ParticleEffectWrapper::IsPlaying)
        .Method("ApplySizes", &ParticleEffectWrapper::ApplySizes);
    XentraClassBuilder<ParticleEffectInstance, XentraObject>(image, "", "ParticleEffectInstance")
        .Field("system", &ParticleEffectInstance::system)
        .Field("transform", &ParticleEffectInstance::transform)
        .Field("gameObject", &ParticleEffectInstance::gameObject)
        .Field("renderer", &ParticleEffectInstance::renderer);
    XentraClassBuilder<ParticleEffectSet, XentraObject>(image, "", "ParticleEffectSet", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Field("name", &ParticleEffectSet::name)
        .Field("prefab", &ParticleEffectSet::prefab)
        .Field("copyCount", &ParticleEffectSet::copyCount)
        .Field("copies", &ParticleEffectSet::copies, runtime)
        .Field("nextCopy", &ParticleEffectSet::nextCopy, runtime)
        .Field("sharedMaterial", &ParticleEffectSet::sharedMaterial, runtime)
        .Constructor(&ParticleEffectSet::Ctor)
        .Method("CreateCopies", &ParticleEffectSet::CreateCopies)
        .Method("PlayAt", &ParticleEffectSet::PlayAt)
        .Method("GetSharedMaterial", &ParticleEffectSet::GetSharedMaterial);
    XentraClassBuilder<ParticleEffectRegistry, ModularBehaviour>(image, "", "ParticleEffectRegistry")
        .Field("effectSets", &ParticleEffectRegistry::effectSets)
        .Field("filedNames", &ParticleEffectRegistry::filedNames, runtime)
        .Field("filedSets", &ParticleEffectRegistry::filedSets, runtime)
        .Method("OnInitHook", &ParticleEffectRegistry::OnInitHook, slot)
        .Method("Setup", &ParticleEffectRegistry::Setup)
        .Method("GetEffectSet", &ParticleEffectRegistry::GetEffectSet);
}
} // namespace Game
