// The internal calls the managed animation module forwards to: the legacy
// Animation component, its AnimationState records and AnimationClip.

#include "Runtime/Animation/AnimationScriptBindings.h"

#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/Animation/Director/Playable.h"
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationEvents.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Animation/AnimatorControllerPlayable.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingEngineExceptions.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// Byte offset in a managed wrapper of the field that holds the native pointer. The two helpers
// below read and write raw memory at this place, so it must match the layout of the managed
// classes.
const int kNativePointerOffset = 16;

// A null wrapper and a wrapper whose pointer was cleared both give null, so callers need a single
// test for the two cases.
void* NativePointerOf(ScriptingObjectPtr wrapper)
{
    return wrapper ? *reinterpret_cast<void**>(reinterpret_cast<char*>(wrapper) + kNativePointerOffset) : nullptr;
}

// A null wrapper is ignored, so callers may pass on the result of a handle lookup without testing
// it first.
void SetNativePointerOf(ScriptingObjectPtr wrapper, void* native)
{
    if (wrapper)
        *reinterpret_cast<void**>(reinterpret_cast<char*>(wrapper) + kNativePointerOffset) = native;
}

// Turns the script's object into the native component. The cast from void* checks nothing: the
// managed declaration has to guarantee the type, and the code after the test relies on the throw
// not returning.
Animation* AnimationOf(ScriptingObjectPtr self)
{
    void* native = NativePointerOf(self);
    if (!native)
        ThrowNullReferenceForUnassigned();
    return static_cast<Animation*>(native);
}

AnimationClip* ClipOf(ScriptingObjectPtr self)
{
    void* native = NativePointerOf(self);
    if (!native)
        ThrowNullReferenceForUnassigned();
    return static_cast<AnimationClip*>(native);
}

// WrapperOf fills a state's pointer and ClearStateWrapper empties it when the state is destroyed.
// A script that keeps the wrapper longer than the state therefore ends up in this exception
// instead of reading freed memory.
AnimationState* StateOf(ScriptingObjectPtr self)
{
    void* native = NativePointerOf(self);
    if (!native)
        RaiseNullReferenceException("GetRef");
    return static_cast<AnimationState*>(native);
}

core::string Text(ScriptingStringPtr s) { return ScriptingStringToCoreDirect(s); }

ScriptingClassPtr StateClass()
{
    return FindScriptingClass("VelmoEngine.AnimationModule.dll", "VelmoEngine", "AnimationState");
}

// Gives the managed object for a state, or null when there is no state or the class cannot be
// found. The bindings that return a state, and the event maker, go through here, so a missing
// state reaches the script as null.
ScriptingObjectPtr WrapperOf(AnimationState* state)
{
    if (!state)
        return nullptr;
    ScriptingClassPtr klass = StateClass();
    if (!klass)
        return nullptr;
    // The handle is kept inside the state, so later calls for the same state start from the same
    // handle.
    ScriptingObjectPtr wrapper = ScriptingGCHandleGetOrCreate(state->GetManagedWrapper(), klass);
    // The handle helper gets just the handle and the class and cannot know the state, so the
    // pointer is written here, on new and reused wrappers alike.
    SetNativePointerOf(wrapper, state);
    return wrapper;
}

// Installed as the hook that the AnimationState destructor calls. After it has run, StateOf raises
// for this wrapper.
void ClearStateWrapper(ScriptingObjectPtr wrapper) { SetNativePointerOf(wrapper, nullptr); }

// ---- Animation ----------------------------------------------------------------------------

