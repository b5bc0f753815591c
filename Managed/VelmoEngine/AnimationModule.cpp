/*
 * Implements managed animation classes as thin calls into the engine and registers them with the
 * runtime. Most methods bind one engine function by its signature text, pass the object itself as
 * the first argument and hand back the result with at most a cast. Little is worked out on this
 * side: finding a clip by way of its state, walking an animation's states by index, and the
 * starting values of an event. The registration function ties the C++ members to their runtime
 * names, and the declaration at the end gives that function to the runtime.
 */
#include "Managed/VelmoEngine/AnimationModule.h"

#include "Managed/VelmoEngine/AnimationRecords.h"
#include "Managed/VelmoEngine/AnimatorApi.h"
#include "Managed/VelmoEngine/InternalCalls.h"
#include "Managed/VelmoEngine/NativeForms.h"
#include "Managed/VelmoEngine/PlayableAnimationStructs.h"
#include "Managed/VelmoEngine/StateMachineBehaviour.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
namespace
{
// Shapes shared by several calls. The first parameter is the receiver, which the methods pass
// explicitly as this.
typedef void (*VoidCall)(XentraObject*);
typedef bool (*BoolCall)(XentraObject*);
typedef float (*FloatCall)(XentraObject*);
typedef void (*SetFloatCall)(XentraObject*, float);
// Also used for an enum setter: enums cross to the engine as int32_t, so the method casts before
// the call.
typedef void (*SetIntCall)(XentraObject*, int32_t);
typedef void (*SetBoolCall)(XentraObject*, bool);

// Declares a function-local static, so each method has its own binding, constructed once rather
// than on each call, and the name s_Call can be reused everywhere. The type is a macro argument:
// the commas in a function pointer type are harmless because they sit inside its parentheses, but
// a type with a bare comma, such as a template with two arguments, would be split in two.
#define VELMO_ANIM_CALL(Type, Slot, Signature) static InternalCall<Type> Slot(Signature)
}

// ---- AnimationClip ------------------------------------------------------------------------------

void AnimationClip::Ctor()
{
    // The signature lists the clip as a parameter, and this is passed for it. The call returns
    // nothing; whatever it sets up is attached to the object it was given.
    VELMO_ANIM_CALL(void (*)(XentraObject*), s_Call, "VelmoEngine.AnimationClip::Internal_CreateAnimationClip(VelmoEngine.AnimationClip)");
    s_Call(this);
}

float AnimationClip::get_length()
{
    VELMO_ANIM_CALL(FloatCall, s_Call, "VelmoEngine.AnimationClip::get_length()");
    return s_Call(this);
}

// ---- AnimationState --------------------------------------------------------------------------------

void AnimationState::set_enabled(bool value)
{
    // For an instance function the signature text leaves the receiver out, although the C++ type
    // has it first: here one managed parameter stands against two C++ ones. The text and the type
    // are matched by hand, and the compiler cannot check one against the other.
    VELMO_ANIM_CALL(SetBoolCall, s_Call, "VelmoEngine.AnimationState::set_enabled(System.Boolean)");
    s_Call(this, value);
}

void AnimationState::set_weight(float value)
{
    VELMO_ANIM_CALL(SetFloatCall, s_Call, "VelmoEngine.AnimationState::set_weight(System.Single)");
    s_Call(this, value);
}

float AnimationState::get_time()
{
    VELMO_ANIM_CALL(FloatCall, s_Call, "VelmoEngine.AnimationState::get_time()");
    return s_Call(this);
}

void AnimationState::set_time(float value)
{
    VELMO_ANIM_CALL(SetFloatCall, s_Call, "VelmoEngine.AnimationState::set_time(System.Single)");
    s_Call(this, value);
}

float AnimationState::get_normalizedTime()
{
    // The engine is asked for the normalized value directly; nothing is divided by the length
    // here, so a clip of zero length needs no case of its own on this side.
    VELMO_ANIM_CALL(FloatCall, s_Call, "VelmoEngine.AnimationState::get_normalizedTime()");
    return s_Call(this);
}

