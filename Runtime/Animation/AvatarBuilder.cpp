/*
 * Turns a textual rig description into an avatar's blob. MakePlan first checks the description and
 * indexes it into a Plan, so a bad rig is refused before the avatar is touched. FillAvatar then
 * runs twice over that plan: once against a measuring allocator to learn the size, and once inside
 * Avatar::BuildAvatar to make the real blob, so it must allocate the same way both times. Two
 * numberings are in play: the plan speaks of avatar nodes, while FillHuman translates to the
 * smaller human skeleton through humanOf.
 */
#include "Runtime/Animation/AvatarBuilder.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Animation/AnimatorBindingNames.h"
#include "Runtime/Animation/AnimatorBlobTransfer.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/HumanMath.h"
#include "Runtime/Animation/HumanPose.h"
#include "Runtime/Animation/SkeletonPoseMaths.h"

using namespace kinetra;
using namespace kinetra::hmath;

namespace
{
// Converts degrees to radians: a limit of 90 becomes about 1.5708.
const float kDegrees = 3.14159265358979f / 180.0f;

// Measures a build: every allocation is real (the build writes into it) and
// its aligned size is counted.
class MeasuringAllocator : public memory::Allocator
{
public:
    ~MeasuringAllocator() override
    {
        for (void* p : m_Blocks)
            VELMO_FREE(kMemTempAlloc, p);
    }
    void* Allocate(size_t size, size_t alignment) override
    {
        // Rounds the running size up to the alignment, which must be a power of two, before adding
        // the block. After 10 bytes, a 4-byte block aligned to 8 starts at 16 and leaves the size
        // at 20.
        m_Size = (m_Size + alignment - 1) & ~(alignment - 1);
        m_Size += size;
        // An empty request still gets a real one-byte block, and blocks are aligned to at least
        // 16; neither is added to the measured size.
        void* p = VELMO_MALLOC_ALIGNED(kMemTempAlloc, size ? size : 1, alignment < 16 ? 16 : alignment);
        m_Blocks.push_back(p);
        return p;
    }
    // Blocks live until the destructor frees them, because the records built during measuring
    // point at one another.
    void Deallocate(void*) override {}
    size_t GetSize() const { return m_Size; }

private:
    std::vector<void*> m_Blocks;
    size_t m_Size = 0;
};

// "Hips/Spine" gives "Hips", and "Hips" gives "", the path of the root.
std::string ParentPath(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

xform ToXform(const AvatarNodeDescription& n) { return X(V(n.t[0], n.t[1], n.t[2]), QNormalize(Q(n.q[0], n.q[1], n.q[2], n.q[3])), V(n.s[0], n.s[1], n.s[2])); }

// A human bone by name: 0-24 body bones, 25-39 left and 40-54 right finger bones.
int FindHumanBone(const std::string& name)
{
    for (int b = 0; b < kHumanBoneCount; ++b)
        if (name == HumanBoneName(b))
            return b;
    // The result packs side, finger and phalanx into one number: right side, finger 1, phalanx 2
    // is 25 + 15 + 3 + 2 = 45. FillHuman reverses this to get the name back.
    for (int side = 0; side < 2; ++side)
        for (int f = 0; f < 5; ++f)
            for (int p = 0; p < 3; ++p)
                if (name == std::string(side ? "Right " : "Left ") + HumanFingerName(f) + " " + HumanPhalanxName(p))
                    return kHumanBoneCount + side * kHandBoneCount + f * 3 + p;
    return -1;
}

// The count is set only together with the data, so a failed allocation does not leave an array
// that claims elements it lacks.
template<class T>
T* Elements(BlobArray<T>& array, uint32_t count)
{
    T* data = NewBlobElements<T>(count);
    if (data)
    {
        array.count = count;
        array.data.Set(data);
    }
    return data;
}

struct AvatarBuildContext
{
    const AvatarDescription& d;
    std::string error;
    std::map<uint32_t, core::string> tos;
};

// Everything the description says, checked and indexed, before any blob.
struct Plan
{
    // Avatar node of each node's parent, -1 for the root. A parent's index is smaller than its
    // child's, which the single forward passes below depend on.
    std::vector<int> parents;
    // Hash of each node's full path; also the key of the path table.
    std::vector<uint32_t> ids;
    // Each node's own name hashed: what an optimised hierarchy's exposed
    // transforms, named after their nodes, are matched by.
    std::vector<uint32_t> nameIDs;
    std::vector<xform> local, global;
    // Avatar node of each human bone in FindHumanBone's numbering, -1 where the description maps
    // none.
    int bone[kHumanBoneCount + 2 * kHandBoneCount];
    std::vector<int> humanNodes; // avatar node of each human node; -1 for node 0's root
    int rootMotion = -1;
};

// Stops at the first problem with a message in error; the plan is then incomplete and must not be
// used.
bool MakePlan(const AvatarDescription& d, Plan& plan, std::string& error)
{
    if (d.nodes.empty() || !d.nodes[0].path.empty())
    {
        error = "the first node must be the root, with the path \"\"";
        return false;
    }
    std::map<std::string, int> byPath;
    for (size_t i = 0; i < d.nodes.size(); ++i)
    {
        const std::string& path = d.nodes[i].path;
        if (byPath.count(path))
        {
            error = "the node \"" + path + "\" is listed twice";
            return false;
        }
        int parent = -1;
        if (i > 0)
        {
            // The map holds only nodes already seen, so "Hips/Spine" listed ahead of "Hips" is
            // refused. This also means the parent's global transform is ready when the child's is
            // composed.
            auto found = byPath.find(ParentPath(path));
            if (found == byPath.end())
            {
                error = "the parent of \"" + path + "\" must come before it";
                return false;
            }
            parent = found->second;
        }
        byPath[path] = static_cast<int>(i);
        plan.parents.push_back(parent);
        plan.ids.push_back(ComputeNameHash(path.c_str()));
        const size_t slash = path.rfind('/');
        // Hashes the part after the last slash: "Spine" for "Hips/Spine", or the whole path when
        // it has no slash.
        plan.nameIDs.push_back(ComputeNameHash(path.c_str() + (slash == std::string::npos ? 0 : slash + 1)));
        plan.local.push_back(ToXform(d.nodes[i]));
        plan.global.push_back(parent < 0 ? plan.local.back() : Compose(plan.global[parent], plan.local.back()));
    }
    for (int& b : plan.bone)
        b = -1;
    for (const auto& entry : d.bones)
    {
        const int b = FindHumanBone(entry.first);
        if (b < 0)
        {
            error = "\"" + entry.first + "\" is not a human bone";
            return false;
        }
        auto found = byPath.find(entry.second);
        // The root itself, node 0, is refused as a bone too.
        if (found == byPath.end() || found->second == 0)
        {
            error = "the bone \"" + entry.first + "\" names no node below the root (\"" + entry.second + "\")";
            return false;
        }
        plan.bone[b] = found->second;
    }
    // Checked after the bones, since it needs to know which of them are mapped.
    for (const auto& entry : d.axes)
        if (FindHumanBone(entry.first) < 0 || plan.bone[FindHumanBone(entry.first)] < 0)
        {
            error = "axes are given for \"" + entry.first + "\", which is not a mapped bone";
            return false;
        }
    if (!d.rootMotionBone.empty())
    {
        auto found = byPath.find(d.rootMotionBone);
        if (found == byPath.end())
        {
            error = "the root motion bone \"" + d.rootMotionBone + "\" is not a node";
            return false;
        }
        plan.rootMotion = found->second;
    }
    // Without bones the rig is generic. humanNodes stays empty, and that is what makes FillAvatar
    // skip the human part.
    if (d.bones.empty())
        return true;
    const int hips = plan.bone[kHips];
    if (hips < 0)
    {
        error = "a humanoid avatar needs its \"Hips\"";
        return false;
    }
    // The human skeleton: the root, then the hips and every node below them.
    const std::string& hipsPath = d.nodes[hips].path;
    plan.humanNodes.push_back(0);
    // The slash is part of the comparison, so with hips at "Hips" the node "Hips/Spine" is taken
    // and "HipsExtra" is not. As parents come first, the hips are always human node 1.
    for (size_t i = 0; i < d.nodes.size(); ++i)
        if (static_cast<int>(i) == hips || d.nodes[i].path.compare(0, hipsPath.size() + 1, hipsPath + "/") == 0)
            plan.humanNodes.push_back(static_cast<int>(i));
    // A mapped bone outside the hips' branch would have no human node, and FillHuman indexes its
    // arrays by that node without a further test.
    for (int b = 0; b < kHumanBoneCount + 2 * kHandBoneCount; ++b)
        if (plan.bone[b] >= 0 && plan.bone[b] != hips && d.nodes[plan.bone[b]].path.compare(0, hipsPath.size() + 1, hipsPath + "/") != 0)
        {
            error = "the bone at \"" + d.nodes[plan.bone[b]].path + "\" is not below the hips";
            return false;
        }
    return true;
}

// May return null or a skeleton with missing arrays when memory runs out. BuildAvatar catches that
// through its scope, so callers only need to avoid using a null result.
Skeleton* NewSkeleton(const std::vector<int>& parents, const std::vector<uint32_t>& ids)
{
    Skeleton* s = NewBlobRecord<Skeleton>();
    const uint32_t n = static_cast<uint32_t>(parents.size());
    if (!s || !Elements(s->m_Node, n) || !Elements(s->m_ID, n))
        return s;
    for (uint32_t i = 0; i < n; ++i)
    {
        s->m_Node.Begin()[i].m_ParentId = parents[i];
        s->m_ID.Begin()[i] = ids[i];
    }
    return s;
}

SkeletonPose* NewPose(const std::vector<xform>& x)
{
    SkeletonPose* p = NewBlobRecord<SkeletonPose>();
    if (p && Elements(p->m_X, static_cast<uint32_t>(x.size())))
        std::copy(x.begin(), x.end(), p->m_X.Begin());
    return p;
}

Axes MakeAxes(const AvatarAxesDescription& a, float length, const float4& parentGlobal, const float4& global, const float3& direction)
{
    Axes axes;
    if (a.hasFrame)
    {
        axes.m_PreQ = QNormalize(Q(a.preQ[0], a.preQ[1], a.preQ[2], a.preQ[3]));
        axes.m_PostQ = QNormalize(Q(a.postQ[0], a.postQ[1], a.postQ[2], a.postQ[3]));
    }
    else
    {
        // The frame in world space, then as seen from the parent and the bone,
        // so that zero muscles give the reference rotation.
        const float4 frame = QNormalize(FromTo(V(1, 0, 0), direction));
        // Multiplying m_PreQ by the conjugate of m_PostQ cancels the frame and leaves
        // Conj(parentGlobal) times global, the bone's rotation relative to its parent in the
        // reference pose.
        axes.m_PreQ = QNormalize(Mul(Conj(parentGlobal), frame));
        axes.m_PostQ = QNormalize(Mul(Conj(global), frame));
    }
    // Reduces each sign to -1 or 1; zero counts as positive.
    axes.m_Sgn = V(a.sign[0] < 0 ? -1.0f : 1.0f, a.sign[1] < 0 ? -1.0f : 1.0f, a.sign[2] < 0 ? -1.0f : 1.0f);
    axes.m_Limit.m_Min = V(a.minDegrees[0] * kDegrees, a.minDegrees[1] * kDegrees, a.minDegrees[2] * kDegrees);
    axes.m_Limit.m_Max = V(a.maxDegrees[0] * kDegrees, a.maxDegrees[1] * kDegrees, a.maxDegrees[2] * kDegrees);
    // A negative length means none was given and takes the measured one; an explicit 0 is kept.
    axes.m_Length = a.length >= 0 ? a.length : length;
    axes.m_Type = a.type;
    return axes;
}

void FillHuman(AvatarConstant& root, const Plan& plan, const AvatarDescription& d, Skeleton& avatarSkeleton)
{
    Human* human = NewBlobRecord<Human>();
    if (!human)
        return;
    const uint32_t n = static_cast<uint32_t>(plan.humanNodes.size());
    // The reverse of humanNodes: human node of each avatar node, -1 for those outside the human
    // skeleton.
    std::vector<int> humanOf(plan.parents.size(), -1);
    std::vector<int> parents(n);
    std::vector<uint32_t> ids(n);
    std::vector<xform> local(n);
    for (uint32_t i = 0; i < n; ++i)
    {
        const int a = plan.humanNodes[i];
        humanOf[a] = static_cast<int>(i);
        ids[i] = plan.ids[a];
        // The hips hang directly from the human root even if the avatar has nodes in between. For
        // "Armature/Hips", "Armature" gets no human node, and the hips' local transform, taken
        // relative to the root, absorbs it. Human node 0 is left at the default transform, so the
        // root's own placement stays out. Deeper nodes find their parent already numbered.
        parents[i] = i == 0 ? -1 : (i == 1 ? 0 : humanOf[plan.parents[a]]);
        local[i] = i == 0 ? xform() : (i == 1 ? InverseCompose(plan.global[0], plan.global[a]) : plan.local[a]);
    }
    Skeleton* skeleton = NewSkeleton(parents, ids);
    SkeletonPose* pose = NewPose(local);
    if (!skeleton || !pose)
        return;
    human->m_Skeleton.Set(skeleton);
    human->m_SkeletonPose.Set(pose);

    // Reference globals, for the bones' frames and the body frame.
    std::vector<xform> global(n);
    // One pass is enough because parents precede their children.
    for (uint32_t i = 0; i < n; ++i)
        global[i] = parents[i] < 0 ? local[i] : Compose(global[parents[i]], local[i]);
    const int* boneEnd = plan.bone + kHumanBoneCount + 2 * kHandBoneCount;
    auto boneDirection = [&](int node) {
        // Toward the first child that is a mapped bone, else any child, else
        // on along the parent's bone.
        int child = -1;
        // Human node indexes are compared with each other, but the bone table holds avatar nodes,
        // hence the step through humanNodes.
        for (uint32_t c = 0; c < n && child < 0; ++c)
            if (parents[c] == node && std::find(plan.bone, boneEnd, plan.humanNodes[c]) != boneEnd)
                child = static_cast<int>(c);
        for (uint32_t c = 0; c < n && child < 0; ++c)
            if (parents[c] == node)
                child = static_cast<int>(c);
        // The length test keeps a child that sits on its parent from being normalised into a
        // meaningless direction; the search then moves on to the parent's bone.
        if (child >= 0 && Length(global[child].t - global[node].t) > 1e-6f)
            return Normalize(global[child].t - global[node].t);
        // Human node 0 is the root and not a bone, so a parent must be above 0 to give a
        // direction.
        if (parents[node] > 0 && Length(global[node].t - global[parents[node]].t) > 1e-6f)
            return Normalize(global[node].t - global[parents[node]].t);
        return V(1, 0, 0);
    };

    // Axes for every mapped bone but the hips.
    std::vector<Axes> axes;
    for (int b = 1; b < kHumanBoneCount + 2 * kHandBoneCount; ++b)
    {
        if (plan.bone[b] < 0)
            continue;
        const int node = humanOf[plan.bone[b]];
        float length = 0;
        // The length is the offset of the first child in node order, mapped or not; a bone without
        // children gets 0.
        for (uint32_t c = 0; c < n; ++c)
            if (parents[c] == node)
            {
                length = Length(local[c].t);
                break;
            }
        // Rebuilds the name that FindHumanBone parsed, to look up the axes. For 45 the offset is
        // 20: 20 % 15 / 3 is finger 1, 20 % 3 is phalanx 2, and 45 is not below 40, so it is a
        // right finger.
        const std::string name = b < kHumanBoneCount ? HumanBoneName(b)
                                                     : std::string(b < kHumanBoneCount + kHandBoneCount ? "Left " : "Right ") +
                                                           HumanFingerName(((b - kHumanBoneCount) % kHandBoneCount) / 3) + " " +
                                                           HumanPhalanxName((b - kHumanBoneCount) % 3);
        auto found = d.axes.find(name);
        // The identifier is the position the next line's push_back fills, so it must be taken
        // before the push.
        skeleton->m_Node.Begin()[node].m_AxesId = static_cast<int32_t>(axes.size());
        axes.push_back(MakeAxes(found != d.axes.end() ? found->second : AvatarAxesDescription(), length, global[parents[node]].q, global[node].q,
                                boneDirection(node)));
    }
    if (Axes* stored = Elements(skeleton->m_AxesArray, static_cast<uint32_t>(axes.size())))
        std::copy(axes.begin(), axes.end(), stored);

    for (int b = 0; b < kHumanBoneCount; ++b)
        human->m_HumanBoneIndex[b] = plan.bone[b] >= 0 ? humanOf[plan.bone[b]] : -1;
    for (int side = 0; side < 2; ++side)
    {
        // A hand record is made for both sides even when no finger is mapped; the two flags say
        // whether it holds anything.
        Hand* hand = NewBlobRecord<Hand>();
        if (!hand)
            return;
        bool any = false;
        for (int k = 0; k < kHandBoneCount; ++k)
        {
            const int node = plan.bone[kHumanBoneCount + side * kHandBoneCount + k];
            hand->m_HandBoneIndex[k] = node >= 0 ? humanOf[node] : -1;
            any = any || node >= 0;
        }
        (side ? human->m_RightHand : human->m_LeftHand).Set(hand);
        (side ? human->m_HasRightHand : human->m_HasLeftHand) = any;
    }
    human->m_ArmTwist = d.armTwist;
    human->m_ForeArmTwist = d.foreArmTwist;
    human->m_UpperLegTwist = d.upperLegTwist;
    human->m_LegTwist = d.legTwist;
    human->m_ArmStretch = d.armStretch;
    human->m_LegStretch = d.legStretch;
    human->m_FeetSpacing = d.feetSpacing;
    human->m_HasTDoF = d.hasTDoF;

    // The body frame of the reference pose: its rotation is the identity of
    // the muscle space, its height the human scale.
    SkeletonPose* globalPose = NewPose(global);
    if (!globalPose)
        return;
    // The body frame needs both upper legs and both upper arms. If one is missing, m_RootX and
    // m_Scale keep their initial values.
    const bool complete = human->m_HumanBoneIndex[kLeftUpperLeg] >= 0 && human->m_HumanBoneIndex[kRightUpperLeg] >= 0 &&
                          human->m_HumanBoneIndex[kLeftUpperArm] >= 0 && human->m_HumanBoneIndex[kRightUpperArm] >= 0;
    if (complete)
    {
        human->m_RootX = HumanGetCenterOfMass(*human, *globalPose);
        // A positive scale in the description wins. Otherwise the height of the centre of mass is
        // used, say 0.95, and 1 replaces a height that is zero or negative.
        human->m_Scale = d.scale > 0 ? d.scale : (human->m_RootX.t.y > 0 ? human->m_RootX.t.y : 1.0f);
    }
    // Attached only now, so an early return above leaves the avatar root without a human.
    root.m_Human.Set(human);

    if (int32_t* forward = Elements(root.m_HumanSkeletonIndexArray, n))
        SkeletonBuildIndexMap(*skeleton, avatarSkeleton, forward);
    const uint32_t avatarNodes = avatarSkeleton.GetNodeCount();
    // Avatar node to human node, the opposite direction of the array above, with -1 for nodes such
    // as props outside the hips' branch.
    if (int32_t* reverse = Elements(root.m_HumanSkeletonReverseIndexArray, avatarNodes))
    {
        for (uint32_t j = 0; j < avatarNodes; ++j)
            reverse[j] = humanOf[j];
    }
}

// Holds plain pointers, so the description and the plan must outlive both fill passes; in
// BuildAvatarFromDescription they do.
struct FillData
{
    const AvatarDescription* d;
    const Plan* plan;
};

// Has the signature of Avatar::BuildFunction, so it cannot return a failure; it stops early and
// leaves the scope to report it.
void FillAvatar(AvatarConstant& root, void* userData)
{
    const FillData& f = *static_cast<FillData*>(userData);
    const Plan& plan = *f.plan;
    Skeleton* skeleton = NewSkeleton(plan.parents, plan.ids);
    if (!skeleton)
        return;
    root.m_AvatarSkeleton.Set(skeleton);
    // The skeleton pose and the default pose start out equal but are separate records.
    root.m_AvatarSkeletonPose.Set(NewPose(plan.local));
    root.m_DefaultPose.Set(NewPose(plan.local));
    if (uint32_t* ids = Elements(root.m_SkeletonNameIDArray, static_cast<uint32_t>(plan.nameIDs.size())))
        std::copy(plan.nameIDs.begin(), plan.nameIDs.end(), ids);
    root.m_RootMotionBoneIndex = plan.rootMotion;
    // The transform is relative to the space the root is placed in, and is left at its initial
    // value when there is no root motion bone.
    if (plan.rootMotion >= 0)
        root.m_RootMotionBoneX = plan.global[plan.rootMotion];
    if (!plan.humanNodes.empty())
        FillHuman(root, plan, *f.d, *skeleton);
}
} // namespace

bool BuildAvatarFromDescription(const AvatarDescription& description, Avatar& avatar, std::string& error)
{
    Plan plan;
    if (!MakePlan(description, plan, error))
        return false;
    FillData data{&description, &plan};
    size_t size = 0;
    {
        // The inner block ends the measuring scope and frees its blocks before the real build. The
        // scope is declared after the allocator, so it is destroyed first.
        MeasuringAllocator measuring;
        BlobTransferScope scope(measuring);
        if (AvatarConstant* root = NewBlobRecord<AvatarConstant>())
            FillAvatar(*root, &data);
        size = measuring.GetSize();
    }
    // Must precede BuildAvatar, which reserves this many bytes.
    avatar.SetAvatarSize(static_cast<uint32_t>(size));
    if (!avatar.BuildAvatar(&FillAvatar, &data))
    {
        error = "the avatar could not be built";
        return false;
    }
    std::map<uint32_t, core::string> tos;
    // The root is entered with its empty path. emplace keeps the first path if two hash to the
    // same identifier.
    for (size_t i = 0; i < description.nodes.size(); ++i)
        tos.emplace(plan.ids[i], core::string(description.nodes[i].path.c_str()));
    avatar.SetTOS(tos);
    // CheckConsistency can detach an unusable human part and still leave a valid generic avatar,
    // for which BuildAvatar returns true. A description with bones therefore has to be checked
    // separately; on this failure the avatar keeps its generic blob and its path table.
    if (!description.bones.empty() && !avatar.IsHuman())
    {
        error = "the rig does not make a usable humanoid";
        return false;
    }
    return true;
}
