#pragma once
// The objects a coroutine yields to wait: the yield-instruction base, waits
// for game time, for the end of the frame and for the next fixed step, and
// conditional waits that keep a coroutine suspended while a condition holds.
// The engine's coroutine scheduler recognises them by class.

#include "Platform/Xentra/XentraObject.h"

class XentraImage;

namespace VelmoEngine
{
class YieldInstruction : public XentraObject
{
public:
    void Ctor() {}
};

class WaitForSeconds : public YieldInstruction
{
public:
    float m_Duration = 0.0f;
    void CtorWithSeconds(float seconds) { m_Duration = seconds; }

    // The native form is the duration alone, copied both ways; it owns
    // nothing, so cleaning it up does nothing.
    static void MarshalToNative(WaitForSeconds* managed, float* native);
    static WaitForSeconds* MarshalFromNative(float* native);
    static void CleanUpNative(float*) {}
};

class WaitForEndOfFrame : public YieldInstruction
{
};

class WaitForFixedUpdate : public YieldInstruction
{
};

// An enumerator in its own right: the scheduler steps it every frame and
// resumes the waiting coroutine at the first MoveNext that returns false.
class ConditionalYieldInstruction : public XentraIEnumerator
{
public:
    virtual bool get_isWaiting() = 0;
    bool MoveNext() override { return get_isWaiting(); }
    XentraObject* get_Current() override { return nullptr; }
    void Reset() override {}
};

// Waits for real time, independent of the time scale.
class WaitForRealtimeSeconds : public ConditionalYieldInstruction
{
public:
    float m_WaitUntil = 0.0f;
    void CtorWithSeconds(float seconds);
    bool get_isWaiting() override;
};

// VelmoEngine.Time::get_realtimeSinceStartup through its internal call.
float RealtimeSinceStartup();

void RegisterYieldInstructionClasses(XentraImage* image);
} // namespace VelmoEngine
