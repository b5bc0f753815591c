/*
 * Serialises the avatar blob, upgrades blobs stored under older versions, assembles avatar
 * constants at run time and checks a blob before it is used. AvatarConstant::Transfer walks down
 * through Human, and on reading it runs the upgrades last, because they work from fields that must
 * already be loaded. MakeAvatarConstant links records of the caller's and allocates index arrays,
 * which FreeAvatarConstant gives back to the same allocator. In the index arrays -1 means "no
 * node", and the validators accept it except for the bones the humanoid maths require.
 * ValidateHuman dereferences the human and its skeleton without a test, so it may be called only
 * when IsHuman() holds.
 */
#include "Runtime/Animation/AvatarConstant.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Animation/AnimatorBlobTransfer.h"
#include "Runtime/Animation/HumanTables.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferInstantiation.h"
#include "Runtime/Utilities/Word.h"

namespace kinetra
{
namespace
{
// A fixed-capacity table stored as "staticvector": a count and the entries.
// Readers keep at most the capacity; `read` receives how many were kept.
template<class T, int N>
struct StaticVectorRef
{
    // Borrowed from the caller; it must point at N or more elements, since writing copies N of
    // them.
    T* data;
    // May be null when the caller does not need the count.
    int* read;
    static const char* GetTypeString() { return "staticvector"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Entries pass through a temporary array, so a stored count above N cannot run past the
        // end of `data`.
        dynamic_array<T> temp(kMemTempAlloc);
        // Writing puts out all N entries, including unset ones; there is no separate count of used
        // entries.
        if (!transfer.IsReading())
            temp.assign(data, data + N);
        transfer.TransferSTLStyleArray(temp);
        if (!transfer.IsReading())
            return;
        // With N = 25, a stored table of 24 entries fills slots 0 to 23 and slot 24 keeps the
        // value it had; a stored table of 30 keeps the first 25.
        const int kept = std::min<int>(static_cast<int>(temp.size()), N);
        for (int i = 0; i < kept; ++i)
            data[i] = temp[i];
        // This is the count after the limit: 30 stored entries with N = 25 report 25.
        if (read)
            *read = kept;
    }
};

// N is deduced from the array reference, so the capacity always matches the member's declaration.
template<int N, class T, class TransferFunction>
void TransferStatic(TransferFunction& transfer, T (&data)[N], const char* name, int* read = nullptr)
{
    StaticVectorRef<T, N> ref{data, read};
    transfer.Transfer(ref, name);
}

// Empties the array before allocating, so a failed allocation leaves count 0 and a null pointer
// rather than a count without elements. A count of 0 succeeds with an empty array, and callers
// must then not expect a pointer.
template<class T>
bool SetBlobArray(BlobArray<T>& array, uint32_t count)
{
    array.count = 0;
    array.data.Set(nullptr);
    if (count == 0)
        return true;
    T* elements = NewBlobElements<T>(count);
    if (!elements)
        return false;
    array.count = count;
    array.data.Set(elements);
    return true;
}

// Older avatars kept their root motion over the avatar skeleton itself.
void MakeRootMotionSkeletonCopy(AvatarConstant& a)
{
    const Skeleton* source = a.m_AvatarSkeleton.Get();
    if (!source)
        return;
    // The copy is linked into the avatar only once its three arrays exist and are filled; an early
    // return leaves m_RootMotionSkeleton as it was.
    Skeleton* copy = NewBlobRecord<Skeleton>();
    if (!copy)
        return;
    const uint32_t n = source->GetNodeCount();
    if (!SetBlobArray(copy->m_Node, n) || !SetBlobArray(copy->m_ID, n) || !SetBlobArray(copy->m_AxesArray, source->m_AxesArray.Size()))
        return;
    std::copy(source->m_Node.Begin(), source->m_Node.Begin() + n, copy->m_Node.Begin());
    // The source may have fewer identifiers than nodes, so the smaller count bounds the read.
    std::copy(source->m_ID.Begin(), source->m_ID.Begin() + std::min(n, source->m_ID.Size()), copy->m_ID.Begin());
    std::copy(source->m_AxesArray.Begin(), source->m_AxesArray.Begin() + source->m_AxesArray.Size(), copy->m_AxesArray.Begin());
    a.m_RootMotionSkeleton.Set(copy);

    SkeletonPose* pose = NewBlobRecord<SkeletonPose>();
    if (!pose || !SetBlobArray(pose->m_X, n))
        return;
    // The bind pose is optional and may be shorter than the skeleton; only the transforms it has
    // are copied.
    if (const SkeletonPose* bind = a.m_AvatarSkeletonPose.Get())
        std::copy(bind->m_X.Begin(), bind->m_X.Begin() + std::min(n, bind->m_X.Size()), pose->m_X.Begin());
    a.m_RootMotionSkeletonPose.Set(pose);

    if (!SetBlobArray(a.m_RootMotionSkeletonIndexArray, n))
        return;
    // The copy keeps the node order of the avatar skeleton, so the map is the identity: node 3 of
    // the copy is node 3 of the avatar.
    for (uint32_t i = 0; i < n; ++i)
        a.m_RootMotionSkeletonIndexArray.Begin()[i] = static_cast<int32_t>(i);
}

// reverse[j] = i for every human node i mapped to avatar node j; entries
// naming no avatar node are skipped.
void BuildReverseIndex(const BlobArray<int32_t>& forward, int32_t* reverse, uint32_t avatarNodes)
{
    // Avatar nodes outside the human skeleton are never visited by the second loop, so they need
    // their -1 beforehand.
    for (uint32_t j = 0; j < avatarNodes; ++j)
        reverse[j] = -1;
    for (uint32_t i = 0; i < forward.Size(); ++i)
    {
        const int32_t j = forward.Begin()[i];
        // If two human nodes name the same avatar node, the later one wins. For example, forward
        // {0, 2, -1} over 4 avatar nodes gives reverse {0, -1, 1, -1}.
        if (j >= 0 && static_cast<uint32_t>(j) < avatarNodes)
            reverse[j] = static_cast<int32_t>(i);
    }
}
} // namespace

// Starts with no finger mapped. A stored table shorter than kHandBoneCount leaves the remaining
// entries at this -1.
Hand::Hand()
{
    for (int32_t& index : m_HandBoneIndex)
        index = -1;
}

Human::Human() { InitHuman(*this); }

template<class TransferFunction>
void Hand::Transfer(TransferFunction& transfer)
{
    TransferStatic(transfer, m_HandBoneIndex, "m_HandBoneIndex");
}

template<class TransferFunction>
void Handle::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_X, "m_X");
    transfer.Transfer(m_ParentHumanIndex, "m_ParentHumanIndex");
    transfer.Transfer(m_ID, "m_ID");
}