void Animation_Stop(ScriptingObjectPtr self) { AnimationOf(self)->Stop(); }
void Animation_RewindByName(ScriptingObjectPtr self, ScriptingStringPtr name) { AnimationOf(self)->Rewind(Text(name)); }
void Animation_Sample(ScriptingObjectPtr self) { AnimationOf(self)->Sample(); }
bool Animation_get_isPlaying(ScriptingObjectPtr self) { return AnimationOf(self)->IsPlaying(); }
bool Animation_IsPlaying(ScriptingObjectPtr self, ScriptingStringPtr name) { return AnimationOf(self)->IsPlaying(Text(name)); }
ScriptingObjectPtr Animation_GetState(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    // An unknown name is not an error at this level: a null state from the component is passed on
    // as a null object.
    return WrapperOf(AnimationOf(self)->GetState(Text(name)));
}
bool Animation_PlayDefaultAnimation(ScriptingObjectPtr self, int32_t mode) { return AnimationOf(self)->Play(mode); }
bool Animation_Play(ScriptingObjectPtr self, ScriptingStringPtr name, int32_t mode) { return AnimationOf(self)->Play(Text(name), mode); }
void Animation_CrossFade(ScriptingObjectPtr self, ScriptingStringPtr name, float fadeLength, int32_t mode)
{
    AnimationOf(self)->CrossFade(Text(name), fadeLength, mode);
}
void Animation_Blend(ScriptingObjectPtr self, ScriptingStringPtr name, float targetWeight, float fadeLength)
{
    AnimationOf(self)->Blend(Text(name), targetWeight, fadeLength);
}
ScriptingObjectPtr Animation_CrossFadeQueued(ScriptingObjectPtr self, ScriptingStringPtr name, float fadeLength, int32_t queue, int32_t mode)
{
    // The argument order changes here: the managed call passes the fade length before queue and
    // mode, while QueueCrossFade takes it last.
    return WrapperOf(AnimationOf(self)->QueueCrossFade(Text(name), queue, mode, fadeLength));
}
ScriptingObjectPtr Animation_PlayQueued(ScriptingObjectPtr self, ScriptingStringPtr name, int32_t queue, int32_t mode)
{
    // Playing queued is a queued cross-fade with a fade length of zero, so both calls share one
    // native path.
    return WrapperOf(AnimationOf(self)->QueueCrossFade(Text(name), queue, mode, 0.0f));
}
void Animation_AddClip(ScriptingObjectPtr self, ScriptingObjectPtr clip, ScriptingStringPtr name, int32_t first, int32_t last, bool loopFrame)
{
    Animation* animation = AnimationOf(self);
    // ClipOf raises for a null or destroyed clip before AddClip is entered, so the component is
    // not handed a null clip.
    animation->AddClip(ClipOf(clip), Text(name), first, last, loopFrame);
}
ScriptingObjectPtr Animation_GetStateAtIndex(ScriptingObjectPtr self, int32_t index)
{
    Animation* animation = AnimationOf(self);
    // Valid indices run from 0 to count - 1. With 3 states, both -1 and 3 raise, and 2 is the last
    // one accepted.
    if (index < 0 || index >= animation->GetStateCount())
        RaiseVelmoException("Animation State out of bounds!");
    return WrapperOf(animation->GetStateAtIndex(index));
}
int32_t Animation_GetStateCount(ScriptingObjectPtr self) { return AnimationOf(self)->GetStateCount(); }

// ---- AnimationState ---------------------------------------------------------------------------

void State_set_enabled(ScriptingObjectPtr self, bool enabled) { StateOf(self)->SetEnabled(enabled); }
void State_set_weight(ScriptingObjectPtr self, float weight) { StateOf(self)->SetWeight(weight); }
// The state keeps its time as a double; scripts get it narrowed to float. It is the running time,
// not the wrapped one, so on a looping clip it can exceed the length.
float State_get_time(ScriptingObjectPtr self) { return static_cast<float>(StateOf(self)->GetTime()); }
void State_set_time(ScriptingObjectPtr self, float time) { StateOf(self)->SetTime(time); }
float State_get_normalizedTime(ScriptingObjectPtr self)
{
    AnimationState* s = StateOf(self);
    // The divisor is the end of the clip's range, and the time is not wrapped first. With an end
    // of 2.0, a time of 3.0 reads as 1.5.
    return static_cast<float>(s->GetTime() / s->GetRangeEnd());
}
void State_set_normalizedTime(ScriptingObjectPtr self, float value)
{
    AnimationState* s = StateOf(self);
    // Inverse of the getter: with an end of 2.0, a value of 0.25 sets the time to 0.5. SetTime
    // also recomputes the wrapped time and asks for a new event search.
    s->SetTime(static_cast<double>(value * s->GetRangeEnd()));
}
void State_set_speed(ScriptingObjectPtr self, float speed) { StateOf(self)->SetSpeed(speed); }
float State_get_length(ScriptingObjectPtr self) { return StateOf(self)->GetLength(); }
void State_set_layer(ScriptingObjectPtr self, int32_t layer) { StateOf(self)->SetLayer(layer); }
// The state's clip may be null, because OnClipChanged drops the pointer when the clip is
// destroyed.
ScriptingObjectPtr State_get_clip(ScriptingObjectPtr self) { return GetOrCreateManagedWrapper(StateOf(self)->GetClip()); }
ScriptingStringPtr State_get_name(ScriptingObjectPtr self) { return ScriptingStringNew(StateOf(self)->GetName().c_str()); }
void State_set_blendMode(ScriptingObjectPtr self, int32_t mode) { StateOf(self)->SetBlendMode(mode); }
void State_AddMixingTransform(ScriptingObjectPtr self, ScriptingObjectPtr transform, bool recursive)
{
    AnimationState* s = StateOf(self);
    // Checked here because AddMixingTransform takes a reference, which must not be made from a
    // null pointer.
    Transform* t = static_cast<Transform*>(NativePointerOf(transform));
    if (!t)
        ThrowNullReferenceForUnassigned();
    s->AddMixingTransform(*t, recursive);
}

