#pragma once
// CurveRange lays an animation curve over one stretch [start, end] of a
// path's parameter: 0 outside it, the curve at (t - start) / (end - start)
// inside (both ends included). On a looped path t is wrapped once first.
// A stretch whose start equals its end reads 0. A range made in code reads
// a flat curve at 0 until it is given one.
// The path is read only for its loop flag (its "get_Loop"), so any path
// class that answers it serves.
//
// SharedParameter: a float of shared state that several behaviours read.

#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Platform/Xentra/XentraRegistration.h"

namespace VelmoEngine
{
class AnimationCurve;
}

namespace Game
{
// CurveGetEndTime and the other key queries live with the curve helpers.

// A path class beyond the game's two can register a typed call for its loop
// flag beside its registration (SetPathLoopCall<T>()), which the range
// calls directly instead of the reflected getter, whose boxed answer is a
// managed allocation on every read. Found by the class that declares
// "get_Loop", kept against the class's binding.
using PathLoopCall = bool (*)(XentraObject* path);
void SetPathLoopCall(XentraClass* const* pathClass, PathLoopCall call);
PathLoopCall PathLoopCallOf(const XentraClass* declaringClass);

template<class T>
void SetPathLoopCall()
{
    SetPathLoopCall(&XentraClassBinding<T>::klass, [](XentraObject* path) { return static_cast<T*>(path)->get_Loop(); });
}

class CurveRange : public VelmoEngine::MonoBehaviour
{
public:
    VelmoEngine::MonoBehaviour* path = nullptr;
    VelmoEngine::AnimationCurve* curve = nullptr;
    float start = 0.0f;
    float end = 1.0f;

    // The curve starts flat at 0 (keys (0, 0) and (1, 0)); scene data
    // replaces it.
    void Ctor();
    float Evaluate(float t);
    // Set-up: a stretch of no length is refused with a logged error; it
    // reads 0 everywhere rather than dividing by zero.
    void CheckRange();
    bool Contains(float t) { return start <= t && t <= end; }
    bool IsInRange(float t) { return Contains(t); }

private:
    bool PathIsLooped();
};

class SharedParameter : public VelmoEngine::MonoBehaviour
{
public:
    float value = 0.0f;

    float GetValue() { return value; }
    void SetValue(float v) { value = v; }
};

void RegisterCurveRangeClasses(XentraImage* image);
} // namespace Game