template<class TransferFunction>
void Collider::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_X, "m_X");
    transfer.Transfer(m_Type, "m_Type");
    transfer.Transfer(m_XMotionType, "m_XMotionType");
    transfer.Transfer(m_YMotionType, "m_YMotionType");
    transfer.Transfer(m_ZMotionType, "m_ZMotionType");
    transfer.Transfer(m_MinLimitX, "m_MinLimitX");
    transfer.Transfer(m_MaxLimitX, "m_MaxLimitX");
    transfer.Transfer(m_MaxLimitY, "m_MaxLimitY");
    transfer.Transfer(m_MaxLimitZ, "m_MaxLimitZ");
}

// Stores the humanoid description and, for data of version 1, moves the bone table to the present
// order once all fields are in.
template<class TransferFunction>
void Human::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(m_RootX, "m_RootX");
    TransferBlobPointer(transfer, m_Skeleton, "m_Skeleton");
    TransferBlobPointer(transfer, m_SkeletonPose, "m_SkeletonPose");
    TransferBlobPointer(transfer, m_LeftHand, "m_LeftHand");
    TransferBlobPointer(transfer, m_RightHand, "m_RightHand");
    TransferBlobValues(transfer, m_Handles, "m_Handles");
    TransferBlobValues(transfer, m_ColliderArray, "m_ColliderArray");
    // Stays -1 unless a table is actually read, which keeps the shift below from touching bones
    // that were not loaded.
    int boneEntries = -1;
    TransferStatic(transfer, m_HumanBoneIndex, "m_HumanBoneIndex", &boneEntries);
    TransferStatic(transfer, m_HumanBoneMass, "m_HumanBoneMass");
    TransferStatic(transfer, m_ColliderIndex, "m_ColliderIndex");
    transfer.Transfer(m_Scale, "m_Scale");
    transfer.Transfer(m_ArmTwist, "m_ArmTwist");
    transfer.Transfer(m_ForeArmTwist, "m_ForeArmTwist");
    transfer.Transfer(m_UpperLegTwist, "m_UpperLegTwist");
    transfer.Transfer(m_LegTwist, "m_LegTwist");
    transfer.Transfer(m_ArmStretch, "m_ArmStretch");
    transfer.Transfer(m_LegStretch, "m_LegStretch");
    transfer.Transfer(m_FeetSpacing, "m_FeetSpacing");
    transfer.Transfer(m_HasLeftHand, "m_HasLeftHand");
    transfer.Transfer(m_HasRightHand, "m_HasRightHand");
    transfer.Transfer(m_HasTDoF, "m_HasTDoF");
    // The three bools before this leave the stream at an odd offset.
    transfer.Align();
    // The upper chest joined the bone order after the chest.
    if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(1) && boneEntries >= 0 && boneEntries <= 24)
    {
        // Runs from the top down so that each entry is moved before its slot is overwritten: old
        // entry 23 goes to 24 first, and old entry 9 goes to 10 last. Slot 9 is then free for the
        // bone old data lacks. A table of 25 entries already has that slot and is excluded by the
        // test above.
        for (int i = 23; i >= 9; --i)
            m_HumanBoneIndex[i + 1] = m_HumanBoneIndex[i];
        m_HumanBoneIndex[9] = -1;
    }
}

