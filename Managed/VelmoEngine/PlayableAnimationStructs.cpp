#include "Managed/VelmoEngine/PlayableAnimationStructs.h"

#include "Managed/VelmoEngine/InternalCalls.h"
#include "Managed/VelmoEngine/Object.h"

#include <cstring>

#include "Runtime/Containers/String.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
namespace
{
AnimationLayerMixerPlayable s_NullLayerMixer;
AnimationOffsetPlayable s_NullOffset;
AnimatorControllerPlayable s_NullController;

[[noreturn]] void RaiseSystem(const char* name, const char* message)
{
    XentraException* e = xentra_exception_from_name_msg(xentra_get_corlib(), "System", name, message);
    if (!e)
        e = xentra_get_exception_argument(message, "handle");
    xentra_raise_exception(e);
}

Playable s_NullPlayable;
PlayableOutput s_NullOutput;
XentraArray* s_NoBindings = nullptr;
double s_DefaultDuration = 0;
const int32_t kObjectHeaderSize = 16;

void StaticCtorPlayable() { s_NullPlayable.m_Handle = PlayableHandle::Null(); }
void StaticCtorPlayableOutput() { s_NullOutput.m_Handle = PlayableOutputHandle::Null(); }
void StaticCtorPlayableBinding()
{
    s_NoBindings = xentra_array_new(XentraClassBinding<PlayableBinding>::klass, 0);
    s_DefaultDuration = PlayableBinding::kDefaultDuration;
}

// The class library's hashes: a native pointer folds its two halves, an
// int32 is itself.
int32_t HandleHash(const void* pointer, int32_t version)
{
    const uint64_t p = reinterpret_cast<uintptr_t>(pointer);
    return static_cast<int32_t>(static_cast<uint32_t>(p) ^ static_cast<uint32_t>(p >> 32)) ^ version;
}

void StaticCtorLayerMixer() { s_NullLayerMixer.m_Handle = PlayableHandle::Null(); }
void StaticCtorOffset() { s_NullOffset.m_Handle = PlayableHandle::Null(); }
void StaticCtorController()
{
    s_NullController.m_Handle = PlayableHandle::Null();
}
bool OffsetEqualsBoxed(AnimationOffsetPlayable* self, XentraObject* other)
{
    if (!other || xentra_object_get_class(other) != XentraClassBinding<AnimationOffsetPlayable>::klass)
        return false;
    const AnimationOffsetPlayable* unboxed = static_cast<const AnimationOffsetPlayable*>(xentra_object_unbox(other));
    return self->m_Handle.Equals(unboxed->m_Handle);
}
}

bool PlayableHandle::IsValid()
{
    static InternalCall<bool (*)(PlayableHandle*)> s_Call(
        "VelmoEngine.Playables.PlayableHandle::IsValid_Injected(VelmoEngine.Playables.PlayableHandle&)");
    return s_Call(this);
}

XentraReflectionType* PlayableHandle::GetPlayableType()
{
    // The internal call refuses handles that are not valid.
    if (!IsValid())
        return nullptr;
    static InternalCall<XentraReflectionType* (*)(PlayableHandle*)> s_Call(
        "VelmoEngine.Playables.PlayableHandle::GetPlayableType_Injected(VelmoEngine.Playables.PlayableHandle&)");
    return s_Call(this);
}

bool PlayableHandle::IsPlayableOfClass(XentraClass* klass)
{
    XentraReflectionType* type = GetPlayableType();
    return klass && type && type == xentra_class_get_type_object(klass);
}

PlayableHandle PlayableHandle::Unbox(XentraObject* boxed)
{
    if (boxed == nullptr)
        xentra_raise_exception(xentra_exception_from_class_msg(xentra_core_classes().nullReferenceException, ""));
    if (xentra_object_get_class(boxed) != XentraClassBinding<PlayableHandle>::klass)
        xentra_raise_exception(xentra_exception_from_class_msg(xentra_core_classes().invalidCastException, "Specified cast is not valid."));
    return *static_cast<const PlayableHandle*>(xentra_object_unbox(boxed));
}

