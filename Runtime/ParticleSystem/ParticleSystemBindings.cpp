/*
 * Connects the script API of the particle system to the native component through one table that
 * pairs call names with functions. A call on a system first turns the managed reference into the
 * native object and syncs its pending jobs, then reads or writes module data. Simple getters
 * answer zero or false when no system is found, while calls on the component itself raise. Curves
 * and gradients pass through shared store and load helpers, after which a setter clamps the value
 * and usually marks the procedural state invalid. The registration and lookup functions at the end
 * all read the same table.
 */
#include "Runtime/ParticleSystem/ParticleSystemBindings.h"

#include <algorithm>
#include <cstring>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Mono/Bindings/BindingConventions.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClassRegistries.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/Transform/Transform.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace
{
// System.Collections.Generic.List`1 as the runtime lays it out.
struct ManagedList
{
    // Two pointers of object header, 16 bytes on a 64-bit target, which is what puts items at
    // offset 16.
    void* header[2];
    ScriptingArrayPtr items;
    int32_t size;
    int32_t version;
};
// The struct is laid over managed memory with a cast, so a shifted field would read or write the
// wrong bytes without any error at run time. This check turns that into a build failure.
static_assert(offsetof(ManagedList, items) == 16 && offsetof(ManagedList, size) == 24 && offsetof(ManagedList, version) == 28,
              "lists keep items at 16, size at 24, version at 28");

// ---- receivers

ParticleSystem* SystemOrNull(ScriptingObjectPtr reference)
{
    // The cast gives null for an object of another type as well, so callers must test the result.
    // They answer 0 or false in that case instead of raising.
    ParticleSystem* system = dynamic_pptr_cast<ParticleSystem>(static_cast<Object*>(ManagedWrapperGetNativePtr(reference)));
    if (system != nullptr)
        system->SyncJobs(true);
    return system;
}

// Setters and the curve and gradient getters of the module values.
ParticleSystem& ModuleSystem(ScriptingObjectPtr reference)
{
    // Takes the module value a script holds, not the component's wrapper, hence the separate
    // lookup. The sync must come before the reference is handed out, because a worker may still be
    // using the modules that the caller is about to change.
    ParticleSystem* system = GetParticleSystemOfModuleValue(reference);
    system->SyncJobs(true);
    return *system;
}

// Setters call this after their write, so that state worked out from the old module values is not
// kept for a procedural system.
void Invalidate(ParticleSystem& system) { system.GetState().proceduralInvalid = true; }

// The engine object behind a wrapper; an unassigned one raises.
template<class T>
T* NativeOrRaise(ScriptingObjectPtr wrapper)
{
    // A wrapper without a native object and one of the wrong type both end in the raise below, so
    // callers dereference the result without a test of their own.
    T* native = dynamic_pptr_cast<T>(static_cast<Object*>(ManagedWrapperGetNativePtr(wrapper)));
    if (native == nullptr)
        ThrowNullReferenceForUnassigned();
    return native;
}

// For calls on the component itself. Unlike SystemOrNull it raises on an unassigned reference, so
// there is no default answer to choose.
ParticleSystem& SelfSystem(ScriptingObjectPtr self)
{
    ParticleSystem* system = NativeOrRaise<ParticleSystem>(self);
    system->SyncJobs(true);
    return *system;
}

// ---- value exchange

// A curve mode without keys gets the single key (0, 1).
void EnsureCurveKeys(AnimationCurve& curve)
{
    // Keys set by the script are left alone; only an empty curve is filled.
    if (curve.GetKeyCount() != 0)
        return;
    // The single key is passed as a range of one element, from its address to one past it. A curve
    // with one key has the same value at all times, so the empty curve now reads as a constant 1.
    const AnimationCurve::Keyframe key(0.0f, 1.0f);
    curve.Assign(&key, &key + 1);
    curve.InvalidateCache();
}

// Shared by the curve setters. It applies no range limits, so a setter that needs them must clamp
// after this call.
void StoreCurve(const MonoMinMaxCurve* script, MinMaxCurve& native)
{
    if (script == nullptr)
        RaiseArgumentNullException("value");
    SetMinMaxCurveFromScript(*script, native);
    // Only these two modes read curves. Both use the max curve and only the random mode uses the
    // min curve, so a constant never gets curves allocated for it here.
    if (native.minMaxState == kCurveScaledCurve || native.minMaxState == kCurveRandomBetweenCurves)
    {
        EnsureCurveKeys(native.EnsureMaxCurve());
        if (native.minMaxState == kCurveRandomBetweenCurves)
            EnsureCurveKeys(native.EnsureMinCurve());
        // Has to follow the key fill: the optimized form is derived from the curves and would
        // otherwise describe the empty ones.
        native.UpdateOptimized();
    }
}

// Returns a reference, either to the wrapper's own gradient or to one shared default when the
// wrapper has no native object. Callers copy from it at once and must not keep it.
const Gradient& GradientOf(ScriptingObjectPtr managed)
{
    static const Gradient kDefault;
    const Gradient* g = static_cast<const Gradient*>(ManagedWrapperGetNativePtr(managed));
    return g != nullptr ? *g : kDefault;
}

// Wraps a copy, so a script that edits the gradient it read does not change the module until it
// assigns the value back. A null source gives a default gradient. The result is null when the
// script classes are not available.
ScriptingObjectPtr NewScriptGradient(const Gradient* source)
{
    CoreModuleScriptingClasses* classes = GetCoreModuleScriptingClasses();
    if (classes == nullptr || classes->gradient == nullptr)
        return nullptr;
    ScriptingObjectPtr object = ScriptingObjectNew(classes->gradient);
    if (object == nullptr)
        return nullptr;
    // Allocated only after the managed object exists, so the early returns above leave no native
    // copy behind.
    Gradient* copy = VELMO_NEW(Gradient, kMemDefault);
    if (source != nullptr)
        *copy = *source;
    ManagedWrapperSetNativePtr(object, copy);
    return object;
}

ColorRGBAf ColorOf(const float c[4]) { return ColorRGBAf(c[0], c[1], c[2], c[3]); }
void PutColor(float out[4], const ColorRGBAf& c)
{
    out[0] = c.r, out[1] = c.g, out[2] = c.b, out[3] = c.a;
}

// Writes the fields that the chosen mode uses and leaves the others at their old values. The
// gradients are copied, so the module shares nothing with the script's objects.
void StoreGradient(const MonoMinMaxGradient* script, MinMaxGradient& native)
{
    if (script == nullptr)
        RaiseArgumentNullException("value");
    // A mode outside the enum's range falls back to a fixed colour. A mode of -1, for example,
    // ends in the default case and stores colorMax.
    const int mode = script->mode >= kColorFixed && script->mode <= kColorRandomGradientSample ? script->mode : kColorFixed;
    native.SetMode(mode);
    switch (mode)
    {
    case kColorGradient:
    case kColorRandomGradientSample: native.EnsureMaxGradient() = GradientOf(script->gradientMax); break;
    case kColorRandomBetweenColors:
        native.minColor = ColorOf(script->colorMin);
        native.maxColor = ColorOf(script->colorMax);
        break;
    case kColorRandomBetweenGradients:
        native.EnsureMinGradient() = GradientOf(script->gradientMin);
        native.EnsureMaxGradient() = GradientOf(script->gradientMax);
        break;
    // A fixed colour lives in the max slot, for storing here as well as for loading in
    // LoadGradient.
    default: native.maxColor = ColorOf(script->colorMax); break;
    }
}

// The reverse of StoreGradient. Fields the mode does not use keep whatever the caller's struct
// held, so a script must look at the mode first. Gradient modes create new managed objects on
// every read.
void LoadGradient(MonoMinMaxGradient* out, const MinMaxGradient& native)
{
    if (out == nullptr)
        RaiseArgumentNullException("value");
    out->mode = native.GetMode();
    switch (native.GetMode())
    {
    case kColorRandomBetweenColors:
        PutColor(out->colorMin, native.minColor);
        PutColor(out->colorMax, native.maxColor);
        break;
    case kColorGradient:
    case kColorRandomGradientSample: out->gradientMax = NewScriptGradient(native.GetMaxGradient()); break;
    case kColorRandomBetweenGradients:
        out->gradientMin = NewScriptGradient(native.GetMinGradient());
        out->gradientMax = NewScriptGradient(native.GetMaxGradient());
        break;
    default: PutColor(out->colorMax, native.maxColor); break;
    }
}

void LoadCurve(MonoMinMaxCurve* out, const MinMaxCurve& native)
{
    if (out == nullptr)
        RaiseArgumentNullException("value");
    GetMinMaxCurveForScript(*out, native);
}

// A list's items grown to `count` elements of the class (a new array when
// the old is shorter), its size set and its version moved on.
void PrepareList(ScriptingObjectPtr listObject, int32_t count, ScriptingClassPtr elementClass, int elementSize)
{
    // Checked before the cast below, which would otherwise treat null as a list.
    if (listObject == nullptr)
        RaiseArgumentNullException("list");
    ManagedList& list = *reinterpret_cast<ManagedList*>(listObject);
    // With room for 8 and a count of 5 the array is kept and the size becomes 5; a count of 12
    // creates an array of exactly 12. Old elements are not carried over, because the callers fill
    // the list from the start. A count of 0 never allocates.
    if (ScriptingArrayLengthSafe(list.items) < uint32_t(count))
        list.items = CreateScriptingArray(elementClass, elementSize, count);
    list.size = count;
    // Managed lists compare this number during enumeration, so a loop running over the list
    // notices that its contents were replaced.
    ++list.version;
}

ParticleSystemModuleScriptingClasses* ParticleClasses() { return GetParticleSystemModuleScriptingClasses(); }

// ---- main module

void SetStartLifetime(ScriptingObjectPtr s, const MonoMinMaxCurve* c)
{
    // Differs from the templated setters below in its lower limit, which is a small positive
    // number and not zero. A script that sets 0 reads back 0.0001.
    ParticleSystem& system = ModuleSystem(s);
    MinMaxCurve& curve = system.GetModules().initial.startLifetime;
    StoreCurve(c, curve);
    // Written so that not-a-number takes the low end too.
    curve.scalar = curve.scalar >= 0.0001f ? curve.scalar : 0.0001f;
    // The low end of a random range gets the same limit, otherwise a range of 0 to 5 could still
    // yield 0.
    curve.minScalar = curve.minScalar >= 0.0001f ? curve.minScalar : 0.0001f;
    // StoreCurve may have built the optimized form from the scalars before they were limited, so
    // it is built again.
    curve.UpdateOptimized();
    Invalidate(system);
}

// The four calls of a main-module curve: the curve and its multiplier, each
// set (clamped to the curve's range) and read.
template<MinMaxCurve InitialModule::*Curve, void (MinMaxCurve::*Clamp)()>
void SetMainCurve(ScriptingObjectPtr s, const MonoMinMaxCurve* c)
{
    // The curve and its clamp are template arguments, so each combination is a plain function with
    // its own address, which the binding table needs. The clamp must come after the store, since
    // the store takes the script's values as they are.
    ParticleSystem& system = ModuleSystem(s);
    MinMaxCurve& curve = system.GetModules().initial.*Curve;
    StoreCurve(c, curve);
    (curve.*Clamp)();
    Invalidate(system);
}

template<MinMaxCurve InitialModule::*Curve>
void GetMainCurve(ScriptingObjectPtr s, MonoMinMaxCurve* out)
{
    LoadCurve(out, ModuleSystem(s).GetModules().initial.*Curve);
}

template<MinMaxCurve InitialModule::*Curve, void (MinMaxCurve::*Clamp)()>
void SetMainCurveMultiplier(ScriptingObjectPtr s, float v)
{
    // Changes the scalar without taking a whole curve from the script, then applies the same clamp
    // as SetMainCurve, so both ways of setting a value keep the same range.
    ParticleSystem& system = ModuleSystem(s);
    MinMaxCurve& curve = system.GetModules().initial.*Curve;
    curve.SetScalar(v);
    (curve.*Clamp)();
    Invalidate(system);
}

template<MinMaxCurve InitialModule::*Curve>
float GetMainCurveMultiplier(ScriptingObjectPtr s)
{
    // Returns the stored scalar whatever the curve's mode is, which means the value after the
    // setter's clamp.
    ParticleSystem* system = SystemOrNull(s);
    return system ? (system->GetModules().initial.*Curve).scalar : 0.0f;
}

// Short names for the member pointers used as template arguments in the table. They must be
// constexpr to be allowed there.
constexpr MinMaxCurve InitialModule::*kStartSpeed = &InitialModule::startSpeed;
constexpr MinMaxCurve InitialModule::*kStartSize = &InitialModule::startSize;
constexpr void (MinMaxCurve::*kSymmetric)() = &MinMaxCurve::ClampSymmetric100000;
constexpr void (MinMaxCurve::*kNonNegative)() = &MinMaxCurve::ClampNonNegative100000;

void SetStartColor(ScriptingObjectPtr s, const MonoMinMaxGradient* g)
{
    ParticleSystem& system = ModuleSystem(s);
    StoreGradient(g, system.GetModules().initial.startColor);
    Invalidate(system);
}

void GetStartColor(ScriptingObjectPtr s, MonoMinMaxGradient* out) { LoadGradient(out, ModuleSystem(s).GetModules().initial.startColor); }

void SetPlayOnAwake(ScriptingObjectPtr s, bool value)
{
    ParticleSystem& system = ModuleSystem(s);
    system.SetPlayOnAwake(value);
    Invalidate(system);
}

void SetStopAction(ScriptingObjectPtr s, int32_t action)
{
    ParticleSystem& system = ModuleSystem(s);
    system.SetStopAction(action);
    Invalidate(system);
}

// ---- emission

int32_t GetBurstCount(ScriptingObjectPtr s)
{
    // Gives the stored count as it is, whereas GetBurst also caps it at the size of the burst
    // array.
    ParticleSystem* system = SystemOrNull(s);
    return system ? system->GetModules().emission.burstCount : 0;
}

void SetRateOverTime(ScriptingObjectPtr s, const MonoMinMaxCurve* c)
{
    ParticleSystem& system = ModuleSystem(s);
    StoreCurve(c, system.GetModules().emission.rateOverTime);
    // Runs after the store because StoreCurve accepts negative rates.
    system.GetModules().emission.rateOverTime.ClampNonNegative();
    Invalidate(system);
}

void GetRateOverTime(ScriptingObjectPtr s, MonoMinMaxCurve* out) { LoadCurve(out, ModuleSystem(s).GetModules().emission.rateOverTime); }

void SetRateOverTimeMultiplier(ScriptingObjectPtr s, float v)
{
    ParticleSystem& system = ModuleSystem(s);
    MinMaxCurve& rate = system.GetModules().emission.rateOverTime;
    rate.SetScalar(v);
    rate.ClampNonNegative();
    Invalidate(system);
}

float GetRateOverTimeMultiplier(ScriptingObjectPtr s)
{
    ParticleSystem* system = SystemOrNull(s);
    return system ? system->GetModules().emission.rateOverTime.scalar : 0.0f;
}

float GetRateOverDistanceMultiplier(ScriptingObjectPtr s)
{
    ParticleSystem* system = SystemOrNull(s);
    return system ? system->GetModules().emission.rateOverDistance.scalar : 0.0f;
}

void GetBurst(ScriptingObjectPtr s, int32_t index, MonoBurst* out)
{
    if (out == nullptr)
        RaiseArgumentNullException("burst");
    ParticleSystem* system = SystemOrNull(s);
    // Cleared before any early return, so a missing system, a negative index or an empty table
    // gives a burst of zeros and not the caller's old bytes.
    std::memset(out, 0, sizeof(*out));
    // A negative index or a table without bursts reads nothing.
    if (system == nullptr || index < 0)
        return;
    const EmissionModule& emission = system->GetModules().emission;
    // Keeps the index below within the fixed array even if the stored count is larger than the
    // array.
    const int count = std::min<int>(emission.burstCount, EmissionModule::kMaxBursts);
    if (count <= 0)
        return;
    // An index past the end reads the last burst: with 3 bursts, index 7 becomes 2. No exception
    // is raised, unlike in GetSubEmitterSystem.
    const ParticleSystemEmissionBurst& burst = emission.bursts[std::min(index, count - 1)];
    out->time = burst.time;
    GetMinMaxCurveForScript(out->count, burst.countCurve);
    // The script's field holds one less than the native count, so a stored 1 is read as 0 and a
    // stored 5 as 4.
    out->cycleCount = burst.cycleCount - 1;
    out->repeatInterval = burst.repeatInterval;
}

// ---- shape, force, trigger, sub-emitters, trails

bool GetShapeEnabled(ScriptingObjectPtr s)
{
    ParticleSystem* system = SystemOrNull(s);
    return system && system->GetModules().shape.enabled;
}

void SetRadius(ScriptingObjectPtr s, float v)
{
    ParticleSystem& system = ModuleSystem(s);
    system.GetModules().shape.radius.value = v >= 0.01f ? v : 0.01f; // not-a-number too
    Invalidate(system);
}

float GetRadius(ScriptingObjectPtr s)
{
    ParticleSystem* system = SystemOrNull(s);
    return system ? system->GetModules().shape.radius.value : 0.0f;
}

void SetForceX(ScriptingObjectPtr s, const MonoMinMaxCurve* c)
{
    ParticleSystem& system = ModuleSystem(s);
    // Not clamped, since a negative force is valid and pushes the other way along the axis.
    StoreCurve(c, system.GetModules().force.x);
    Invalidate(system);
}

void SetCollider(ScriptingObjectPtr s, int32_t index, ScriptingObjectPtr component)
{
    ParticleSystem& system = ModuleSystem(s);
    Object* native = static_cast<Object*>(ManagedWrapperGetNativePtr(component));
    // The index is forced into the table: -2 writes slot 0 and one that is too large writes the
    // last slot. The slot keeps an instance ID and not a pointer, and a null component stores 0,
    // which empties it.
    system.GetModules().trigger.collisionShapes[std::min(std::max(index, 0), int(TriggerModule::kMaxColliders) - 1)] =
        PPtr<Velmo::Component>(native ? native->GetInstanceID() : 0);
}

int32_t GetSubEmittersCount(ScriptingObjectPtr s)
{
    ParticleSystem* system = SystemOrNull(s);
    return system ? system->GetModules().sub.GetSubEmittersCount() : 0;
}

ScriptingObjectPtr GetSubEmitterSystem(ScriptingObjectPtr s, int32_t index)
{
    ParticleSystem& system = ModuleSystem(s);
    const int count = system.GetModules().sub.GetSubEmittersCount();
    // Negative and too large indices both raise here, so the access below stays within the list.
    if (index < 0 || index >= count)
        RaiseIndexOutOfRangeException("index (%d) is out of bounds (0-%d)", index, count - 1);
    // The entry refers to its system by reference, which may no longer resolve. The script then
    // gets null for a valid index.
    Object* child = PPtr<ParticleSystem>(system.GetModules().sub.subEmitters[size_t(index)].emitter).Dereference();
    return child ? GetOrCreateManagedWrapper(child) : nullptr;
}

bool GetTrailEnabled(ScriptingObjectPtr s)
{
    ParticleSystem* system = SystemOrNull(s);
    return system && system->GetModules().trail.enabled;
}

void SetColorOverTrail(ScriptingObjectPtr s, const MonoMinMaxGradient* g)
{
    ParticleSystem& system = ModuleSystem(s);
    StoreGradient(g, system.GetModules().trail.colorOverTrail);
    Invalidate(system);
}

void GetColorOverTrail(ScriptingObjectPtr s, MonoMinMaxGradient* out) { LoadGradient(out, ModuleSystem(s).GetModules().trail.colorOverTrail); }

void GetCurrentColor(ScriptingObjectPtr s, const ParticleRecord* particle, uint32_t* out)
{
    // Both pointers are tested before the system is resolved, so a null argument raises even if
    // the system is unassigned too.
    if (particle == nullptr || out == nullptr)
        RaiseArgumentNullException("particle");
    ParticleSystem& system = SelfSystem(s);
    *out = particle->startColor;
    const ParticleModuleSet& m = system.GetModules();
    // The order matters: each enabled module changes the colour left by the step before it,
    // starting from the particle's start colour. The particle is the caller's own record, so only
    // the module settings come from the system.
    if (m.color.enabled)
        m.color.UpdateSingle(*particle, *out);
    if (m.colorBySpeed.enabled)
        m.colorBySpeed.UpdateSingle(*particle, *out);
}

// ---- the system

bool GetIsPlaying(ScriptingObjectPtr self) { return SelfSystem(self).IsPlaying(); }
bool GetIsStopped(ScriptingObjectPtr self) { return SelfSystem(self).IsStopped(); }

void Play(ScriptingObjectPtr self, bool withChildren)
{
    ParticleSystem& system = SelfSystem(self);
    // Collects the sub-emitters met during the walk, which follow their parents and are not
    // started on their own. It uses temporary memory and lives only for this call.
    dynamic_array<ParticleSystem*> list(kMemTempAlloc);
    if (Transform* t = system.GetGameObject().QueryComponent<Transform>())
        ParticleSystem::PlayHierarchy(*t, withChildren, list);
}

void Stop(ScriptingObjectPtr self, bool withChildren, int32_t behavior)
{
    // The behavior is handed on unchecked as an integer: 0 stops and clears, 1 only stops emitting
    // and lets the living particles finish.
    ParticleSystem& system = SelfSystem(self);
    dynamic_array<ParticleSystem*> list(kMemTempAlloc);
    if (Transform* t = system.GetGameObject().QueryComponent<Transform>())
        ParticleSystem::StopHierarchy(*t, withChildren, behavior, list);
}

void EmitCount(ScriptingObjectPtr self, int32_t count) { SelfSystem(self).Emit(count); }

void EmitWithParams(ScriptingObjectPtr self, const EmitParams* params, int32_t count)
{
    // Must come before the call below, which dereferences the pointer.
    if (params == nullptr)
        RaiseArgumentNullException("emitParams");
    SelfSystem(self).EmitWithParams(*params, count);
}

ScriptingObjectPtr GetTrailMaterial(ScriptingObjectPtr self)
{
    ParticleSystemRenderer& r = *NativeOrRaise<ParticleSystemRenderer>(self);
    // The trail material is the second entry, index 1. A renderer with fewer than two materials
    // has none, which is a normal answer and not an error.
    if (r.GetMaterialCount() < 2)
        return nullptr;
    Object* material = PPtr<Object>(r.GetMaterial(1)).Dereference();
    return material ? GetOrCreateManagedWrapper(material) : nullptr;
}

void SetTrailMaterial(ScriptingObjectPtr self, ScriptingObjectPtr material)
{
    ParticleSystemRenderer& r = *NativeOrRaise<ParticleSystemRenderer>(self);
    // Grows the list so that index 1 exists. A renderer that already has two or more materials
    // keeps its count.
    if (r.GetMaterialCount() <= 1)
        r.SetMaterialCount(2);
    Object* native = static_cast<Object*>(ManagedWrapperGetNativePtr(material));
    // A null material stores ID 0 in the slot; the list does not shrink back.
    r.SetMaterialAt(native ? native->GetInstanceID() : 0, 1);
}

ScriptingObjectPtr InstanceIDToColliderComponent(int32_t id)
{
    // Needs no system and no sync, only the ID. An object that no longer resolves gives null.
    Object* object = PPtr<Object>(id).Dereference();
    return object ? GetOrCreateManagedWrapper(object) : nullptr;
}

// ---- lists

int32_t GetCollisionEvents(ScriptingObjectPtr s, ScriptingObjectPtr gameObject, ScriptingObjectPtr list)
{
    ParticleSystem& system = SelfSystem(s);
    GameObject* go = NativeOrRaise<GameObject>(gameObject);
    ParticleSystemModuleScriptingClasses* classes = ParticleClasses();
    // Counts the events on all objects, since the number for this one is not known yet. It is an
    // upper bound for the copy below.
    const int32_t total = int32_t(system.GetCollisionEventCount());
    // The list's size is set to the total, not to the number of matches. With 10 events of which 4
    // hit this object, the list has size 10 and the call returns 4, so the script must go by the
    // return value.
    PrepareList(list, total, classes ? classes->particleCollisionEvent : nullptr, kParticleCollisionEventScriptSize);
    ManagedList& l = *reinterpret_cast<ManagedList*>(list);
    dynamic_array<ParticleCollisionEventRecord> events(kMemTempAlloc);
    events.resize_uninitialized(size_t(total));
    const size_t n = system.GetCollisionEvents(*go, events.data(), events.size());
    // Copied one by one because the two arrays may have different strides: the native one steps by
    // the size of the record, the managed one by the script size. Elements from n on are not
    // written.
    for (size_t i = 0; i < n; ++i)
        std::memcpy(ScriptingArrayElementPtr(l.items, int32_t(i), kParticleCollisionEventScriptSize), &events[i],
                    kParticleCollisionEventScriptSize);
    return int32_t(n);
}

int32_t GetTriggerParticles(ScriptingObjectPtr s, int32_t type, ScriptingObjectPtr list)
{
    ParticleSystem& system = SelfSystem(s);
    ParticleSystemModuleScriptingClasses* classes = ParticleClasses();
    const int32_t count = int32_t(system.GetTriggerParticleCount(type));
    // The element size is that of the native record, because the system writes straight into the
    // managed array below. ParticleRecord and the script's particle struct must therefore keep the
    // same layout.
    PrepareList(list, count, classes ? classes->particleSystemParticle : nullptr, sizeof(ParticleRecord));
    ManagedList& l = *reinterpret_cast<ManagedList*>(list);
    // Taken after PrepareList, which may have replaced the array.
    ParticleRecord* records = static_cast<ParticleRecord*>(ScriptingArrayElementPtr(l.items, 0, sizeof(ParticleRecord)));
    return int32_t(system.GetTriggerParticles(type, records, size_t(count)));
}

void SetTriggerParticles(ScriptingObjectPtr s, int32_t type, ScriptingObjectPtr list, int32_t offset, int32_t count)
{
    ParticleSystem& system = SelfSystem(s);
    if (list == nullptr)
        RaiseArgumentNullException("list");
    const ManagedList& l = *reinterpret_cast<const ManagedList*>(list);
    // Limits the request to what the list holds and to zero from below: a list of 5 with a count
    // of 8 gives 5, and a count of -1 gives 0 and returns without touching the system.
    const int32_t n = std::max(0, std::min(l.size, count));
    if (n == 0 || l.items == nullptr)
        return;
    const ParticleRecord* records = static_cast<const ParticleRecord*>(ScriptingArrayElementPtr(l.items, 0, sizeof(ParticleRecord)));
    // The records are read from the start of the list. The offset is only passed on and does not
    // shift the position in the list.
    system.SetTriggerParticles(type, records, offset, size_t(n));
}

typedef InternalCallBinding Binding;

// Joins the prefix and the name as adjacent string literals. Entries with two template arguments
// need their own parentheses, as the comma would otherwise split the macro's arguments. The cast
// drops the function's type, so the compiler cannot check a signature against its managed
// declaration; the two have to be kept equal by hand.
#define VELMO_PS(Name, Function) {"VelmoEngine.ParticleSystem" Name, reinterpret_cast<const void*>(&Function)}
// The names are the keys for registration and lookup, with a slash before a nested type and two
// colons before the method. The StartSizeX entries work on the startSize curve.
const Binding kParticleSystemBindings[] = {
    VELMO_PS("/MainModule::SetStartLifetime", SetStartLifetime),
    VELMO_PS("/MainModule::SetStartSpeed", (SetMainCurve<kStartSpeed, kSymmetric>)),
    VELMO_PS("/MainModule::GetStartSpeed", GetMainCurve<kStartSpeed>),
    VELMO_PS("/MainModule::SetStartSpeedMultiplier", (SetMainCurveMultiplier<kStartSpeed, kSymmetric>)),
    VELMO_PS("/MainModule::GetStartSpeedMultiplier", GetMainCurveMultiplier<kStartSpeed>),
    VELMO_PS("/MainModule::SetStartSizeX", (SetMainCurve<kStartSize, kNonNegative>)),
    VELMO_PS("/MainModule::GetStartSizeX", GetMainCurve<kStartSize>),
    VELMO_PS("/MainModule::SetStartSizeXMultiplier", (SetMainCurveMultiplier<kStartSize, kNonNegative>)),
    VELMO_PS("/MainModule::GetStartSizeXMultiplier", GetMainCurveMultiplier<kStartSize>),
    VELMO_PS("/MainModule::SetStartColor", SetStartColor),
    VELMO_PS("/MainModule::GetStartColor", GetStartColor),
    VELMO_PS("/MainModule::SetPlayOnAwake", SetPlayOnAwake),
    VELMO_PS("/MainModule::SetStopAction", SetStopAction),
    VELMO_PS("/EmissionModule::GetBurstCount", GetBurstCount),
    VELMO_PS("/EmissionModule::SetRateOverTime", SetRateOverTime),
    VELMO_PS("/EmissionModule::GetRateOverTime", GetRateOverTime),
    VELMO_PS("/EmissionModule::SetRateOverTimeMultiplier", SetRateOverTimeMultiplier),
    VELMO_PS("/EmissionModule::GetRateOverTimeMultiplier", GetRateOverTimeMultiplier),
    VELMO_PS("/EmissionModule::GetRateOverDistanceMultiplier", GetRateOverDistanceMultiplier),
    VELMO_PS("/EmissionModule::INTERNAL_CALL_GetBurst", GetBurst),
    VELMO_PS("/ShapeModule::GetEnabled", GetShapeEnabled),
    VELMO_PS("/ShapeModule::SetRadius", SetRadius),
    VELMO_PS("/ShapeModule::GetRadius", GetRadius),
    VELMO_PS("/ForceOverLifetimeModule::SetX", SetForceX),
    VELMO_PS("/TriggerModule::SetCollider", SetCollider),
    VELMO_PS("/SubEmittersModule::GetSubEmittersCount", GetSubEmittersCount),
    VELMO_PS("/SubEmittersModule::GetSubEmitterSystem", GetSubEmitterSystem),
    VELMO_PS("/TrailModule::GetEnabled", GetTrailEnabled),
    VELMO_PS("/TrailModule::SetColorOverTrail", SetColorOverTrail),
    VELMO_PS("/TrailModule::GetColorOverTrail", GetColorOverTrail),
    VELMO_PS("/Particle::INTERNAL_CALL_GetCurrentColor", GetCurrentColor),
    VELMO_PS("::get_isPlaying", GetIsPlaying),
    VELMO_PS("::get_isStopped", GetIsStopped),
    VELMO_PS("::Play", Play),
    VELMO_PS("::Stop", Stop),
    VELMO_PS("::INTERNAL_CALL_Emit", EmitCount),
    VELMO_PS("::Internal_Emit", EmitWithParams),
    {"VelmoEngine.ParticleSystemRenderer::get_trailMaterial", reinterpret_cast<const void*>(&GetTrailMaterial)},
    {"VelmoEngine.ParticleSystemRenderer::set_trailMaterial", reinterpret_cast<const void*>(&SetTrailMaterial)},
    {"VelmoEngine.ParticleCollisionEvent::InstanceIDToColliderComponent", reinterpret_cast<const void*>(&InstanceIDToColliderComponent)},
    {"VelmoEngine.ParticleSystemExtensionsImpl::GetCollisionEvents", reinterpret_cast<const void*>(&GetCollisionEvents)},
    {"VelmoEngine.ParticleSystemExtensionsImpl::GetTriggerParticles", reinterpret_cast<const void*>(&GetTriggerParticles)},
    {"VelmoEngine.ParticleSystemExtensionsImpl::SetTriggerParticles", reinterpret_cast<const void*>(&SetTriggerParticles)},
};
#undef VELMO_PS
// Fails the build when an entry is added or lost without this number being changed along with it.
static_assert(sizeof(kParticleSystemBindings) / sizeof(kParticleSystemBindings[0]) == 43, "the particle system binds 43 internal calls");
} // namespace

void RegisterParticleSystemInternalCalls()
{
    // Passes on pointers into the constant table, which exists for the whole run of the program.
    for (const Binding& b : kParticleSystemBindings)
        xentra_register_internal_call(b.name, b.function);
}

InternalCallTable GetParticleSystemInternalCallTable() { return MakeInternalCallTable(kParticleSystemBindings); }

int GetParticleSystemInternalCallCount() { return int(sizeof(kParticleSystemBindings) / sizeof(kParticleSystemBindings[0])); }

const char* GetParticleSystemInternalCallName(int index)
{
    // An index outside the table gives null, so a caller can also walk the names upwards from 0
    // until null comes back.
    return index >= 0 && index < GetParticleSystemInternalCallCount() ? kParticleSystemBindings[index].name : nullptr;
}

const void* FindParticleSystemInternalCall(const char* name)
{
    // A linear search for the exact, case-sensitive name, including namespace and nested type. The
    // name must not be null, since strcmp reads it; an unknown name gives null.
    for (const Binding& b : kParticleSystemBindings)
        if (std::strcmp(b.name, name) == 0)
            return b.function;
    return nullptr;
}