// ---- AnimationClip -------------------------------------------------------------------------------

void Clip_Internal_CreateAnimationClip(ScriptingObjectPtr self)
{
    // The script object exists already when this runs; the call builds the native clip that
    // belongs to it.
    AnimationClip* clip = static_cast<AnimationClip*>(
        Object::Produce(TypeOf<AnimationClip>(), TypeOf<AnimationClip>(), 0, kMemBaseObject, kCreateObjectDefault));
    // The order matters: the clip is reset and tied to its script object first, so AwakeAfterLoad
    // finds both steps done.
    clip->Reset();
    AttachManagedWrapper(self, *clip);
    // Made from code (awake mode 4).
    clip->AwakeAfterLoad(static_cast<AwakeFromLoadMode>(4));
}
float Clip_get_length(ScriptingObjectPtr self) { return ClipOf(self)->GetLength(); }

// The clip an animator's clip record names; null once it is gone.
ScriptingObjectPtr ClipInfo_InstanceIDToAnimationClipPPtr(int32_t instanceID)
{
    // The cast is checked, so an ID that now belongs to an object of another type gives null as
    // well.
    AnimationClip* clip = dynamic_pptr_cast<AnimationClip>(Object::IDToPointer(instanceID));
    return clip ? GetOrCreateManagedWrapper(clip) : nullptr;
}

// ---- playable handles -----------------------------------------------------------------------------

bool PlayableHandle_IsValid(PlayableHandle* handle) { return handle && handle->IsValid(); }

// Sorts a bad handle into one of three exceptions and returns the playable of a good one. The code
// after each test relies on the raise not returning.
Playable* ValidatePlayableHandleArgument(const PlayableHandle* handle)
{
    // The order of the tests picks the message. A zero version is reported first, even if the node
    // is null too, so the null-argument error further down is left for handles with a non-zero
    // version and no node.
    if (handle->version == 0)
        RaiseArgumentException("The playable passed as an argument is invalid. To create a valid playable, please use the appropriate Create method");
    // A node that is set while the handle is no longer valid means the playable existed once,
    // hence the wording about deletion.
    if (handle->node && !handle->IsValid())
        RaiseInvalidOperationException("The playable passed as an argument is invalid. It may have been deleted.");
    if (!handle->node)
        RaiseArgumentNullException(
            "The playable passed as an argument is null. Call IsValid() on playables to verify that they are valid before you use them.");
    return handle->GetPlayable();
}

ScriptingObjectPtr PlayableHandle_GetPlayableType(PlayableHandle* handle)
{
    // A bad handle raises here, so a null result from this call means that the playable has no
    // script class, not that the handle was wrong.
    Playable* playable = ValidatePlayableHandleArgument(handle);
    ScriptingClassPtr klass = playable ? playable->GetScriptClass() : nullptr;
    return klass ? reinterpret_cast<ScriptingObjectPtr>(klass->GetTypeObject()) : nullptr;
}