template<class TransferFunction>
void AvatarConstant::Transfer(TransferFunction& transfer)
{
    // Version 1 data has no root motion skeleton of its own, and data up to version 2 gets its
    // reverse index rebuilt; both are handled below on reading.
    transfer.SetVersion(3);
    TransferBlobPointer(transfer, m_AvatarSkeleton, "m_AvatarSkeleton");
    TransferBlobPointer(transfer, m_AvatarSkeletonPose, "m_AvatarSkeletonPose");
    TransferBlobPointer(transfer, m_DefaultPose, "m_DefaultPose");
    TransferBlobValues(transfer, m_SkeletonNameIDArray, "m_SkeletonNameIDArray");
    TransferBlobPointer(transfer, m_Human, "m_Human");
    TransferBlobValues(transfer, m_HumanSkeletonIndexArray, "m_HumanSkeletonIndexArray");
    TransferBlobValues(transfer, m_HumanSkeletonReverseIndexArray, "m_HumanSkeletonReverseIndexArray");
    transfer.Transfer(m_RootMotionBoneIndex, "m_RootMotionBoneIndex");
    transfer.Transfer(m_RootMotionBoneX, "m_RootMotionBoneX");
    TransferBlobPointer(transfer, m_RootMotionSkeleton, "m_RootMotionSkeleton");
    TransferBlobPointer(transfer, m_RootMotionSkeletonPose, "m_RootMotionSkeletonPose");
    TransferBlobValues(transfer, m_RootMotionSkeletonIndexArray, "m_RootMotionSkeletonIndexArray");
    transfer.Align();
    if (!transfer.IsReading())
        return;
    // An index of -1 means there is no root motion bone, and so no skeleton to make.
    if (transfer.IsVersionSmallerOrEqual(1) && m_RootMotionBoneIndex != -1)
        MakeRootMotionSkeletonCopy(*this);
    // Version 1 data takes this step as well as the one above, as both tests are true for it.
    if (transfer.IsVersionSmallerOrEqual(2) && IsHuman())
    {
        const uint32_t avatarNodes = m_AvatarSkeleton.Get() ? m_AvatarSkeleton.Get()->GetNodeCount() : 0;
        // Without avatar nodes the array is left empty and there is nothing to fill.
        if (SetBlobArray(m_HumanSkeletonReverseIndexArray, avatarNodes) && avatarNodes)
            BuildReverseIndex(m_HumanSkeletonIndexArray, m_HumanSkeletonReverseIndexArray.Begin(), avatarNodes);
    }
}

