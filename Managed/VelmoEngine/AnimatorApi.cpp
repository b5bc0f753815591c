/*
 * Forwards Animator members to internal calls of the animation runtime and registers the classes
 * with the managed side. A script call arrives through a method bound at the bottom, which passes
 * its arguments on through a call object held in a function-local static and returns the result
 * unchanged. Parameter access comes in pairs, one addressed by string and one by integer id, and
 * both halves share a single managed name. The wrappers keep no animator state of their own; only
 * AnimatorClipInfo::get_clip decides anything before it calls.
 */
#include "Managed/VelmoEngine/AnimatorApi.h"

#include "Managed/VelmoEngine/AnimationModule.h"
#include "Managed/VelmoEngine/InternalCalls.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
// Declares the call object as a local static, so one is kept per wrapper and reused by later
// calls. Commas inside a function pointer's parameter list are protected by its parentheses, so
// the type still counts as one macro argument. The compiler cannot compare Type with the signature
// text: System.Single must be matched by float and System.Int32 by int32_t by hand, or the
// arguments would be passed wrongly.
#define VELMO_ANIMATOR_CALL(Type, Signature) static InternalCall<Type> s_Call(Signature)

// Shows the pattern for the instance wrappers: this goes first as the XentraObject*, although the
// signature text lists only the managed parameters. A null name is not tested here and is passed
// on as it is.
bool Animator::GetBoolString(XentraString* name)
{
    VELMO_ANIMATOR_CALL(bool (*)(XentraObject*, XentraString*), "VelmoEngine.Animator::GetBoolString(System.String)");
    return s_Call(this, name);
}

// Has its own C++ name and its own signature text, so a change to the string form has to be
// repeated here.
bool Animator::GetBoolID(int32_t id)
{
    VELMO_ANIMATOR_CALL(bool (*)(XentraObject*, int32_t), "VelmoEngine.Animator::GetBoolID(System.Int32)");
    return s_Call(this, id);
}

// Returns nothing, so the caller gets no result telling whether the name matched a parameter.
void Animator::SetBoolString(XentraString* name, bool value)
{
    VELMO_ANIMATOR_CALL(void (*)(XentraObject*, XentraString*, bool), "VelmoEngine.Animator::SetBoolString(System.String,System.Boolean)");
    s_Call(this, name, value);
}

void Animator::SetBoolID(int32_t id, bool value)
{
    VELMO_ANIMATOR_CALL(void (*)(XentraObject*, int32_t, bool), "VelmoEngine.Animator::SetBoolID(System.Int32,System.Boolean)");
    s_Call(this, id, value);
}

float Animator::GetFloatString(XentraString* name)
{
    VELMO_ANIMATOR_CALL(float (*)(XentraObject*, XentraString*), "VelmoEngine.Animator::GetFloatString(System.String)");
    return s_Call(this, name);
}

float Animator::GetFloatID(int32_t id)
{
    VELMO_ANIMATOR_CALL(float (*)(XentraObject*, int32_t), "VelmoEngine.Animator::GetFloatID(System.Int32)");
    return s_Call(this, id);
}

void Animator::SetFloatString(XentraString* name, float value)
{
    VELMO_ANIMATOR_CALL(void (*)(XentraObject*, XentraString*, float), "VelmoEngine.Animator::SetFloatString(System.String,System.Single)");
    s_Call(this, name, value);
}

void Animator::SetFloatID(int32_t id, float value)
{
    VELMO_ANIMATOR_CALL(void (*)(XentraObject*, int32_t, float), "VelmoEngine.Animator::SetFloatID(System.Int32,System.Single)");
    s_Call(this, id, value);
}

void Animator::SetIntegerString(XentraString* name, int32_t value)
{
    VELMO_ANIMATOR_CALL(void (*)(XentraObject*, XentraString*, int32_t), "VelmoEngine.Animator::SetIntegerString(System.String,System.Int32)");
    s_Call(this, name, value);
}