bool PlayableHandle::EqualsObject(XentraObject* other)
{
    if (!other || xentra_object_get_class(other) != XentraClassBinding<PlayableHandle>::klass)
        return false;
    return Equals(*static_cast<const PlayableHandle*>(xentra_object_unbox(other)));
}

bool PlayableOutputHandle::EqualsObject(XentraObject* other)
{
    if (!other || xentra_object_get_class(other) != XentraClassBinding<PlayableOutputHandle>::klass)
        return false;
    return Equals(*static_cast<const PlayableOutputHandle*>(xentra_object_unbox(other)));
}

int32_t PlayableHandle::GetHashCode() const { return HandleHash(m_Handle, m_Version); }
int32_t PlayableOutputHandle::GetHashCode() const { return HandleHash(m_Handle, m_Version); }

Playable Playable::get_Null() { return Playable{PlayableHandle::Null()}; }
PlayableOutput PlayableOutput::get_Null() { return PlayableOutput{PlayableOutputHandle::Null()}; }

XentraObject* PlayableBehaviour::Clone()
{
    // A new object of the behaviour's own class with every field copied.
    XentraClass* klass = xentra_object_get_class(this);
    XentraObject* copy = xentra_object_new(klass);
    const int32_t size = klass->GetInstanceSize();
    if (copy && size > kObjectHeaderSize)
        memcpy(reinterpret_cast<char*>(copy) + kObjectHeaderSize, reinterpret_cast<const char*>(this) + kObjectHeaderSize,
               static_cast<size_t>(size - kObjectHeaderSize));
    return copy;
}

void CheckPlayableKind(PlayableHandle& handle, XentraClass* structClass, const char* structName)
{
    if (!handle.IsValid())
        return;
    XentraReflectionType* type = handle.GetPlayableType();
    if (!structClass || type != structClass->GetTypeObject())
    {
        core::string message = core::string("Can't set handle: the playable is not an ") + structName + ".";
        RaiseSystem("InvalidCastException", message.c_str());
    }
}

void AnimationClipPlayable::Ctor(PlayableHandle handle) { m_Handle = handle; }
void AnimationMixerPlayable::Ctor(PlayableHandle handle) { m_Handle = handle; }
void AnimationMotionXToDeltaPlayable::Ctor(PlayableHandle handle) { m_Handle = handle; }
void AnimationLayerMixerPlayable::Ctor(PlayableHandle handle)
{
    CheckPlayableKind(handle, XentraClassBinding<AnimationLayerMixerPlayable>::klass, "AnimationLayerMixerPlayable");
    m_Handle = handle;
}
void AnimationOffsetPlayable::Ctor(PlayableHandle handle)
{
    CheckPlayableKind(handle, XentraClassBinding<AnimationOffsetPlayable>::klass, "AnimationOffsetPlayable");
    m_Handle = handle;
}
void AnimatorControllerPlayable::Ctor(PlayableHandle handle)
{
    m_Handle = PlayableHandle::Null();
    SetHandle(handle);
}
void AnimatorControllerPlayable::SetHandle(PlayableHandle handle)
{
    if (m_Handle.IsValid())
        RaiseSystem("InvalidOperationException", "Cannot call IPlayable.SetHandle on an instance that already contains a valid handle.");
    CheckPlayableKind(handle, XentraClassBinding<AnimatorControllerPlayable>::klass, "AnimatorControllerPlayable");
    m_Handle = handle;
}