// The Transfer bodies are templates defined in this file, so the versions other files link against
// have to be produced here. Hand, Handle and Collider come along through Human.
INSTANTIATE_TEMPLATE_TRANSFER(Human);
INSTANTIATE_TEMPLATE_TRANSFER(AvatarConstant);

// `map` must have room for one entry per node of `from`. A node beyond the end of the identifier
// array gets -1 instead of a read past it.
void SkeletonBuildIndexMap(const Skeleton& from, const Skeleton& to, int32_t* map)
{
    for (uint32_t i = 0; i < from.GetNodeCount(); ++i)
        map[i] = i < from.m_ID.Size() ? SkeletonFindNode(to, from.m_ID.Begin()[i]) : -1;
}

// The skeletons, poses and human are linked, not copied, so they must live as long as the
// constant. Null is returned only when the constant itself cannot be allocated.
AvatarConstant* MakeAvatarConstant(Skeleton* skeleton, SkeletonPose* pose, SkeletonPose* defaultPose, Human* human, Skeleton* rootMotionSkeleton,
                                   int32_t rootMotionBoneIndex, const xform& rootMotionBoneX, memory::Allocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(AvatarConstant), 16);
    if (!memory)
        return nullptr;
    memset(memory, 0, sizeof(AvatarConstant));
    AvatarConstant* a = new (memory) AvatarConstant();
    a->m_AvatarSkeleton.Set(skeleton);
    a->m_AvatarSkeletonPose.Set(pose);
    a->m_DefaultPose.Set(defaultPose);
    a->m_Human.Set(human);
    a->m_RootMotionSkeleton.Set(rootMotionSkeleton);
    a->m_RootMotionBoneIndex = rootMotionBoneIndex;
    a->m_RootMotionBoneX = rootMotionBoneX;

    // Sets count and pointer only after a successful allocation. On failure the array stays empty
    // and the lambda returns null, so the fill step is skipped and the constant is still returned.
    auto makeIndex = [&](BlobArray<int32_t>& array, uint32_t count) -> int32_t* {
        if (count == 0)
            return nullptr;
        int32_t* data = static_cast<int32_t*>(allocator.Allocate(sizeof(int32_t) * count, 4));
        if (!data)
            return nullptr;
        memset(data, 0, sizeof(int32_t) * count);
        array.count = count;
        array.data.Set(data);
        return data;
    };
    // A missing skeleton on either side maps nothing: every entry stays -1.
    static const Skeleton kNoNodes;
    const Skeleton& avatarSkeleton = skeleton ? *skeleton : kNoNodes;
    const uint32_t avatarNodes = avatarSkeleton.GetNodeCount();
    // A human takes precedence: the root motion index array is built only for an avatar without
    // one, even though the root motion skeleton is linked in both cases.
    if (human)
    {
        const Skeleton& humanSkeleton = human->m_Skeleton.Get() ? *human->m_Skeleton.Get() : kNoNodes;
        if (int32_t* forward = makeIndex(a->m_HumanSkeletonIndexArray, humanSkeleton.GetNodeCount()))
            SkeletonBuildIndexMap(humanSkeleton, avatarSkeleton, forward);
        // Must follow the forward map, from which it is derived. If that array is empty, every
        // reverse entry becomes -1.
        if (int32_t* reverse = makeIndex(a->m_HumanSkeletonReverseIndexArray, avatarNodes))
            BuildReverseIndex(a->m_HumanSkeletonIndexArray, reverse, avatarNodes);
    }
    else if (rootMotionBoneIndex != -1 && rootMotionSkeleton)
    {
        if (int32_t* map = makeIndex(a->m_RootMotionSkeletonIndexArray, rootMotionSkeleton->GetNodeCount()))
            SkeletonBuildIndexMap(*rootMotionSkeleton, avatarSkeleton, map);
    }
    return a;
}