typedef InternalCallBinding Binding;
// The cast drops each function's signature so that all of them fit one table. The compiler can no
// longer compare them with the managed declarations, so parameter types and order have to be kept
// in step by hand.
#define VELMO_ANIMATION_BINDING(name, fn) {name, reinterpret_cast<const void*>(&fn)}
// Pairs the full managed method name with its native function. The string is the key and must
// match the managed side exactly, including the INTERNAL_CALL_ prefix or _Injected suffix that the
// C++ names lack. Registration, the exported table and the count are all taken from this array, so
// a new call needs just one new entry.
const Binding kAnimationScriptBindings[] = {
    VELMO_ANIMATION_BINDING("VelmoEngine.Animation::INTERNAL_CALL_Stop", Animation_Stop),
    VELMO_ANIMATION_BINDING("VelmoEngine.Animation::Internal_RewindByName", Animation_RewindByName),
    VELMO_ANIMATION_BINDING("VelmoEngine.Animation::INTERNAL_CALL_Sample", Animation_Sample),
    VELMO_ANIMATION_BINDING("VelmoEngine.Animation::get_isPlaying", Animation_get_isPlaying),
    VELMO_ANIMATION_BINDING("VelmoEngine.Animation::IsPlaying", Animation_IsPlaying),
    VELMO_ANIMATION_BINDING("VelmoEngine.Animation::GetState", Animation_GetState),
    VELMO_ANIMATION_BINDING("VelmoEngine.Animation::PlayDefaultAnimation", Animation_PlayDefaultAnimation),
    VELMO_ANIMATION_BINDING("VelmoEngine.Animation::Play", Animation_Play),
    VELMO_ANIMATION_BINDING("VelmoEngine.Animation::CrossFade", Animation_CrossFade),
    VELMO_ANIMATION_BINDING("VelmoEngine.Animation::Blend", Animation_Blend),
    VELMO_ANIMATION_BINDING("VelmoEngine.Animation::CrossFadeQueued", Animation_CrossFadeQueued),
    VELMO_ANIMATION_BINDING("VelmoEngine.Animation::PlayQueued", Animation_PlayQueued),
    VELMO_ANIMATION_BINDING("VelmoEngine.Animation::AddClip", Animation_AddClip),
    VELMO_ANIMATION_BINDING("VelmoEngine.Animation::GetStateAtIndex", Animation_GetStateAtIndex),
    VELMO_ANIMATION_BINDING("VelmoEngine.Animation::GetStateCount", Animation_GetStateCount),
    VELMO_ANIMATION_BINDING("VelmoEngine.AnimationState::set_enabled", State_set_enabled),
    VELMO_ANIMATION_BINDING("VelmoEngine.AnimationState::set_weight", State_set_weight),
    VELMO_ANIMATION_BINDING("VelmoEngine.AnimationState::get_time", State_get_time),
    VELMO_ANIMATION_BINDING("VelmoEngine.AnimationState::set_time", State_set_time),
    VELMO_ANIMATION_BINDING("VelmoEngine.AnimationState::get_normalizedTime", State_get_normalizedTime),
    VELMO_ANIMATION_BINDING("VelmoEngine.AnimationState::set_normalizedTime", State_set_normalizedTime),
    VELMO_ANIMATION_BINDING("VelmoEngine.AnimationState::set_speed", State_set_speed),
    VELMO_ANIMATION_BINDING("VelmoEngine.AnimationState::get_length", State_get_length),
    VELMO_ANIMATION_BINDING("VelmoEngine.AnimationState::set_layer", State_set_layer),
    VELMO_ANIMATION_BINDING("VelmoEngine.AnimationState::get_clip", State_get_clip),
    VELMO_ANIMATION_BINDING("VelmoEngine.AnimationState::get_name", State_get_name),
    VELMO_ANIMATION_BINDING("VelmoEngine.AnimationState::set_blendMode", State_set_blendMode),
    VELMO_ANIMATION_BINDING("VelmoEngine.AnimationState::AddMixingTransform", State_AddMixingTransform),
    VELMO_ANIMATION_BINDING("VelmoEngine.AnimationClip::Internal_CreateAnimationClip", Clip_Internal_CreateAnimationClip),
    VELMO_ANIMATION_BINDING("VelmoEngine.AnimationClip::get_length", Clip_get_length),
    VELMO_ANIMATION_BINDING("VelmoEngine.AnimatorClipInfo::InstanceIDToAnimationClipPPtr", ClipInfo_InstanceIDToAnimationClipPPtr),
    VELMO_ANIMATION_BINDING("VelmoEngine.Playables.PlayableHandle::IsValid_Injected", PlayableHandle_IsValid),
    VELMO_ANIMATION_BINDING("VelmoEngine.Playables.PlayableHandle::GetPlayableType_Injected", PlayableHandle_GetPlayableType),
};
#undef VELMO_ANIMATION_BINDING
}

