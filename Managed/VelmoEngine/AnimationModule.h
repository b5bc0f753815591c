/*
 * Narrows many script-side animation calls down to a few methods that take every parameter. The
 * short forms on Animation fill in a play mode, queue mode, fade length or frame range and call a
 * wider form, so a default is changed in the short form and not in the wide one. Lookups, queued
 * plays and queued fades hand out AnimationState pointers, through which a script sets speed,
 * weight, time and layer. AnimationEnumerator walks the same states by index, while AnimationEvent
 * is a plain record whose accessors read and write its own fields.
 */
#pragma once
// The managed animation module ("VelmoEngine.AnimationModule.dll"): the
// legacy Animation component, its AnimationState records, AnimationClip and
// AnimationEvent as scripts see them. Members forward to the animation
// runtime's internal calls; the enumerator, the clip lookup by name and the
// default arguments are managed logic.

#include <cstdint>

#include "Managed/VelmoEngine/AnimatorApi.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Resources.h"
#include "Managed/VelmoEngine/Object.h"

// Declared at global scope on purpose: inside the namespace this line would introduce a separate
// type, VelmoEngine::XentraImage.
class XentraImage;

namespace VelmoEngine
{
// The values are not consecutive, so a mode cannot serve as an array index or be found by
// counting. The fixed int32_t base keeps it four bytes wide.
enum class PlayMode : int32_t
{
    StopSameLayer = 0,
    StopAll = 4
};

// CompleteOthers is zero, so a zero-filled mode means waiting in the queue. PlayNow is 2, and 1
// has no name here.
enum class QueueMode : int32_t
{
    CompleteOthers = 0,
    PlayNow = 2
};

enum class AnimationBlendMode : int32_t
{
    Blend = 0,
    Additive = 1
};

class AnimationClip : public Object
{
public:
    void Ctor();
    float get_length();
};

class Transform;

// A handle to a native state its Animation owns (a zero handle is null).
class AnimationState : public TrackedReference
{
public:
    // Does nothing, so the handle stays as the base class left it.
    void Ctor() {}
    void set_enabled(bool value);
    void set_weight(float value);
    float get_time();
    void set_time(float value);
    float get_normalizedTime();
    void set_normalizedTime(float value);
    void set_speed(float value);
    float get_length();
    void set_layer(int32_t value);
    AnimationClip* get_clip();
    XentraString* get_name();
    void set_blendMode(AnimationBlendMode value);
    void AddMixingTransform(Transform* mix, bool recursive);
    void AddMixingTransformRecursive(Transform* mix) { AddMixingTransform(mix, true); }
};

class Animation : public Behaviour
{
public:
    void Stop();
    void Rewind(XentraString* name);
    void Sample();
    bool get_isPlaying();
    bool IsPlaying(XentraString* name);
    AnimationState* get_Item(XentraString* name);
    // Passes no name on, so the choice of clip is left to whatever PlayWithMode reaches.
    bool PlayDefault() { return PlayWithMode(PlayMode::StopSameLayer); }
    bool PlayWithMode(PlayMode mode);
    bool PlayNamed(XentraString* name, PlayMode mode);
    bool PlayName(XentraString* name) { return PlayNamed(name, PlayMode::StopSameLayer); }
    void CrossFade(XentraString* name, float fadeLength, PlayMode mode);
    void CrossFadeLength(XentraString* name, float fadeLength) { CrossFade(name, fadeLength, PlayMode::StopSameLayer); }
    // The 0.3f fade is a separate literal here, in BlendName and in CrossFadeQueuedName. Changing
    // the default fade means changing all three together.
    void CrossFadeName(XentraString* name) { CrossFade(name, 0.3f, PlayMode::StopSameLayer); }
    void Blend(XentraString* name, float targetWeight, float fadeLength);
    void BlendName(XentraString* name) { Blend(name, 1.0f, 0.3f); }
    AnimationState* CrossFadeQueued(XentraString* name, float fadeLength, QueueMode queue, PlayMode mode);
    AnimationState* CrossFadeQueuedLength(XentraString* name, float fadeLength)
    {
        return CrossFadeQueued(name, fadeLength, QueueMode::CompleteOthers, PlayMode::StopSameLayer);
    }
    AnimationState* CrossFadeQueuedName(XentraString* name) { return CrossFadeQueued(name, 0.3f, QueueMode::CompleteOthers, PlayMode::StopSameLayer); }
    AnimationState* PlayQueued(XentraString* name, QueueMode queue, PlayMode mode);
    AnimationState* PlayQueuedMode(XentraString* name, QueueMode queue) { return PlayQueued(name, queue, PlayMode::StopSameLayer); }
    AnimationState* PlayQueuedName(XentraString* name) { return PlayQueued(name, QueueMode::CompleteOthers, PlayMode::StopSameLayer); }
    void AddClip(AnimationClip* clip, XentraString* newName, int32_t firstFrame, int32_t lastFrame, bool addLoopFrame);
    // Passes the whole int32_t range as the frame range. The lower bound is written as -2147483647
    // - 1 because 2147483648 does not fit a 32-bit int, so negating it directly would give an
    // expression of a wider type.
    void AddClipWhole(AnimationClip* clip, XentraString* newName) { AddClip(clip, newName, -2147483647 - 1, 2147483647, false); }
    void AddClipRange(AnimationClip* clip, XentraString* newName, int32_t firstFrame, int32_t lastFrame)
    {
        // Only the loop frame is defaulted here; both frame bounds reach AddClip as given.
        AddClip(clip, newName, firstFrame, lastFrame, false);
    }
    AnimationState* GetStateAtIndex(int32_t index);
    int32_t GetStateCount();
    AnimationClip* GetClip(XentraString* name);
    XentraIEnumerator* GetEnumerator();
};

// VelmoEngine.Animation/Enumerator: no snapshot; the count and each state
// are asked from the component on every step.
class AnimationEnumerator : public XentraIEnumerator
{
public:
    // Must be set before the first step, since the count and the states are read through it. It
    // starts as null.
    Animation* m_Outer = nullptr;
    // Minus one is the position before the first state, so an enumerator has to be advanced once
    // before its current item is read.
    int32_t m_CurrentIndex = -1;