void AnimationState::set_normalizedTime(float value)
{
    VELMO_ANIM_CALL(SetFloatCall, s_Call, "VelmoEngine.AnimationState::set_normalizedTime(System.Single)");
    s_Call(this, value);
}

void AnimationState::set_speed(float value)
{
    VELMO_ANIM_CALL(SetFloatCall, s_Call, "VelmoEngine.AnimationState::set_speed(System.Single)");
    s_Call(this, value);
}

float AnimationState::get_length()
{
    VELMO_ANIM_CALL(FloatCall, s_Call, "VelmoEngine.AnimationState::get_length()");
    return s_Call(this);
}

void AnimationState::set_layer(int32_t value)
{
    VELMO_ANIM_CALL(SetIntCall, s_Call, "VelmoEngine.AnimationState::set_layer(System.Int32)");
    s_Call(this, value);
}

AnimationClip* AnimationState::get_clip()
{
    // The call is typed to return a plain object and the cast is unchecked, so the signature is
    // what vouches for the type. A null result stays null through the cast.
    VELMO_ANIM_CALL(XentraObject* (*)(XentraObject*), s_Call, "VelmoEngine.AnimationState::get_clip()");
    return static_cast<AnimationClip*>(s_Call(this));
}

XentraString* AnimationState::get_name()
{
    VELMO_ANIM_CALL(XentraString* (*)(XentraObject*), s_Call, "VelmoEngine.AnimationState::get_name()");
    return s_Call(this);
}

void AnimationState::set_blendMode(AnimationBlendMode value)
{
    // The enum's number is what the engine receives, so the values of AnimationBlendMode have to
    // agree with the engine's.
    VELMO_ANIM_CALL(SetIntCall, s_Call, "VelmoEngine.AnimationState::set_blendMode(VelmoEngine.AnimationBlendMode)");
    s_Call(this, static_cast<int32_t>(value));
}

void AnimationState::AddMixingTransform(Transform* mix, bool recursive)
{
    // Only the transform and the flag appear in the signature; the state itself is the extra first
    // argument. Neither is tested for null here.
    VELMO_ANIM_CALL(void (*)(XentraObject*, XentraObject*, bool), s_Call,
                    "VelmoEngine.AnimationState::AddMixingTransform(VelmoEngine.Transform,System.Boolean)");
    s_Call(this, mix, recursive);
}

// ---- Animation -----------------------------------------------------------------------------------------

void Animation::Stop()
{
    // Unlike the instance signatures, this one names the animation as a parameter. The C++ call
    // looks the same either way, with this as its single argument, but the text has to keep the
    // parameter for the binding to name the right function. Sample follows the same form.
    VELMO_ANIM_CALL(VoidCall, s_Call, "VelmoEngine.Animation::INTERNAL_CALL_Stop(VelmoEngine.Animation)");
    s_Call(this);
}

void Animation::Rewind(XentraString* name)
{
    // The engine function has a different name from the method, and so do those behind get_Item
    // and PlayWithMode; search by the signature text rather than by the method name.
    VELMO_ANIM_CALL(void (*)(XentraObject*, XentraString*), s_Call, "VelmoEngine.Animation::Internal_RewindByName(System.String)");
    s_Call(this, name);
}

void Animation::Sample()
{
    VELMO_ANIM_CALL(VoidCall, s_Call, "VelmoEngine.Animation::INTERNAL_CALL_Sample(VelmoEngine.Animation)");
    s_Call(this);
}

bool Animation::get_isPlaying()
{
    VELMO_ANIM_CALL(BoolCall, s_Call, "VelmoEngine.Animation::get_isPlaying()");
    return s_Call(this);
}

bool Animation::IsPlaying(XentraString* name)
{
    VELMO_ANIM_CALL(bool (*)(XentraObject*, XentraString*), s_Call, "VelmoEngine.Animation::IsPlaying(System.String)");
    return s_Call(this, name);
}

AnimationState* Animation::get_Item(XentraString* name)
{
    // Bound to GetState, so the indexer is a lookup by name. The result can be null, which GetClip
    // tests for before using it.
    VELMO_ANIM_CALL(XentraObject* (*)(XentraObject*, XentraString*), s_Call, "VelmoEngine.Animation::GetState(System.String)");
    return static_cast<AnimationState*>(s_Call(this, name));
}