// Accepts null. Frees the three index arrays before the constant, because their pointers are
// stored in it. The linked skeletons, poses and human remain the caller's to free.
void FreeAvatarConstant(AvatarConstant* constant, memory::Allocator& allocator)
{
    if (!constant)
        return;
    if (int32_t* p = constant->m_HumanSkeletonIndexArray.Begin())
        allocator.Deallocate(p);
    if (int32_t* p = constant->m_HumanSkeletonReverseIndexArray.Begin())
        allocator.Deallocate(p);
    if (int32_t* p = constant->m_RootMotionSkeletonIndexArray.Begin())
        allocator.Deallocate(p);
    allocator.Deallocate(constant);
}

namespace
{
// Allows -1 to limit - 1: a limit of 4 accepts -1 to 3, and a limit of 0 accepts nothing but -1. A
// count of 0 passes without touching the pointer, which may then be null.
bool IndicesInRange(const int32_t* indices, uint32_t count, uint32_t limit)
{
    for (uint32_t i = 0; i < count; ++i)
        if (indices[i] < -1 || indices[i] >= static_cast<int32_t>(limit))
            return false;
    return true;
}

// A missing or empty pose is accepted; otherwise it needs exactly one transform per node.
bool PoseFits(const SkeletonPose* pose, uint32_t nodes)
{
    return !pose || pose->m_X.Size() == 0 || pose->m_X.Size() == nodes;
}
} // namespace

bool ValidateAvatarSkeleton(const AvatarConstant& a, core::string& reason)
{
    const Skeleton* skeleton = a.m_AvatarSkeleton.Get();
    // Without a skeleton the count is 0, so the checks below then reject a pose with transforms,
    // name identifiers and any root motion bone other than -1.
    const uint32_t nodes = skeleton ? skeleton->GetNodeCount() : 0;
    if (skeleton && !ValidateSkeleton(*skeleton, reason))
        return false;
    if (!PoseFits(a.m_AvatarSkeletonPose.Get(), nodes) || !PoseFits(a.m_DefaultPose.Get(), nodes))
    {
        reason = FormatString("a pose does not have one transform for each of the %u nodes", nodes);
        return false;
    }
    if (a.m_SkeletonNameIDArray.Size() != 0 && a.m_SkeletonNameIDArray.Size() != nodes)
    {
        reason = FormatString("%u name identifiers for %u nodes", a.m_SkeletonNameIDArray.Size(), nodes);
        return false;
    }
    if (a.m_RootMotionBoneIndex < -1 || a.m_RootMotionBoneIndex >= static_cast<int32_t>(nodes))
    {
        reason = FormatString("the root motion bone %d is not a node", a.m_RootMotionBoneIndex);
        return false;
    }
    if (const Skeleton* rootMotion = a.m_RootMotionSkeleton.Get())
    {
        if (!ValidateSkeleton(*rootMotion, reason))
            return false;
        if (!PoseFits(a.m_RootMotionSkeletonPose.Get(), rootMotion->GetNodeCount()))
        {
            reason = "the root motion pose does not fit its skeleton";
            return false;
        }
    }
    // The entries point into the avatar skeleton, hence its node count as the limit and not that
    // of the root motion skeleton.
    if (!IndicesInRange(a.m_RootMotionSkeletonIndexArray.Begin(), a.m_RootMotionSkeletonIndexArray.Size(), nodes))
    {
        reason = "the root motion index array names a missing node";
        return false;
    }
    return true;
}

