#pragma once
// The records of the animation module that cross to native code by value:
// the bones of an avatar description (SkeletonBone, HumanBone with its
// limit block) and the transition record of an animator layer. Strings
// cross as new NUL-terminated UTF-8 buffers, which the clean-up frees;
// booleans of the transition record cross as 4-byte integers.

#include <cstdint>

#include "Managed/VelmoEngine/ValueTypes.h"

class XentraImage;
class XentraString;

namespace VelmoEngine
{
struct SkeletonBone
{
    XentraString* name = nullptr;
    XentraString* parentName = nullptr;
    Vector3 position = {};
    Quaternion rotation = {};
    Vector3 scale = {};
};

struct SkeletonBoneNative
{
    char* name = nullptr;
    char* parentName = nullptr;
    float values[10] = {}; // position, rotation, scale
};
static_assert(sizeof(SkeletonBone::position) + sizeof(SkeletonBone::rotation) + sizeof(SkeletonBone::scale) == 40, "40 bytes of floats");

struct HumanLimit
{
    Vector3 m_Min = {};
    Vector3 m_Max = {};
    Vector3 m_Center = {};
    float m_AxisLength = 0;
    int32_t m_UseDefaultValues = 0;
};
static_assert(sizeof(HumanLimit) == 44, "the limit block crosses unchanged");

struct HumanBone
{
    XentraString* m_BoneName = nullptr;
    XentraString* m_HumanName = nullptr;
    HumanLimit limit;
};

struct HumanBoneNative
{
    char* boneName = nullptr;
    char* humanName = nullptr;
    HumanLimit limit;
};

struct AnimatorTransitionInfo
{
    int32_t m_FullPath = 0;
    int32_t m_UserName = 0;
    int32_t m_Name = 0;
    bool m_HasFixedDuration = false;
    float m_Duration = 0;
    float m_NormalizedTime = 0;
    bool m_AnyState = false;
    int32_t m_TransitionType = 0;

    static void MarshalToNative(const AnimatorTransitionInfo& managed, void* native);
    static AnimatorTransitionInfo MarshalFromNative(const void* native);
};

// The native transition record: the same offsets, each bool an int32.
struct AnimatorTransitionInfoNative
{
    int32_t fullPath, userName, name, hasFixedDuration;
    float duration, normalizedTime;
    int32_t anyState, transitionType;
};
static_assert(sizeof(AnimatorTransitionInfoNative) == sizeof(AnimatorTransitionInfo), "same size and offsets");

void MarshalSkeletonBoneToNative(const SkeletonBone& managed, SkeletonBoneNative& native);
SkeletonBone MarshalSkeletonBoneFromNative(const SkeletonBoneNative& native);
void CleanupSkeletonBoneNative(SkeletonBoneNative& native);
void MarshalHumanBoneToNative(const HumanBone& managed, HumanBoneNative& native);
HumanBone MarshalHumanBoneFromNative(const HumanBoneNative& native);
void CleanupHumanBoneNative(HumanBoneNative& native);

void RegisterAnimationRecordClasses(XentraImage* image);
} // namespace VelmoEngine