void RegisterPlayableHandleClasses(XentraImage* image)
{
    const uint16_t ctor = kXentraMethodPublic | kXentraMethodSpecialName;
    const uint16_t cctor = kXentraMethodPrivate | kXentraMethodSpecialName;
    const char* playables = "VelmoEngine.Playables";
    const uint16_t staticInit = kXentraFieldPrivate | kXentraFieldStatic | kXentraFieldInitOnly;
    XentraClassBuilder<PlayableHandle>(image, playables, "PlayableHandle")
        .Field("m_Handle", &PlayableHandle::m_Handle, kXentraFieldPrivate)
        .Field("m_Version", &PlayableHandle::m_Version, kXentraFieldPrivate)
        .Method("IsValid", &PlayableHandle::IsValid)
        .Method("GetPlayableType", &PlayableHandle::GetPlayableType)
        .Method("get_Null", &PlayableHandle::get_Null)
        .Method("CompareVersion", &PlayableHandle::CompareVersion)
        .Method("op_Equality", &PlayableHandle::op_Equality)
        .Method("op_Inequality", &PlayableHandle::op_Inequality)
        .Method("Equals", &PlayableHandle::Equals)
        .Method("Equals", &PlayableHandle::EqualsObject)
        .Method("GetHashCode", &PlayableHandle::GetHashCode);
    XentraClassBuilder<PlayableOutputHandle>(image, playables, "PlayableOutputHandle")
        .Field("m_Handle", &PlayableOutputHandle::m_Handle, kXentraFieldPrivate)
        .Field("m_Version", &PlayableOutputHandle::m_Version, kXentraFieldPrivate)
        .Method("get_Null", &PlayableOutputHandle::get_Null)
        .Method("CompareVersion", &PlayableOutputHandle::CompareVersion)
        .Method("op_Equality", &PlayableOutputHandle::op_Equality)
        .Method("op_Inequality", &PlayableOutputHandle::op_Inequality)
        .Method("Equals", &PlayableOutputHandle::Equals)
        .Method("Equals", &PlayableOutputHandle::EqualsObject)
        .Method("GetHashCode", &PlayableOutputHandle::GetHashCode);
    XentraClassBuilder<Playable>(image, playables, "Playable")
        .Field("m_Handle", &Playable::m_Handle, kXentraFieldPrivate)
        .StaticField("m_NullPlayable", &s_NullPlayable, staticInit)
        .Method(".cctor", &StaticCtorPlayable, cctor)
        .Method("get_Null", &Playable::get_Null)
        .Method("GetHandle", &Playable::GetHandle)
        .Method("Equals", &Playable::Equals);
    XentraClassBuilder<PlayableOutput>(image, playables, "PlayableOutput")
        .Field("m_Handle", &PlayableOutput::m_Handle, kXentraFieldPrivate)
        .StaticField("m_NullPlayableOutput", &s_NullOutput, staticInit)
        .Method(".cctor", &StaticCtorPlayableOutput, cctor)
        .Method("get_Null", &PlayableOutput::get_Null)
        .Method("GetHandle", &PlayableOutput::GetHandle)
        .Method("Equals", &PlayableOutput::Equals);
    XentraClassBuilder<PlayableBinding>(image, playables, "PlayableBinding")
        .Field("<streamName>k__BackingField", &PlayableBinding::m_StreamName, kXentraFieldPrivate)
        .Field("<sourceObject>k__BackingField", &PlayableBinding::m_SourceObject, kXentraFieldPrivate)
        .Field("<sourceBindingType>k__BackingField", &PlayableBinding::m_SourceBindingType, kXentraFieldPrivate)
        .StaticField("None", &s_NoBindings, kXentraFieldPublic | kXentraFieldStatic | kXentraFieldInitOnly)
        .StaticField("DefaultDuration", &s_DefaultDuration, kXentraFieldPublic | kXentraFieldStatic | kXentraFieldInitOnly)
        .Method(".cctor", &StaticCtorPlayableBinding, cctor);
    XentraClassBuilder<PlayableBehaviour>(image, playables, "PlayableBehaviour")
        .Method(".ctor", &PlayableBehaviour::Ctor, ctor)
        .VirtualMethod("Clone", &PlayableBehaviour::Clone);
}