namespace
{
ScriptingClassPtr EventClass() { return FindScriptingClass("VelmoEngine.AnimationModule.dll", "VelmoEngine", "AnimationEvent"); }

// Writes one field by name. A name the class does not have is skipped without an error. T is
// stored as raw bytes at the field's offset, so it must have the same size and layout as the
// managed field; callers spell it out instead of leaving it to deduction.
template<class T>
void SetField(ScriptingObjectPtr object, ScriptingClassPtr klass, const char* name, T value)
{
    if (ScriptingFieldPtr field = ScriptingClassGetFieldByName(klass, name))
        *reinterpret_cast<T*>(reinterpret_cast<char*>(object) + ScriptingFieldGetOffset(field)) = value;
}

// Who sent the event: 1 a legacy state, 2 an animator, 0 a script.
int32_t EventSource(const AnimationEvent& event)
{
    // The legacy state is tested first, so an event that carries both a state and clip info counts
    // as 1.
    if (event.stateSender)
        return 1;
    return event.animatorClipInfo ? 2 : 0;
}

// Builds the script's copy of a native event, field by field. Returns null if the class is missing
// or the object cannot be created, so the caller must be ready for that.
ScriptingObjectPtr NewManagedEvent(const AnimationEvent& event)
{
    ScriptingClassPtr klass = EventClass();
    ScriptingObjectPtr object = klass ? ScriptingObjectNew(klass) : nullptr;
    if (!object)
        return nullptr;
    SetField<float>(object, klass, "m_Time", event.time);
    SetField<ScriptingStringPtr>(object, klass, "m_FunctionName", ScriptingStringNew(event.functionName.c_str()));
    SetField<ScriptingStringPtr>(object, klass, "m_StringParameter", ScriptingStringNew(event.data.c_str()));
    SetField<ScriptingObjectPtr>(object, klass, "m_ObjectReferenceParameter", GetOrCreateManagedWrapper(event.objectReferenceParameter));
    SetField<float>(object, klass, "m_FloatParameter", event.floatParameter);
    SetField<int32_t>(object, klass, "m_IntParameter", event.intParameter);
    SetField<int32_t>(object, klass, "m_MessageOptions", event.messageOptions);
    SetField<int32_t>(object, klass, "m_Source", EventSource(event));
    // For an event that no legacy state sent, WrapperOf turns the null sender into a null field.
    SetField<ScriptingObjectPtr>(object, klass, "m_StateSender", WrapperOf(event.stateSender));
    // The two animator records are optional and are copied by value. Without them the fields stay
    // as they were in the new object, and m_Source tells the script which sender applies.
    if (event.animatorStateInfo)
        SetField<AnimatorStateInfo>(object, klass, "m_AnimatorStateInfo", *event.animatorStateInfo);
    if (event.animatorClipInfo)
        SetField<AnimatorClipInfo>(object, klass, "m_AnimatorClipInfo", *event.animatorClipInfo);
    return object;
}
}

// Connects the animation code to scripting through hooks, so that code needs no knowledge of the
// managed classes used here.
void InstallAnimationScripting()
{
    AnimationEventScripting scripting;
    scripting.getEventClass = &EventClass;
    scripting.newEvent = &NewManagedEvent;
    SetAnimationEventScripting(scripting);
    // An animator's clips send their events through the same dispatch as
    // the legacy states: to the scripts on the animator's object.
    SetFireAnimationEventFunction(&FireAnimationEvent);
    // The state destructor skips the clearing while this hook is unset, which would leave a stale
    // pointer in the wrapper. It therefore has to be installed before any state with a wrapper is
    // destroyed.
    SetAnimationStateWrapperClearFunction(&ClearStateWrapper);
}

void RegisterAnimationInternalCalls()
{
    // The hooks go in first, so they are in place by the time a registered call can be reached.
    InstallAnimationScripting();
    for (const Binding& b : kAnimationScriptBindings)
        xentra_register_internal_call(b.name, b.function);
}

// Hands out the same table without installing the hooks; a caller that uses this way has to run
// InstallAnimationScripting itself.
InternalCallTable GetAnimationInternalCallTable() { return MakeInternalCallTable(kAnimationScriptBindings); }

// Worked out from the array's size, so it follows the table when entries are added or removed.
int GetAnimationInternalCallCount() { return static_cast<int>(sizeof(kAnimationScriptBindings) / sizeof(kAnimationScriptBindings[0])); }
