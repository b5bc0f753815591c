#pragma once
// The playable handle and the animation playable structs of
// VelmoEngine.Animations: value types whose only field is a handle to a
// native playable. Validity and kind come from the playable services.

#include <cstdint>

#include "Platform/Xentra/XentraTypes.h"

class XentraImage;

namespace VelmoEngine
{
struct PlayableHandle
{
    void* m_Handle = nullptr;
    int32_t m_Version = 0;

    bool IsValid();
    XentraReflectionType* GetPlayableType();
    bool Equals(PlayableHandle other) const { return m_Handle == other.m_Handle && m_Version == other.m_Version; }
    static PlayableHandle Null() { return PlayableHandle{nullptr, 10}; }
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

void RegisterPlayableAnimationStructs(XentraImage* image);
} // namespace VelmoEngine