bool ValidateHuman(const AvatarConstant& a, core::string& reason)
{
    const Human& human = *a.m_Human.Get();
    const Skeleton& skeleton = *human.m_Skeleton.Get();
    const uint32_t nodes = skeleton.GetNodeCount();
    const uint32_t avatarNodes = a.m_AvatarSkeleton.Get() ? a.m_AvatarSkeleton.Get()->GetNodeCount() : 0;
    if (!ValidateSkeleton(skeleton, reason))
        return false;
    const SkeletonPose* pose = human.m_SkeletonPose.Get();
    // Stricter than PoseFits: the human reference pose may be neither missing nor empty.
    if (!pose || pose->m_X.Size() != nodes)
    {
        reason = "the human reference pose does not fit the human skeleton";
        return false;
    }
    // Has to come before the lookups below, which use these entries to index the node array.
    if (!IndicesInRange(human.m_HumanBoneIndex, kHumanBoneCount, nodes))
    {
        reason = "a human bone names a missing node";
        return false;
    }
    // A hand is optional, but one that is present must name existing nodes or -1.
    for (const OffsetPtr<Hand>* hand : {&human.m_LeftHand, &human.m_RightHand})
        if (hand->Get() && !IndicesInRange(hand->Get()->m_HandBoneIndex, kHandBoneCount, nodes))
        {
            reason = "a finger bone names a missing node";
            return false;
        }
    // These entries index the collider array, not the nodes; with no colliders all must be -1.
    if (!IndicesInRange(human.m_ColliderIndex, kHumanBoneCount, human.m_ColliderArray.Size()))
    {
        reason = "a collider index is out of range";
        return false;
    }
    // The body frame, the limb chains and the twist segments need these.
    static const int kRequired[] = {0, 1, 2, 3, 4, 5, 6, 7, 11, 14, 15, 16, 17, 18, 19};
    // The range check let -1 through, so bones that must exist are tested separately.
    for (int bone : kRequired)
        if (human.m_HumanBoneIndex[bone] < 0)
        {
            reason = FormatString("the required bone \"%s\" is not mapped", HumanBoneName(bone));
            return false;
        }
    const int32_t hips = human.m_HumanBoneIndex[0];
    // The hips may not be the root itself, and their parent must be node 0: hips at node 1 with
    // parent 0 pass, hips below an extra node fail.
    if (hips == 0 || skeleton.m_Node.Begin()[hips].m_ParentId != 0)
    {
        reason = "the hips must be a child of the skeleton's root";
        return false;
    }
    // All of these bones are in kRequired, so their indices are known to be 0 or more and can be
    // used directly.
    for (int bone : {1, 2, 3, 4, 5, 6, 14, 15, 16, 17})
        if (skeleton.m_Node.Begin()[human.m_HumanBoneIndex[bone]].m_AxesId < 0)
        {
            reason = FormatString("the bone \"%s\" has no axes", HumanBoneName(bone));
            return false;
        }
    // The size is compared first, so the range check reads exactly as many entries as the array
    // holds. An entry of -1 is a human node without an avatar node.
    if (a.m_HumanSkeletonIndexArray.Size() != nodes || !IndicesInRange(a.m_HumanSkeletonIndexArray.Begin(), nodes, avatarNodes))
    {
        reason = "the human-to-avatar index array does not fit the skeletons";
        return false;
    }
    // The roles are swapped here: one entry per avatar node, limited by the human node count. An
    // empty array is accepted.
    if (a.m_HumanSkeletonReverseIndexArray.Size() != 0 &&
        (a.m_HumanSkeletonReverseIndexArray.Size() != avatarNodes ||
         !IndicesInRange(a.m_HumanSkeletonReverseIndexArray.Begin(), avatarNodes, nodes)))
    {
        reason = "the avatar-to-human index array does not fit the skeletons";
        return false;
    }
    return true;
}
} // namespace kinetra
