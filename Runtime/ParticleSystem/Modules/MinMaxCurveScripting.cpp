/*
 * Carries particle curves between their script layout and the native MinMaxCurve, and resolves the
 * native system behind a module value. On the way in, the mode is made valid first, then the
 * fields of that mode are written, and the fast forms are rebuilt last from what was stored. On
 * the way out, the native mode picks the script fields to fill. Curves are copied in both
 * directions, so neither side edits the other's keys.
 */
#include "Runtime/ParticleSystem/Modules/MinMaxCurveScripting.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Mono/Bindings/BindingConventions.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClassRegistries.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"

namespace
{
// The native curve behind a script curve, or the single key (0, 1) when
// there is none.
void CopyScriptCurve(ScriptingObjectPtr scriptCurve, AnimationCurve& out)
{
    if (const AnimationCurve* source = static_cast<const AnimationCurve*>(ManagedWrapperGetNativePtr(scriptCurve)))
    {
        out = *source;
        return;
    }
    const AnimationCurve::Keyframe key(0.0f, 1.0f);
    out.Assign(&key, &key + 1);
    out.InvalidateCache();
}

// A new script AnimationCurve owning a copy of the native curve.
ScriptingObjectPtr NewScriptCurve(const AnimationCurve* source)
{
    CoreModuleScriptingClasses* classes = GetCoreModuleScriptingClasses();
    // Without the class registry or its curve class the caller gets a null curve, and no native
    // memory has been allocated yet.
    if (classes == nullptr || classes->animationCurve == nullptr)
        return nullptr;
    ScriptingObjectPtr object = ScriptingObjectNew(classes->animationCurve);
    if (object == nullptr)
        return nullptr;
    // Allocated only once the script object exists, so the early returns leak nothing. A null
    // source leaves the curve as its constructor made it.
    AnimationCurve* copy = VELMO_NEW(AnimationCurve, kMemDefault);
    if (source != nullptr)
        *copy = *source;
    ManagedWrapperSetNativePtr(object, copy);
    return object;
}
} // namespace

bool SetMinMaxCurveFromScript(const MonoMinMaxCurve& script, MinMaxCurve& native)
{
    // A mode of -1 or 7 becomes kCurveRandomBetweenValues here, so the default case below serves
    // just that mode.
    const int mode = script.mode >= kCurveFixedValue && script.mode <= kCurveRandomBetweenValues ? script.mode : kCurveRandomBetweenValues;
    native.minMaxState = static_cast<uint16_t>(mode);
    switch (mode)
    {
    case kCurveFixedValue: native.scalar = script.maxConstant; break;
    case kCurveScaledCurve:
        CopyScriptCurve(script.curveMax, native.EnsureMaxCurve());
        // The scalar has two roles: the multiplier in the curve modes, the (upper) constant in the
        // others.
        native.scalar = script.curveMultiplier;
        break;
    case kCurveRandomBetweenCurves:
        CopyScriptCurve(script.curveMin, native.EnsureMinCurve());
        CopyScriptCurve(script.curveMax, native.EnsureMaxCurve());
        native.scalar = script.curveMultiplier;
        break;
    default:
        native.minScalar = script.minConstant;
        native.scalar = script.maxConstant;
        break;
    }
    // Has to follow the switch, since the fast forms must match the curves and scalar just
    // written.
    native.UpdateOptimized();
    return native.IsOptimized();
}

void GetMinMaxCurveForScript(MonoMinMaxCurve& script, const MinMaxCurve& native)
{
    script.mode = native.minMaxState;
    switch (native.minMaxState)
    {
    // The lower constant is cleared too, so a script does not read a stale minimum beside a fixed
    // value.
    case kCurveFixedValue:
        script.minConstant = 0.0f;
        script.maxConstant = native.scalar;
        break;
    case kCurveScaledCurve:
        script.curveMultiplier = native.scalar;
        script.curveMax = NewScriptCurve(native.GetMaxCurve());
        break;
    case kCurveRandomBetweenValues:
        script.minConstant = native.minScalar;
        script.maxConstant = native.scalar;
        break;
    // Serves kCurveRandomBetweenCurves, the one mode without a case of its own.
    default:
        script.curveMultiplier = native.scalar;
        script.curveMin = NewScriptCurve(native.GetMinCurve());
        script.curveMax = NewScriptCurve(native.GetMaxCurve());
        break;
    }
}

ParticleSystem* GetParticleSystemOfModule(ScriptingObjectPtr systemReference)
{
    ParticleSystem* system = dynamic_pptr_cast<ParticleSystem>(static_cast<Object*>(ManagedWrapperGetNativePtr(systemReference)));
    if (system == nullptr)
        ThrowNullReferenceForUnassigned();
    return system;
}

ParticleSystem* GetParticleSystemOfModuleValue(ScriptingObjectPtr systemReference)
{
    // A destroyed system answers as a module value made by hand would.
    ParticleSystem* system = dynamic_pptr_cast<ParticleSystem>(static_cast<Object*>(ManagedWrapperGetNativePtr(systemReference)));
    if (system == nullptr)
        RaiseNullReferenceException("Do not create your own module instances, get them from a ParticleSystem instance");
    return system;
}