bool Animation::PlayWithMode(PlayMode mode)
{
    // Takes no clip name: the choice of the default animation is left to the engine. The variant
    // with a name binds a separate function.
    VELMO_ANIM_CALL(bool (*)(XentraObject*, int32_t), s_Call, "VelmoEngine.Animation::PlayDefaultAnimation(VelmoEngine.PlayMode)");
    return s_Call(this, static_cast<int32_t>(mode));
}

bool Animation::PlayNamed(XentraString* name, PlayMode mode)
{
    VELMO_ANIM_CALL(bool (*)(XentraObject*, XentraString*, int32_t), s_Call, "VelmoEngine.Animation::Play(System.String,VelmoEngine.PlayMode)");
    return s_Call(this, name, static_cast<int32_t>(mode));
}

void Animation::CrossFade(XentraString* name, float fadeLength, PlayMode mode)
{
    VELMO_ANIM_CALL(void (*)(XentraObject*, XentraString*, float, int32_t), s_Call,
                    "VelmoEngine.Animation::CrossFade(System.String,System.Single,VelmoEngine.PlayMode)");
    s_Call(this, name, fadeLength, static_cast<int32_t>(mode));
}

void Animation::Blend(XentraString* name, float targetWeight, float fadeLength)
{
    VELMO_ANIM_CALL(void (*)(XentraObject*, XentraString*, float, float), s_Call,
                    "VelmoEngine.Animation::Blend(System.String,System.Single,System.Single)");
    s_Call(this, name, targetWeight, fadeLength);
}

AnimationState* Animation::CrossFadeQueued(XentraString* name, float fadeLength, QueueMode queue, PlayMode mode)
{
    // Queue mode comes before play mode, here and in PlayQueued. Both are cast to int32_t, so
    // swapping the two casts would still compile and silently pass each mode as the other.
    VELMO_ANIM_CALL(XentraObject* (*)(XentraObject*, XentraString*, float, int32_t, int32_t), s_Call,
                    "VelmoEngine.Animation::CrossFadeQueued(System.String,System.Single,VelmoEngine.QueueMode,VelmoEngine.PlayMode)");
    return static_cast<AnimationState*>(s_Call(this, name, fadeLength, static_cast<int32_t>(queue), static_cast<int32_t>(mode)));
}

AnimationState* Animation::PlayQueued(XentraString* name, QueueMode queue, PlayMode mode)
{
    VELMO_ANIM_CALL(XentraObject* (*)(XentraObject*, XentraString*, int32_t, int32_t), s_Call,
                    "VelmoEngine.Animation::PlayQueued(System.String,VelmoEngine.QueueMode,VelmoEngine.PlayMode)");
    return static_cast<AnimationState*>(s_Call(this, name, static_cast<int32_t>(queue), static_cast<int32_t>(mode)));
}

void Animation::AddClip(AnimationClip* clip, XentraString* newName, int32_t firstFrame, int32_t lastFrame, bool addLoopFrame)
{
    // The frame range and the loop flag go through as given; no check of their order or bounds is
    // made on this side.
    VELMO_ANIM_CALL(void (*)(XentraObject*, XentraObject*, XentraString*, int32_t, int32_t, bool), s_Call,
                    "VelmoEngine.Animation::AddClip(VelmoEngine.AnimationClip,System.String,System.Int32,System.Int32,System.Boolean)");
    s_Call(this, clip, newName, firstFrame, lastFrame, addLoopFrame);
}

AnimationState* Animation::GetStateAtIndex(int32_t index)
{
    VELMO_ANIM_CALL(XentraObject* (*)(XentraObject*, int32_t), s_Call, "VelmoEngine.Animation::GetStateAtIndex(System.Int32)");
    return static_cast<AnimationState*>(s_Call(this, index));
}

int32_t Animation::GetStateCount()
{
    VELMO_ANIM_CALL(int32_t (*)(XentraObject*), s_Call, "VelmoEngine.Animation::GetStateCount()");
    return s_Call(this);
}

