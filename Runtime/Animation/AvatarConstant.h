#pragma once
// The run-time blob of an avatar: the animated hierarchy's skeleton with its
// bind and default poses, the identifiers its nodes are bound by, an optional
// humanoid description (human skeleton, bone, hand, handle and collider
// tables, proportions) and the generic root-motion setup. Plain data in the
// avatar's block allocator.

#include <cstdint>

#include "Runtime/Animation/Skeleton.h"

namespace orvane::memory { class Allocator; }

namespace kinetra
{
namespace memory = ::orvane::memory;

enum
{
    kHumanBoneCount = 25,
    kHandBoneCount = 15
};

struct Hand
{
    KINETRA_BLOB_RECORD("Hand");
    Hand();
    int32_t m_HandBoneIndex[kHandBoneCount];
};

struct Handle
{
    KINETRA_BLOB_RECORD("Handle");
    xform m_X;
    uint32_t m_ParentHumanIndex = 0xFFFFFFFFu;
    uint32_t m_ID = 0xFFFFFFFFu;
};

struct Collider
{
    KINETRA_BLOB_RECORD("Collider");
    xform m_X;
    uint32_t m_Type = 1;
    uint32_t m_XMotionType = 0, m_YMotionType = 0, m_ZMotionType = 0;
    float m_MinLimitX = 0, m_MaxLimitX = 0, m_MaxLimitY = 0, m_MaxLimitZ = 0;
};

struct Human
{
    KINETRA_BLOB_RECORD("Human");
    // The defaults of InitHuman.
    Human();
    xform m_RootX;
    OffsetPtr<Skeleton> m_Skeleton;
    OffsetPtr<SkeletonPose> m_SkeletonPose;
    OffsetPtr<Hand> m_LeftHand;
    OffsetPtr<Hand> m_RightHand;
    BlobArray<Handle> m_Handles;
    BlobArray<Collider> m_ColliderArray;
    int32_t m_HumanBoneIndex[kHumanBoneCount];
    float m_HumanBoneMass[kHumanBoneCount];
    int32_t m_ColliderIndex[kHumanBoneCount];
    float m_Scale;
    float m_ArmTwist, m_ForeArmTwist, m_UpperLegTwist, m_LegTwist;
    float m_ArmStretch, m_LegStretch;
    float m_FeetSpacing;
    bool m_HasLeftHand, m_HasRightHand, m_HasTDoF;
};

struct AvatarConstant
{
    KINETRA_BLOB_RECORD("AvatarConstant");
    OffsetPtr<Skeleton> m_AvatarSkeleton;
    OffsetPtr<SkeletonPose> m_AvatarSkeletonPose;
    OffsetPtr<SkeletonPose> m_DefaultPose;
    BlobArray<uint32_t> m_SkeletonNameIDArray;
    OffsetPtr<Human> m_Human;
    BlobArray<int32_t> m_HumanSkeletonIndexArray;
    BlobArray<int32_t> m_HumanSkeletonReverseIndexArray;
    int32_t m_RootMotionBoneIndex = -1;
    xform m_RootMotionBoneX;
    OffsetPtr<Skeleton> m_RootMotionSkeleton;
    OffsetPtr<SkeletonPose> m_RootMotionSkeletonPose;
    BlobArray<int32_t> m_RootMotionSkeletonIndexArray;

    // A human is there and its skeleton has nodes.
    bool IsHuman() const
    {
        const Human* human = m_Human.Get();
        return human && human->m_Skeleton.Get() && human->m_Skeleton.Get()->GetNodeCount() != 0;
    }
};

// A run-time avatar constant over records of the caller's; index arrays
// come from the allocator and are freed by FreeAvatarConstant with the record.
AvatarConstant* MakeAvatarConstant(Skeleton* skeleton, SkeletonPose* pose, SkeletonPose* defaultPose, Human* human, Skeleton* rootMotionSkeleton,
                                   int32_t rootMotionBoneIndex, const xform& rootMotionBoneX, memory::Allocator& allocator);
void FreeAvatarConstant(AvatarConstant* constant, memory::Allocator& allocator);

// For each node of `from`, the node of `to` with the same identifier, or -1.
void SkeletonBuildIndexMap(const Skeleton& from, const Skeleton& to, int32_t* map);

// Checks the avatar skeleton and its poses; false with the reason when the
// blob cannot be used at all.
bool ValidateAvatarSkeleton(const AvatarConstant& constant, core::string& reason);
// Checks the humanoid description against the skeletons and what the
// humanoid maths rely on; false with the reason when it cannot be used.
bool ValidateHuman(const AvatarConstant& constant, core::string& reason);
} // namespace kinetra