// Both arguments are int32_t, so the compiler will not notice if id and value are swapped. The id
// comes first, as in the other setters.
void Animator::SetIntegerID(int32_t id, int32_t value)
{
    VELMO_ANIMATOR_CALL(void (*)(XentraObject*, int32_t, int32_t), "VelmoEngine.Animator::SetIntegerID(System.Int32,System.Int32)");
    s_Call(this, id, value);
}

void Animator::SetTriggerString(XentraString* name)
{
    VELMO_ANIMATOR_CALL(void (*)(XentraObject*, XentraString*), "VelmoEngine.Animator::SetTriggerString(System.String)");
    s_Call(this, name);
}

void Animator::SetTriggerID(int32_t id)
{
    VELMO_ANIMATOR_CALL(void (*)(XentraObject*, int32_t), "VelmoEngine.Animator::SetTriggerID(System.Int32)");
    s_Call(this, id);
}

// Takes no value, like SetTriggerString; the two differ only in the internal call they name.
void Animator::ResetTriggerString(XentraString* name)
{
    VELMO_ANIMATOR_CALL(void (*)(XentraObject*, XentraString*), "VelmoEngine.Animator::ResetTriggerString(System.String)");
    s_Call(this, name);
}

void Animator::ResetTriggerID(int32_t id)
{
    VELMO_ANIMATOR_CALL(void (*)(XentraObject*, int32_t), "VelmoEngine.Animator::ResetTriggerID(System.Int32)");
    s_Call(this, id);
}

int32_t Animator::get_layerCount()
{
    VELMO_ANIMATOR_CALL(int32_t (*)(XentraObject*), "VelmoEngine.Animator::get_layerCount()");
    return s_Call(this);
}

// The layer index and weight go through unchanged; no clamping or range check happens on this
// side.
void Animator::SetLayerWeight(int32_t layer, float weight)
{
    VELMO_ANIMATOR_CALL(void (*)(XentraObject*, int32_t, float), "VelmoEngine.Animator::SetLayerWeight(System.Int32,System.Single)");
    s_Call(this, layer, weight);
}

// The record comes back by value through a raw function pointer, so the layout of
// AnimatorStateInfo must be the same on both sides of the call. Adding or reordering a field there
// affects this wrapper too.
AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int32_t layer)
{
    VELMO_ANIMATOR_CALL(AnimatorStateInfo (*)(XentraObject*, int32_t), "VelmoEngine.Animator::GetCurrentAnimatorStateInfo(System.Int32)");
    return s_Call(this, layer);
}

// Also returns a record by value, so there is no null to test for when a layer has no next state.
AnimatorStateInfo Animator::GetNextAnimatorStateInfo(int32_t layer)
{
    VELMO_ANIMATOR_CALL(AnimatorStateInfo (*)(XentraObject*, int32_t), "VelmoEngine.Animator::GetNextAnimatorStateInfo(System.Int32)");
    return s_Call(this, layer);
}

bool Animator::get_hasBoundPlayables()
{
    VELMO_ANIMATOR_CALL(bool (*)(XentraObject*), "VelmoEngine.Animator::get_hasBoundPlayables()");
    return s_Call(this);
}

// Passes only the name and no object, so the hash cannot depend on a particular animator. The
// function type therefore lacks the leading XentraObject* that the wrappers above have.
int32_t Animator::StringToHash(XentraString* name)
{
    VELMO_ANIMATOR_CALL(int32_t (*)(XentraString*), "VelmoEngine.Animator::StringToHash(System.String)");
    return s_Call(name);
}

AnimationClip* AnimatorClipInfo::get_clip()
{
    // An instance id of 0 stands for no clip and gives null without entering the runtime.
    if (m_ClipInstanceID == 0)
        return nullptr;
    // The signature names AnimatorClipInfo rather than Animator, and the call takes the id alone.
    // The clip is not stored in the record, so each use of the getter asks for it again.
    VELMO_ANIMATOR_CALL(AnimationClip* (*)(int32_t), "VelmoEngine.AnimatorClipInfo::InstanceIDToAnimationClipPPtr(System.Int32)");
    return s_Call(m_ClipInstanceID);
}

