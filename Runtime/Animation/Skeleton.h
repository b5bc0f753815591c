#pragma once
// A transform hierarchy as the animator's blobs hold it: a flat skeleton
// (parent links, one identifier per node, optional joint axes) and a pose
// of it (one xform per node). Plain data inside a blob, read and written by
// every transfer stream.

#include <cstdint>

#include "Runtime/Animation/ControllerConstant.h"

namespace kinetra
{
struct SkeletonNode
{
    KINETRA_BLOB_RECORD("Node");
    int32_t m_ParentId = -1;
    int32_t m_AxesId = -1;
};

struct Limit
{
    KINETRA_BLOB_RECORD("Limit");
    float3 m_Min{1, 1, 1};
    float3 m_Max{-1, -1, -1};
};

struct Axes
{
    KINETRA_BLOB_RECORD("Axes");
    float4 m_PreQ{0, 0, 0, 1};
    float4 m_PostQ{0, 0, 0, 1};
    float3 m_Sgn{1, 1, 1};
    Limit m_Limit;
    float m_Length = 1;
    uint32_t m_Type = 3;
};

struct Skeleton
{
    KINETRA_BLOB_RECORD("Skeleton");
    BlobArray<SkeletonNode> m_Node;
    BlobArray<uint32_t> m_ID;
    BlobArray<Axes> m_AxesArray;
    uint32_t GetNodeCount() const { return m_Node.Size(); }
};

struct SkeletonPose
{
    KINETRA_BLOB_RECORD("SkeletonPose");
    BlobArray<xform> m_X;
};

// A loaded skeleton is usable when its identifiers match its nodes, every
// parent comes before its child and every axes index names an entry; the
// reason otherwise.
bool ValidateSkeleton(const Skeleton& skeleton, core::string& reason);
// A pose belongs to a skeleton when it has one transform per node.
bool ValidateSkeletonPose(const SkeletonPose& pose, const Skeleton& skeleton, core::string& reason);
// The node carrying the identifier, or -1.
int32_t SkeletonFindNode(const Skeleton& skeleton, uint32_t id);
} // namespace kinetra