AnimationClip* Animation::GetClip(XentraString* name)
{
    // There is no direct engine call for this: the clip is reached through the state of that name.
    AnimationState* state = get_Item(name);
    // An unknown name and a state whose native pointer is unset both give null instead of an
    // error. The null test has to come first, since the second test reads a field of the state,
    // and both have to precede get_clip, which would hand the state to the engine.
    if (!state || !state->nativePointer)
        return nullptr;
    return state->get_clip();
}

XentraIEnumerator* Animation::GetEnumerator()
{
    // A new enumerator is made for each call, so separate walks over the same animation do not
    // disturb each other's position.
    AnimationEnumerator* e = xentra_new<AnimationEnumerator>();
    if (!e)
        xentra_raise_out_of_memory();
    e->m_Outer = this;
    // One before the first state, because MoveNext advances before it compares.
    e->m_CurrentIndex = -1;
    return e;
}

bool AnimationEnumerator::MoveNext()
{
    if (!m_Outer)
        RaiseNullReference();
    // The count is read again on each step rather than kept from the start, so states added or
    // removed during a walk change where it ends. With two states the index goes -1, 0, 1, 2 and
    // the results are true, true, false; with none, the first step compares 0 with 0 and returns
    // false.
    const int32_t count = m_Outer->GetStateCount();
    ++m_CurrentIndex;
    return m_CurrentIndex < count;
}

XentraObject* AnimationEnumerator::get_Current()
{
    // An enumerator that was not made by GetEnumerator may have no animation set; it raises a null
    // reference here, as in MoveNext.
    if (!m_Outer)
        RaiseNullReference();
    // The index is passed on as it stands, so the value is meaningful only after a MoveNext that
    // returned true. The state is fetched anew on each read and is not cached in the enumerator.
    return m_Outer->GetStateAtIndex(m_CurrentIndex);
}

// ---- AnimationEvent ------------------------------------------------------------------------------------

void AnimationEvent::Ctor()
{
    m_Time = 0;
    // Both texts start as string objects rather than null, unlike the object reference and the
    // state sender below.
    m_FunctionName = xentra_string_new("");
    m_StringParameter = xentra_string_new("");
    m_ObjectReferenceParameter = nullptr;
    m_FloatParameter = 0;
    m_IntParameter = 0;
    m_MessageOptions = 0;
    m_Source = 0;
    m_StateSender = nullptr;
    // These two are held by value, so they are reset by assigning default-constructed structs
    // instead of null.
    m_AnimatorStateInfo = AnimatorStateInfo();
    m_AnimatorClipInfo = AnimatorClipInfo();
}

// The event cannot be converted to a native form, and the error names m_StateSender as the field
// that prevents it. Both directions raise without looking at their arguments. MarshalFromNative
// has no return statement, so it depends on the raise never returning.
void AnimationEvent::MarshalToNative(AnimationEvent*, void*) { RaiseNoNativeForm("m_StateSender", "AnimationEvent"); }
AnimationEvent* AnimationEvent::MarshalFromNative(void*) { RaiseNoNativeForm("m_StateSender", "AnimationEvent"); }

// ---- registration ---------------------------------------------------------------------------------------