#undef VELMO_ANIMATOR_CALL

// Binds managed names to the C++ members. The name strings are what managed code sees, so renaming
// a C++ member must leave its string alone.
void RegisterAnimatorApiClasses(XentraImage* image)
{
    const char* ns = "VelmoEngine";
    XentraClassBuilder<AnimatorStateInfo>(image, ns, "AnimatorStateInfo")
        .Field("m_Name", &AnimatorStateInfo::m_Name, kXentraFieldPrivate)
        .Field("m_Path", &AnimatorStateInfo::m_Path, kXentraFieldPrivate)
        .Field("m_FullPath", &AnimatorStateInfo::m_FullPath, kXentraFieldPrivate)
        .Field("m_NormalizedTime", &AnimatorStateInfo::m_NormalizedTime, kXentraFieldPrivate)
        .Field("m_Length", &AnimatorStateInfo::m_Length, kXentraFieldPrivate)
        .Field("m_Speed", &AnimatorStateInfo::m_Speed, kXentraFieldPrivate)
        .Field("m_SpeedMultiplier", &AnimatorStateInfo::m_SpeedMultiplier, kXentraFieldPrivate)
        .Field("m_Tag", &AnimatorStateInfo::m_Tag, kXentraFieldPrivate)
        .Field("m_Loop", &AnimatorStateInfo::m_Loop, kXentraFieldPrivate)
        .Method("get_nameID", &AnimatorStateInfo::get_nameID)
        .Method("get_tagID", &AnimatorStateInfo::get_tagID)
        .Method("get_tagHash", &AnimatorStateInfo::get_tagHash);
    // The record holds an id and a weight, not a clip pointer, which is why get_clip has to be
    // bound as a method.
    XentraClassBuilder<AnimatorClipInfo>(image, ns, "AnimatorClipInfo")
        .Field("m_ClipInstanceID", &AnimatorClipInfo::m_ClipInstanceID, kXentraFieldPrivate)
        .Field("m_Weight", &AnimatorClipInfo::m_Weight, kXentraFieldPrivate)
        .Method("get_clip", &AnimatorClipInfo::get_clip)
        .Method("get_weight", &AnimatorClipInfo::get_weight);
    // Behaviour is given as the base class. Pairs such as GetBoolString and GetBoolID are both
    // registered as "GetBool", leaving the parameter types to tell the managed overloads apart.
    // Their distinct C++ names keep each member pointer unambiguous without a cast.
    XentraClassBuilder<Animator, Behaviour>(image, ns, "Animator")
        .Method("GetBool", &Animator::GetBoolString)
        .Method("GetBool", &Animator::GetBoolID)
        .Method("SetBool", &Animator::SetBoolString)
        .Method("SetBool", &Animator::SetBoolID)
        .Method("GetFloat", &Animator::GetFloatString)
        .Method("GetFloat", &Animator::GetFloatID)
        .Method("SetFloat", &Animator::SetFloatString)
        .Method("SetFloat", &Animator::SetFloatID)
        .Method("SetInteger", &Animator::SetIntegerString)
        .Method("SetInteger", &Animator::SetIntegerID)
        .Method("SetTrigger", &Animator::SetTriggerString)
        .Method("SetTrigger", &Animator::SetTriggerID)
        .Method("ResetTrigger", &Animator::ResetTriggerString)
        .Method("ResetTrigger", &Animator::ResetTriggerID)
        .Method("get_layerCount", &Animator::get_layerCount)
        .Method("SetLayerWeight", &Animator::SetLayerWeight)
        .Method("GetCurrentAnimatorStateInfo", &Animator::GetCurrentAnimatorStateInfo)
        .Method("GetNextAnimatorStateInfo", &Animator::GetNextAnimatorStateInfo)
        .Method("get_hasBoundPlayables", &Animator::get_hasBoundPlayables)
        .Method("StringToHash", &Animator::StringToHash);
}
} // namespace VelmoEngine
