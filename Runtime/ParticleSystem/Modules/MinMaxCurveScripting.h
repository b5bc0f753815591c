#pragma once
// The exchange of value sources with scripts: VelmoEngine.ParticleSystem.
// MinMaxCurve holds its curves as script AnimationCurve objects, the
// modules a MinMaxCurve with curves of their own and their fast forms.

#include <cstdint>

#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/ParticleSystem/MinMaxCurve.h"

class ParticleSystem;

// VelmoEngine.ParticleSystem.MinMaxCurve as scripts lay it out.
struct MonoMinMaxCurve
{
    int32_t mode;
    float curveMultiplier;
    ScriptingObjectPtr curveMin;
    ScriptingObjectPtr curveMax;
    float minConstant;
    float maxConstant;
};

// Overwrites the native curve with the script value; a missing script curve
// becomes the single key (0, 1). A mode outside 0-3 is stored as 3. Returns
// whether the fast forms could be built (also kept in the curve's flag).
bool SetMinMaxCurveFromScript(const MonoMinMaxCurve& script, MinMaxCurve& native);
// Fills the fields the native mode uses, each curve a new script object
// holding a copy; the other fields stay as passed.
void GetMinMaxCurveForScript(MonoMinMaxCurve& script, const MinMaxCurve& native);
// The native system behind a module value's system reference; raises the
// scripting null reference for a null reference or one without native
// object.
ParticleSystem* GetParticleSystemOfModule(ScriptingObjectPtr systemReference);
// What the module setters and getters do first: a module value made by a
// script (no system) or one of a destroyed system raises "Do not create your
// own module instances, get them from a ParticleSystem instance".
ParticleSystem* GetParticleSystemOfModuleValue(ScriptingObjectPtr systemReference);
