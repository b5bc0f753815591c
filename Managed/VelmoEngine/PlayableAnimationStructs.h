#pragma once
// The playable handle and the animation playable structs of
// VelmoEngine.Animations: value types whose only field is a handle to a
// native playable. Validity and kind come from the playable services.

#include <cstdint>

#include "Platform/Xentra/XentraObject.h"
#include "Platform/Xentra/XentraTypes.h"

class XentraImage;
template<class T> struct XentraClassBinding;

namespace VelmoEngine
{
struct PlayableHandle
{
    void* m_Handle = nullptr;
    int32_t m_Version = 0;

    bool IsValid();
    // Null for a handle that is not valid.
    XentraReflectionType* GetPlayableType();
    bool Equals(PlayableHandle other) const { return CompareVersion(*this, other); }
    // Equals(object): false unless the argument is a boxed handle.
    bool EqualsObject(XentraObject* other);
    static bool CompareVersion(PlayableHandle a, PlayableHandle b) { return a.m_Handle == b.m_Handle && a.m_Version == b.m_Version; }
    static bool op_Equality(PlayableHandle a, PlayableHandle b) { return CompareVersion(a, b); }
    static bool op_Inequality(PlayableHandle a, PlayableHandle b) { return !CompareVersion(a, b); }
    int32_t GetHashCode() const;
    static PlayableHandle Null() { return PlayableHandle{nullptr, 10}; }
    static PlayableHandle get_Null() { return Null(); }
    // The playable is of the managed playable type T.
    template<class T> bool IsPlayableOfType() { return IsPlayableOfClass(XentraClassBinding<T>::klass); }
    // The same test on a boxed handle (null raises
    // System.NullReferenceException, another boxed value
    // System.InvalidCastException).
    template<class T> static bool IsPlayableOfType(XentraObject* boxed) { return Unbox(boxed).IsPlayableOfType<T>(); }
    static PlayableHandle Unbox(XentraObject* boxed);
    bool IsPlayableOfClass(XentraClass* klass);
};

struct PlayableOutputHandle
{
    void* m_Handle = nullptr;
    int32_t m_Version = 0;

    bool Equals(PlayableOutputHandle other) const { return CompareVersion(*this, other); }
    bool EqualsObject(XentraObject* other);
    static bool CompareVersion(PlayableOutputHandle a, PlayableOutputHandle b) { return a.m_Handle == b.m_Handle && a.m_Version == b.m_Version; }
    static bool op_Equality(PlayableOutputHandle a, PlayableOutputHandle b) { return CompareVersion(a, b); }
    static bool op_Inequality(PlayableOutputHandle a, PlayableOutputHandle b) { return !CompareVersion(a, b); }
    int32_t GetHashCode() const;
    static PlayableOutputHandle Null() { return PlayableOutputHandle{nullptr, 0x7fffffff}; }
    static PlayableOutputHandle get_Null() { return Null(); }
};

// The general playable and output, each one handle.
struct Playable
{
    PlayableHandle m_Handle;
    PlayableHandle GetHandle() { return m_Handle; }
    bool Equals(Playable other) { return m_Handle.Equals(other.m_Handle); }
    static Playable get_Null();
};

struct PlayableOutput
{
    PlayableOutputHandle m_Handle;
    PlayableOutputHandle GetHandle() { return m_Handle; }
    bool Equals(PlayableOutput other) { return m_Handle.Equals(other.m_Handle); }
    static PlayableOutput get_Null();
};

// What a playable asset's outputs bind to; it holds a reflection type and
// so never crosses to native code.
struct PlayableBinding
{
    XentraString* m_StreamName = nullptr;
    XentraObject* m_SourceObject = nullptr;
    XentraReflectionType* m_SourceBindingType = nullptr;
    static constexpr double kDefaultDuration = __builtin_inf();
};

// The base of scripted playable behaviours.
class PlayableBehaviour : public XentraObject
{
public:
    void Ctor() {}
    // A member-wise copy of the behaviour.
    XentraObject* Clone();
};

// Raises System.InvalidCastException when the handle is valid and its
// playable is not of the struct's managed type.
void CheckPlayableKind(PlayableHandle& handle, XentraClass* structClass, const char* structName);

#define VELMO_ANIMATION_PLAYABLE_STRUCT(Name)                                  \
    struct Name                                                                \
    {                                                                          \
        PlayableHandle m_Handle;                                               \
        PlayableHandle GetHandle() { return m_Handle; }                        \
        bool Equals(Name other) { return m_Handle.Equals(other.m_Handle); }    \
        void Ctor(PlayableHandle handle);                                      \
    };
VELMO_ANIMATION_PLAYABLE_STRUCT(AnimationClipPlayable)
VELMO_ANIMATION_PLAYABLE_STRUCT(AnimationLayerMixerPlayable)
VELMO_ANIMATION_PLAYABLE_STRUCT(AnimationMixerPlayable)
VELMO_ANIMATION_PLAYABLE_STRUCT(AnimationMotionXToDeltaPlayable)
VELMO_ANIMATION_PLAYABLE_STRUCT(AnimationOffsetPlayable)
#undef VELMO_ANIMATION_PLAYABLE_STRUCT

struct AnimatorControllerPlayable
{
    PlayableHandle m_Handle;
    PlayableHandle GetHandle() { return m_Handle; }
    bool Equals(AnimatorControllerPlayable other) { return m_Handle.Equals(other.m_Handle); }
    void Ctor(PlayableHandle handle);
    // Raises System.InvalidOperationException when a valid handle is held
    // already, and the kind error for a handle of another kind.
    void SetHandle(PlayableHandle handle);
};

// The output that drives an Animator: one output handle.
struct AnimationPlayableOutput
{
    PlayableOutputHandle m_Handle;
    PlayableOutputHandle GetHandle() { return m_Handle; }
    bool Equals(AnimationPlayableOutput other) { return m_Handle.Equals(other.m_Handle); }
};

// The handles, the general playable and output, the binding and the
// behaviour base: registered with the core module's classes.
void RegisterPlayableHandleClasses(XentraImage* image);
void RegisterPlayableAnimationStructs(XentraImage* image);
} // namespace VelmoEngine