void RegisterPlayableAnimationStructs(XentraImage* image)
{
    const uint16_t ctor = kXentraMethodPublic | kXentraMethodSpecialName;
    const uint16_t cctor = kXentraMethodPrivate | kXentraMethodSpecialName;
    // The handles belong to the core module; alone, this module brings them.
    XentraClass* engineObject = XentraClassBinding<Object>::klass;
    if (!engineObject || !engineObject->GetImage()->GetClass("VelmoEngine.Playables", "PlayableHandle"))
        RegisterPlayableHandleClasses(image);
    const char* ns = "VelmoEngine.Animations";
    XentraClassBuilder<AnimationClipPlayable>(image, ns, "AnimationClipPlayable")
        .Field("m_Handle", &AnimationClipPlayable::m_Handle, kXentraFieldPrivate)
        .Method(".ctor", &AnimationClipPlayable::Ctor, ctor)
        .Method("GetHandle", &AnimationClipPlayable::GetHandle)
        .Method("Equals", &AnimationClipPlayable::Equals);
    XentraClassBuilder<AnimationMixerPlayable>(image, ns, "AnimationMixerPlayable")
        .Field("m_Handle", &AnimationMixerPlayable::m_Handle, kXentraFieldPrivate)
        .Method(".ctor", &AnimationMixerPlayable::Ctor, ctor)
        .Method("GetHandle", &AnimationMixerPlayable::GetHandle)
        .Method("Equals", &AnimationMixerPlayable::Equals);
    XentraClassBuilder<AnimationMotionXToDeltaPlayable>(image, ns, "AnimationMotionXToDeltaPlayable")
        .Field("m_Handle", &AnimationMotionXToDeltaPlayable::m_Handle, kXentraFieldPrivate)
        .Method(".ctor", &AnimationMotionXToDeltaPlayable::Ctor, ctor)
        .Method("GetHandle", &AnimationMotionXToDeltaPlayable::GetHandle)
        .Method("Equals", &AnimationMotionXToDeltaPlayable::Equals);
    XentraClassBuilder<AnimationLayerMixerPlayable>(image, ns, "AnimationLayerMixerPlayable")
        .Field("m_Handle", &AnimationLayerMixerPlayable::m_Handle, kXentraFieldPrivate)
        .StaticField("m_NullPlayable", &s_NullLayerMixer, kXentraFieldPrivate | kXentraFieldStatic | kXentraFieldInitOnly)
        .Method(".ctor", &AnimationLayerMixerPlayable::Ctor, ctor)
        .Method(".cctor", &StaticCtorLayerMixer, cctor)
        .Method("GetHandle", &AnimationLayerMixerPlayable::GetHandle)
        .Method("Equals", &AnimationLayerMixerPlayable::Equals);
    XentraClassBuilder<AnimationOffsetPlayable>(image, ns, "AnimationOffsetPlayable")
        .Field("m_Handle", &AnimationOffsetPlayable::m_Handle, kXentraFieldPrivate)
        .StaticField("m_NullPlayable", &s_NullOffset, kXentraFieldPrivate | kXentraFieldStatic | kXentraFieldInitOnly)
        .Method(".ctor", &AnimationOffsetPlayable::Ctor, ctor)
        .Method(".cctor", &StaticCtorOffset, cctor)
        .Method("GetHandle", &AnimationOffsetPlayable::GetHandle)
        .Method("Equals", &AnimationOffsetPlayable::Equals)
        .InstanceMethod("Equals", &OffsetEqualsBoxed);
    XentraClassBuilder<AnimationPlayableOutput>(image, ns, "AnimationPlayableOutput")
        .Field("m_Handle", &AnimationPlayableOutput::m_Handle, kXentraFieldPrivate)
        .Method("GetHandle", &AnimationPlayableOutput::GetHandle)
        .Method("Equals", &AnimationPlayableOutput::Equals);
    XentraClassBuilder<AnimatorControllerPlayable>(image, ns, "AnimatorControllerPlayable")
        .Field("m_Handle", &AnimatorControllerPlayable::m_Handle, kXentraFieldPrivate)
        .StaticField("m_NullPlayable", &s_NullController, kXentraFieldPrivate | kXentraFieldStatic | kXentraFieldInitOnly)
        .Method(".ctor", &AnimatorControllerPlayable::Ctor, ctor)
        .Method(".cctor", &StaticCtorController, cctor)
        .Method("GetHandle", &AnimatorControllerPlayable::GetHandle)
        .Method("Equals", &AnimatorControllerPlayable::Equals)
        .Method("SetHandle", &AnimatorControllerPlayable::SetHandle);
}
} // namespace VelmoEngine