void RegisterAnimationModuleClasses(XentraImage* image)
{
    const char* ns = "VelmoEngine";
    const uint16_t ctor = kXentraMethodPublic | kXentraMethodSpecialName;
    // Given to the methods meant for use inside the assembly: the two state accessors the
    // enumerator walks with, and the event's two marshalling functions.
    const uint16_t kAssembly = 0x3;
    // The enums go in first, ahead of the classes whose methods take them as parameters.
    XentraClassBuilder<PlayMode>(image, ns, "PlayMode").Value("StopSameLayer", PlayMode::StopSameLayer).Value("StopAll", PlayMode::StopAll);
    XentraClassBuilder<QueueMode>(image, ns, "QueueMode").Value("CompleteOthers", QueueMode::CompleteOthers).Value("PlayNow", QueueMode::PlayNow);
    XentraClassBuilder<AnimationBlendMode>(image, ns, "AnimationBlendMode")
        .Value("Blend", AnimationBlendMode::Blend)
        .Value("Additive", AnimationBlendMode::Additive);

    XentraClassBuilder<AnimationClip, Object>(image, ns, "AnimationClip")
        .Method(".ctor", &AnimationClip::Ctor, ctor)
        .Method("get_length", &AnimationClip::get_length);

    // Several methods may share one runtime name: AddMixingTransform is registered twice, each
    // time with a different C++ function behind it.
    XentraClassBuilder<AnimationState, TrackedReference>(image, ns, "AnimationState")
        .Method(".ctor", &AnimationState::Ctor, ctor)
        .Method("set_enabled", &AnimationState::set_enabled)
        .Method("set_weight", &AnimationState::set_weight)
        .Method("get_time", &AnimationState::get_time)
        .Method("set_time", &AnimationState::set_time)
        .Method("get_normalizedTime", &AnimationState::get_normalizedTime)
        .Method("set_normalizedTime", &AnimationState::set_normalizedTime)
        .Method("set_speed", &AnimationState::set_speed)
        .Method("get_length", &AnimationState::get_length)
        .Method("set_layer", &AnimationState::set_layer)
        .Method("get_clip", &AnimationState::get_clip)
        .Method("get_name", &AnimationState::get_name)
        .Method("set_blendMode", &AnimationState::set_blendMode)
        .Method("AddMixingTransform", &AnimationState::AddMixingTransform)
        .Method("AddMixingTransform", &AnimationState::AddMixingTransformRecursive);

    // Animation is registered in two steps. The class is made first without methods, because its
    // enumerator needs an existing class to nest in; the methods are added afterwards through a
    // second builder opened on the same class.
    XentraClass* animation = XentraClassBuilder<Animation, Behaviour>(image, ns, "Animation");
    // Leaving here skips everything below as well: the enumerator, the event class and the four
    // register calls at the end.
    if (!animation)
        return;
    // The runtime name is plain Enumerator, since the nesting under Animation tells it apart; the
    // C++ type carries the longer name.
    XentraClassBuilder<AnimationEnumerator, XentraIEnumerator>(image, "", "Enumerator", 0)
        .Field("m_Outer", &AnimationEnumerator::m_Outer, kXentraFieldPrivate)
        .Field("m_CurrentIndex", &AnimationEnumerator::m_CurrentIndex, kXentraFieldPrivate)
        .NestedIn(animation);
    // Overloads such as the four named Play have distinct C++ names, which keeps each member
    // pointer unambiguous without a cast. A new overload needs its own C++ name and a line here
    // under the shared runtime name.
    XentraClassBuilder<Animation>(animation)
        .Method("Stop", &Animation::Stop)
        .Method("Rewind", &Animation::Rewind)
        .Method("Sample", &Animation::Sample)
        .Method("get_isPlaying", &Animation::get_isPlaying)
        .Method("IsPlaying", &Animation::IsPlaying)
        .Method("get_Item", &Animation::get_Item)
        .Method("Play", &Animation::PlayDefault)
        .Method("Play", &Animation::PlayWithMode)
        .Method("Play", &Animation::PlayNamed)
        .Method("Play", &Animation::PlayName)
        .Method("CrossFade", &Animation::CrossFade)
        .Method("CrossFade", &Animation::CrossFadeLength)
        .Method("CrossFade", &Animation::CrossFadeName)
        .Method("Blend", &Animation::Blend)
        .Method("Blend", &Animation::BlendName)
        .Method("CrossFadeQueued", &Animation::CrossFadeQueued)
        .Method("CrossFadeQueued", &Animation::CrossFadeQueuedLength)
        .Method("CrossFadeQueued", &Animation::CrossFadeQueuedName)
        .Method("PlayQueued", &Animation::PlayQueued)
        .Method("PlayQueued", &Animation::PlayQueuedMode)
        .Method("PlayQueued", &Animation::PlayQueuedName)
        .Method("AddClip", &Animation::AddClip)
        .Method("AddClip", &Animation::AddClipWhole)
        .Method("AddClip", &Animation::AddClipRange)
        .Method("GetStateAtIndex", &Animation::GetStateAtIndex, kAssembly)
        .Method("GetStateCount", &Animation::GetStateCount, kAssembly)
        .Method("GetClip", &Animation::GetClip)
        .Method("GetEnumerator", &Animation::GetEnumerator);

    // The eleven fields listed are the same eleven that Ctor sets; a field added to the event
    // belongs in both places.
    XentraClassBuilder<AnimationEvent, XentraObject>(image, ns, "AnimationEvent")
        .Field("m_Time", &AnimationEvent::m_Time, kXentraFieldPrivate)
        .Field("m_FunctionName", &AnimationEvent::m_FunctionName, kXentraFieldPrivate)
        .Field("m_StringParameter", &AnimationEvent::m_StringParameter, kXentraFieldPrivate)
        .Field("m_ObjectReferenceParameter", &AnimationEvent::m_ObjectReferenceParameter, kXentraFieldPrivate)
        .Field("m_FloatParameter", &AnimationEvent::m_FloatParameter, kXentraFieldPrivate)
        .Field("m_IntParameter", &AnimationEvent::m_IntParameter, kXentraFieldPrivate)
        .Field("m_MessageOptions", &AnimationEvent::m_MessageOptions, kXentraFieldPrivate)
        .Field("m_Source", &AnimationEvent::m_Source, kXentraFieldPrivate)
        .Field("m_StateSender", &AnimationEvent::m_StateSender, kXentraFieldPrivate)
        .Field("m_AnimatorStateInfo", &AnimationEvent::m_AnimatorStateInfo, kXentraFieldPrivate)
        .Field("m_AnimatorClipInfo", &AnimationEvent::m_AnimatorClipInfo, kXentraFieldPrivate)
        .Method(".ctor", &AnimationEvent::Ctor, ctor)
        .Method("get_time", &AnimationEvent::get_time)
        .Method("set_time", &AnimationEvent::set_time)
        .Method("get_functionName", &AnimationEvent::get_functionName)
        .Method("set_functionName", &AnimationEvent::set_functionName)
        .Method("get_stringParameter", &AnimationEvent::get_stringParameter)
        .Method("set_stringParameter", &AnimationEvent::set_stringParameter)
        .Method("get_floatParameter", &AnimationEvent::get_floatParameter)
        .Method("set_floatParameter", &AnimationEvent::set_floatParameter)
        .Method("get_intParameter", &AnimationEvent::get_intParameter)
        .Method("set_intParameter", &AnimationEvent::set_intParameter)
        .Method("get_objectReferenceParameter", &AnimationEvent::get_objectReferenceParameter)
        .Method("set_objectReferenceParameter", &AnimationEvent::set_objectReferenceParameter)
        .Method("get_animationState", &AnimationEvent::get_animationState)
        .Method("get_animatorStateInfo", &AnimationEvent::get_animatorStateInfo)
        .Method("get_animatorClipInfo", &AnimationEvent::get_animatorClipInfo)
        .Method("get_isFiredByLegacy", &AnimationEvent::get_isFiredByLegacy)
        .Method("get_isFiredByAnimator", &AnimationEvent::get_isFiredByAnimator)
        .Method("MarshalToNative", &AnimationEvent::MarshalToNative, kAssembly)
        .Method("MarshalFromNative", &AnimationEvent::MarshalFromNative, kAssembly);

    // The remaining animation classes live in their own register functions and share this image,
    // so they become part of the same assembly.
    RegisterPlayableAnimationStructs(image);
    RegisterAnimatorApiClasses(image);
    RegisterStateMachineBehaviourClasses(image);
    RegisterAnimationRecordClasses(image);
}

// The UI library asks for exactly this name before it opens the module, and carries on without it
// when it is not declared. A change to the text here would therefore drop the module there without
// an error.
void DeclareAnimationModuleAssembly() { xentra_declare_assembly("VelmoEngine.AnimationModule.dll", &RegisterAnimationModuleClasses); }
} // namespace VelmoEngine
