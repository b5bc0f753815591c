/*
 * Converts bone and transition records between their managed and native forms, and registers the
 * managed forms with the runtime. Bone records own heap strings on the native side, so each
 * conversion to native has to be paired with the matching clean-up call once the native reader is
 * done. Transition records hold numbers and flags only and need no clean-up. Numeric blocks are
 * copied whole, which ties this code to the field order of the structs.
 */
#include "Managed/VelmoEngine/AnimationRecords.h"

#include <cstdlib>
#include <cstring>

#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
namespace
{
// Returns a malloc buffer that the caller owns, or null for a null string. An empty string still
// gets a one-byte buffer, so the two stay distinct. A failed allocation also yields null and then
// looks like a null string.
char* NewUtf8(XentraString* s)
{
    if (!s)
        return nullptr;
    const core::string text = xentra_string_to_utf8(s);
    // The extra byte holds the terminator: a three-byte name such as "Hip" allocates and copies
    // four bytes.
    char* buffer = static_cast<char*>(std::malloc(text.size() + 1));
    if (buffer)
        std::memcpy(buffer, text.c_str(), text.size() + 1);
    return buffer;
}

// Keeps null as null, mirroring NewUtf8, so an unset name survives a round trip.
XentraString* FromUtf8(const char* s) { return s ? xentra_string_new(s) : nullptr; }

// Takes the pointer by reference and clears it, so a second clean-up of the same record frees
// null, which does nothing.
void Free(char*& s)
{
    std::free(s);
    s = nullptr;
}
} // namespace

// Overwrites both string pointers without freeing them, so the native record must not still own
// buffers from an earlier call.
void MarshalSkeletonBoneToNative(const SkeletonBone& managed, SkeletonBoneNative& native)
{
    native.name = NewUtf8(managed.name);
    native.parentName = NewUtf8(managed.parentName);
    // One copy of 40 bytes starts at position and runs on through rotation and scale. Position
    // lands in values[0] to [2], rotation in [3] to [6] and scale in [7] to [9], so the three
    // fields must stay adjacent and in this order.
    std::memcpy(native.values, &managed.position, sizeof(native.values));
}

// Leaves the native buffers allocated; freeing them remains a separate step.
SkeletonBone MarshalSkeletonBoneFromNative(const SkeletonBoneNative& native)
{
    SkeletonBone managed;
    managed.name = FromUtf8(native.name);
    managed.parentName = FromUtf8(native.parentName);
    std::memcpy(&managed.position, native.values, sizeof(native.values));
    return managed;
}

void CleanupSkeletonBoneNative(SkeletonBoneNative& native)
{
    Free(native.name);
    Free(native.parentName);
}

void MarshalHumanBoneToNative(const HumanBone& managed, HumanBoneNative& native)
{
    native.boneName = NewUtf8(managed.m_BoneName);
    native.humanName = NewUtf8(managed.m_HumanName);
    // The limit block has the same type on both sides, so plain assignment carries it over.
    native.limit = managed.limit;
}

HumanBone MarshalHumanBoneFromNative(const HumanBoneNative& native)
{
    HumanBone managed;
    managed.m_BoneName = FromUtf8(native.boneName);
    managed.m_HumanName = FromUtf8(native.humanName);
    managed.limit = native.limit;
    return managed;
}

void CleanupHumanBoneNative(HumanBoneNative& native)
{
    Free(native.boneName);
    Free(native.humanName);
}

void AnimatorTransitionInfo::MarshalToNative(const AnimatorTransitionInfo& m, void* out)
{
    // Built field by field because a managed bool fills one byte of its four-byte slot. Copying
    // the struct directly would carry the three padding bytes into the native integer.
    AnimatorTransitionInfoNative n{m.m_FullPath, m.m_UserName, m.m_Name, m.m_HasFixedDuration ? 1 : 0, m.m_Duration, m.m_NormalizedTime,
                                   m.m_AnyState ? 1 : 0, m.m_TransitionType};
    // The destination needs room for eight four-byte fields, 32 bytes in all. Copying bytes means
    // it need not be aligned.
    std::memcpy(out, &n, sizeof(n));
}

AnimatorTransitionInfo AnimatorTransitionInfo::MarshalFromNative(const void* in)
{
    AnimatorTransitionInfoNative n;
    std::memcpy(&n, in, sizeof(n));
    AnimatorTransitionInfo m;
    m.m_FullPath = n.fullPath;
    m.m_UserName = n.userName;
    m.m_Name = n.name;
    // A nonzero integer counts as true, so a native 2 becomes true here and would go back out as
    // 1.
    m.m_HasFixedDuration = n.hasFixedDuration != 0;
    m.m_Duration = n.duration;
    m.m_NormalizedTime = n.normalizedTime;
    m.m_AnyState = n.anyState != 0;
    m.m_TransitionType = n.transitionType;
    return m;
}

void RegisterAnimationRecordClasses(XentraImage* image)
{
    const char* ns = "VelmoEngine";
    XentraClassBuilder<SkeletonBone>(image, ns, "SkeletonBone")
        .Field("name", &SkeletonBone::name)
        .Field("parentName", &SkeletonBone::parentName)
        .Field("position", &SkeletonBone::position)
        .Field("rotation", &SkeletonBone::rotation)
        .Field("scale", &SkeletonBone::scale);
    // The private flag concerns the managed view only; in C++ these struct members are public,
    // which is what lets their addresses be taken here.
    XentraClassBuilder<HumanLimit>(image, ns, "HumanLimit")
        .Field("m_Min", &HumanLimit::m_Min, kXentraFieldPrivate)
        .Field("m_Max", &HumanLimit::m_Max, kXentraFieldPrivate)
        .Field("m_Center", &HumanLimit::m_Center, kXentraFieldPrivate)
        .Field("m_AxisLength", &HumanLimit::m_AxisLength, kXentraFieldPrivate)
        .Field("m_UseDefaultValues", &HumanLimit::m_UseDefaultValues, kXentraFieldPrivate);
    XentraClassBuilder<HumanBone>(image, ns, "HumanBone")
        .Field("m_BoneName", &HumanBone::m_BoneName, kXentraFieldPrivate)
        .Field("m_HumanName", &HumanBone::m_HumanName, kXentraFieldPrivate)
        .Field("limit", &HumanBone::limit);
    XentraClassBuilder<AnimatorTransitionInfo>(image, ns, "AnimatorTransitionInfo")
        .Field("m_FullPath", &AnimatorTransitionInfo::m_FullPath, kXentraFieldPrivate)
        .Field("m_UserName", &AnimatorTransitionInfo::m_UserName, kXentraFieldPrivate)
        .Field("m_Name", &AnimatorTransitionInfo::m_Name, kXentraFieldPrivate)
        .Field("m_HasFixedDuration", &AnimatorTransitionInfo::m_HasFixedDuration, kXentraFieldPrivate)
        .Field("m_Duration", &AnimatorTransitionInfo::m_Duration, kXentraFieldPrivate)
        .Field("m_NormalizedTime", &AnimatorTransitionInfo::m_NormalizedTime, kXentraFieldPrivate)
        .Field("m_AnyState", &AnimatorTransitionInfo::m_AnyState, kXentraFieldPrivate)
        .Field("m_TransitionType", &AnimatorTransitionInfo::m_TransitionType, kXentraFieldPrivate);
}
} // namespace VelmoEngine
