#include "Managed/VelmoEngine/PlayableAnimationStructs.h"

#include "Managed/VelmoEngine/InternalCalls.h"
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
    static InternalCall<XentraReflectionType* (*)(PlayableHandle*)> s_Call(
        "VelmoEngine.Playables.PlayableHandle::GetPlayableType_Injected(VelmoEngine.Playables.PlayableHandle&)");
    return s_Call(this);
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

void RegisterPlayableAnimationStructs(XentraImage* image)
{
    const uint16_t ctor = kXentraMethodPublic | kXentraMethodSpecialName;
    const uint16_t cctor = kXentraMethodPrivate | kXentraMethodSpecialName;
    XentraClassBuilder<PlayableHandle>(image, "VelmoEngine.Playables", "PlayableHandle")
        .Field("m_Handle", &PlayableHandle::m_Handle, kXentraFieldPrivate)
        .Field("m_Version", &PlayableHandle::m_Version, kXentraFieldPrivate)
        .Method("IsValid", &PlayableHandle::IsValid)
        .Method("GetPlayableType", &PlayableHandle::GetPlayableType);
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
