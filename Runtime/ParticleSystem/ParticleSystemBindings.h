#pragma once
// The particle system's internal calls: the 43 names scripts bind to and
// the native side of each (module accessors receive the system their value
// refers to). The managed records exchanged are laid out here as scripts
// lay them out.

#include <cstdint>

#include "Runtime/Mono/InternalCallTable.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/ParticleSystem/Modules/MinMaxCurveScripting.h"

// VelmoEngine.ParticleSystem.MinMaxGradient as scripts lay it out.
struct MonoMinMaxGradient
{
    int32_t mode;
    ScriptingObjectPtr gradientMin;
    ScriptingObjectPtr gradientMax;
    float colorMin[4];
    float colorMax[4];
};

// VelmoEngine.ParticleSystem.Burst.
struct MonoBurst
{
    float time;
    MonoMinMaxCurve count;
    int32_t cycleCount;
    float repeatInterval;
};

void RegisterParticleSystemInternalCalls();
InternalCallTable GetParticleSystemInternalCallTable();
int GetParticleSystemInternalCallCount();
const char* GetParticleSystemInternalCallName(int index);
// The bound function of a registered name (null for none), for the tests.
const void* FindParticleSystemInternalCall(const char* name);