    bool MoveNext() override;
    XentraObject* get_Current() override;
    void Reset() override { m_CurrentIndex = -1; }
};

// An event names a script function and carries at most one argument.
class AnimationEvent : public XentraObject
{
public:
    float m_Time = 0;
    XentraString* m_FunctionName = nullptr;
    XentraString* m_StringParameter = nullptr;
    Object* m_ObjectReferenceParameter = nullptr;
    float m_FloatParameter = 0;
    int32_t m_IntParameter = 0;
    int32_t m_MessageOptions = 0;
    // Tells which system fired the event: 1 for the legacy component, 2 for the animator. At the
    // default of 0 both isFired getters return false.
    int32_t m_Source = 0;
    AnimationState* m_StateSender = nullptr;
    AnimatorStateInfo m_AnimatorStateInfo;
    AnimatorClipInfo m_AnimatorClipInfo;

    void Ctor();
    float get_time() { return m_Time; }
    void set_time(float value) { m_Time = value; }
    XentraString* get_functionName() { return m_FunctionName; }
    void set_functionName(XentraString* value) { m_FunctionName = value; }
    XentraString* get_stringParameter() { return m_StringParameter; }
    void set_stringParameter(XentraString* value) { m_StringParameter = value; }
    float get_floatParameter() { return m_FloatParameter; }
    void set_floatParameter(float value) { m_FloatParameter = value; }
    int32_t get_intParameter() { return m_IntParameter; }
    void set_intParameter(int32_t value) { m_IntParameter = value; }
    Object* get_objectReferenceParameter() { return m_ObjectReferenceParameter; }
    void set_objectReferenceParameter(Object* value) { m_ObjectReferenceParameter = value; }
    // Returns the stored pointer without looking at m_Source, so it is null unless a sender was
    // recorded. Check get_isFiredByLegacy first when the origin is unknown.
    AnimationState* get_animationState() { return m_StateSender; }
    // Returns a copy, so changing the result does not change the event. The clip info getter below
    // works the same way.
    AnimatorStateInfo get_animatorStateInfo() { return m_AnimatorStateInfo; }
    AnimatorClipInfo get_animatorClipInfo() { return m_AnimatorClipInfo; }
    bool get_isFiredByLegacy() { return m_Source == 1; }
    bool get_isFiredByAnimator() { return m_Source == 2; }
    // By-value marshalling is refused with the marshal-directive error.
    static void MarshalToNative(AnimationEvent* event, void* native);
    static AnimationEvent* MarshalFromNative(void* native);
};

void RegisterAnimationModuleClasses(XentraImage* image);
// Declares "VelmoEngine.AnimationModule.dll" to the managed runtime.
void DeclareAnimationModuleAssembly();
} // namespace VelmoEngine
