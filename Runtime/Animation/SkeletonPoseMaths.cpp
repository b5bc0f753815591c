/*
 * Creates, copies and destroys skeletons, masks and poses, converts poses between local and global
 * space, and solves limbs on them. A local transform is relative to the parent node and a global
 * one to the skeleton's root space; the full passes go forward through the nodes, relying on
 * parents coming before children, while the chain functions update just the nodes between two
 * given ones. Joint angles pass between quaternions and per-axis values through a node's Axes. The
 * limb functions take both poses, read positions from the global one and write results back to the
 * local one, so the global pose has to be current for the limb when they start.
 */
#include "Runtime/Animation/SkeletonPoseMaths.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "Runtime/Animation/BlobAllocator.h"
#include "Runtime/Animation/HumanMath.h"

namespace kinetra
{
using namespace hmath;

namespace
{
const float kPi = 3.14159265358979f;

namespace skeleton_pose_maths_local
{
// Null for a node without axes and for an index past the array; the angle conversions take null as
// a joint without axes.
const Axes* NodeAxes(const Skeleton& skeleton, int node)
{
    const int32_t id = skeleton.m_Node.Begin()[node].m_AxesId;
    return id >= 0 && static_cast<uint32_t>(id) < skeleton.m_AxesArray.Size() ? skeleton.m_AxesArray.Begin() + id : nullptr;
}
} // namespace skeleton_pose_maths_local

int Parent(const Skeleton& skeleton, int node) { return skeleton.m_Node.Begin()[node].m_ParentId; }

float Component(const float3& v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }
void SetComponent(float3& v, int i, float value) { (i == 0 ? v.x : (i == 1 ? v.y : v.z)) = value; }

// Limit unprojection of one angle: muscle space to radians.
float Unproject(float d, float min, float max)
{
    // With min -2 and max 1, d = 0.5 gives 0.5 rad and d = -0.5 gives -1 rad. A bound of 0 locks
    // that side at 0. A bound of the opposite sign, such as the default min 1 and max -1, means no
    // limit, and d passes through as radians.
    if (d >= 0)
        return max > 0 ? d * max : (max < 0 ? d : 0.0f);
    return min < 0 ? -d * min : (min > 0 ? d : 0.0f);
}

// Limit projection: radians to muscle space.
float Project(float a, float min, float max)
{
    // The inverse of Unproject, side by side: with min -2, an angle of -1 rad gives -0.5. Nothing
    // is clamped, so an angle beyond its limit gives a value beyond 1 or -1.
    if (a < 0)
        return min < 0 ? -a / min : (min > 0 ? a : 0.0f);
    return max > 0 ? a / max : (max < 0 ? a : 0.0f);
}

// Brings an angle into the half turn either side of zero: 3.5 becomes 3.5 + pi = 6.64, modulo 2 pi
// = 0.36, minus pi = -2.78, the same direction. Working on the absolute value and restoring the
// sign keeps it symmetric, since fmod takes the sign of its first argument.
float WrapAngle(float a)
{
    const float sign = a < 0 ? -1.0f : 1.0f;
    return sign * (std::fmod(std::fabs(a) + kPi, 2 * kPi) - kPi);
}

// Keeps the division finite for a half turn, where w is 0.
float DivW(float v, float w) { return v / (std::fabs(w) < 1e-6f ? 1e-6f : w); }

float3 Translation(const SkeletonPose& pose, int node) { return pose.m_X.Begin()[node].t; }
} // namespace

namespace
{
// Count and data are set only after the allocation has succeeded, so on failure the array stays as
// it was. A count of 0 succeeds without allocating.
template<class T>
bool NewArray(BlobArray<T>& array, uint32_t count, size_t alignment, memory::Allocator& allocator)
{
    if (count == 0)
        return true;
    T* data = static_cast<T*>(allocator.Allocate(sizeof(T) * count, alignment));
    if (!data)
        return false;
    for (uint32_t i = 0; i < count; ++i)
        new (data + i) T();
    array.count = count;
    array.data.Set(data);
    return true;
}
} // namespace

Skeleton* CreateSkeleton(uint32_t nodeCount, uint32_t axesCount, memory::Allocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(Skeleton), 8);
    if (!memory)
        return nullptr;
    memset(memory, 0, sizeof(Skeleton));
    Skeleton* skeleton = new (memory) Skeleton();
    // The identifiers get the node count too, which keeps the pairing ValidateSkeleton asks for.
    // If one allocation fails, the arrays after it are still empty, so DestroySkeleton can take
    // the half-built skeleton.
    if (!NewArray(skeleton->m_Node, nodeCount, 4, allocator) || !NewArray(skeleton->m_ID, nodeCount, 4, allocator) ||
        !NewArray(skeleton->m_AxesArray, axesCount, 16, allocator))
    {
        DestroySkeleton(skeleton, allocator);
        return nullptr;
    }
    return skeleton;
}

// Takes the allocator that created the skeleton; the arrays go first because they are reached
// through the skeleton's own memory.
void DestroySkeleton(Skeleton* skeleton, memory::Allocator& allocator)
{
    if (!skeleton)
        return;
    memory::ReleaseArray(skeleton->m_Node, allocator);
    memory::ReleaseArray(skeleton->m_ID, allocator);
    memory::ReleaseArray(skeleton->m_AxesArray, allocator);
    allocator.Deallocate(skeleton);
}

// The counts of dst serve as its capacity, and all three are tested before anything is written, so
// false leaves dst untouched. On success they shrink to those of src: a dst of 10 nodes that
// received 6 accepts at most 6 the next time.
bool CopySkeleton(const Skeleton& src, Skeleton& dst)
{
    const uint32_t nodes = src.m_Node.Size(), ids = src.m_ID.Size(), axes = src.m_AxesArray.Size();
    if (dst.m_Node.Size() < nodes || dst.m_ID.Size() < ids || dst.m_AxesArray.Size() < axes)
        return false;
    std::copy(src.m_Node.Begin(), src.m_Node.Begin() + nodes, dst.m_Node.Begin());
    std::copy(src.m_ID.Begin(), src.m_ID.Begin() + ids, dst.m_ID.Begin());
    std::copy(src.m_AxesArray.Begin(), src.m_AxesArray.Begin() + axes, dst.m_AxesArray.Begin());
    dst.m_Node.count = nodes;
    dst.m_ID.count = ids;
    dst.m_AxesArray.count = axes;
    return true;
}

SkeletonMask* CreateSkeletonMask(uint32_t count, const SkeletonMaskElement* elements, memory::Allocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(SkeletonMask), 8);
    if (!memory)
        return nullptr;
    memset(memory, 0, sizeof(SkeletonMask));
    SkeletonMask* mask = new (memory) SkeletonMask();
    if (!NewArray(mask->m_Data, count, 4, allocator))
    {
        allocator.Deallocate(mask);
        return nullptr;
    }
    // With a count of 0, elements is not read and may be null.
    if (count)
        std::copy(elements, elements + count, mask->m_Data.Begin());
    return mask;
}

void DestroySkeletonMask(SkeletonMask* mask, memory::Allocator& allocator)
{
    if (!mask)
        return;
    memory::ReleaseArray(mask->m_Data, allocator);
    allocator.Deallocate(mask);
}

// The map gives for each node of a its node in b, or a negative value; result needs one entry per
// node of b. A map of {1, -1, 2} onto 3 nodes gives {-1, 0, 2}. If two nodes of a map to the same
// target, the later one stays.
void InvertIndexMap(int32_t* result, const int32_t* map, const Skeleton& a, const Skeleton& b)
{
    const uint32_t targets = b.GetNodeCount();
    for (uint32_t j = 0; j < targets; ++j)
        result[j] = -1;
    for (uint32_t i = 0; i < a.GetNodeCount(); ++i)
        if (map[i] >= 0 && static_cast<uint32_t>(map[i]) < targets)
            result[map[i]] = static_cast<int32_t>(i);
}

// One default xform per node, not yet a pose of the skeleton. A skeleton without nodes gives a
// valid pose with no array; null means an allocation failed, and then nothing is left allocated.
SkeletonPose* CreateSkeletonPose(const Skeleton& skeleton, memory::Allocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(SkeletonPose), 8);
    if (!memory)
        return nullptr;
    memset(memory, 0, sizeof(SkeletonPose));
    SkeletonPose* pose = new (memory) SkeletonPose();
    const uint32_t n = skeleton.GetNodeCount();
    if (n == 0)
        return pose;
    xform* x = static_cast<xform*>(allocator.Allocate(sizeof(xform) * n, 16));
    if (!x)
    {
        allocator.Deallocate(pose);
        return nullptr;
    }
    for (uint32_t i = 0; i < n; ++i)
        new (x + i) xform();
    pose->m_X.count = n;
    pose->m_X.data.Set(x);
    return pose;
}

void DestroySkeletonPose(SkeletonPose* pose, memory::Allocator& allocator)
{
    if (!pose)
        return;
    // A pose of an empty skeleton owns no array.
    if (xform* x = pose->m_X.Begin())
        allocator.Deallocate(x);
    allocator.Deallocate(pose);
}

// Same contract as CreateSkeletonPose, but the array is held by a plain pointer and count.
AffineSkeletonPose* CreateAffineSkeletonPose(const Skeleton& skeleton, memory::Allocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(AffineSkeletonPose), 8);
    if (!memory)
        return nullptr;
    AffineSkeletonPose* pose = new (memory) AffineSkeletonPose();
    const uint32_t n = skeleton.GetNodeCount();
    if (n == 0)
        return pose;
    AffineX* x = static_cast<AffineX*>(allocator.Allocate(sizeof(AffineX) * n, 16));
    if (!x)
    {
        allocator.Deallocate(pose);
        return nullptr;
    }
    for (uint32_t i = 0; i < n; ++i)
        new (x + i) AffineX();
    pose->count = n;
    pose->m_X = x;
    return pose;
}

void DestroyAffineSkeletonPose(AffineSkeletonPose* pose, memory::Allocator& allocator)
{
    if (!pose)
        return;
    if (pose->m_X)
        allocator.Deallocate(pose->m_X);
    allocator.Deallocate(pose);
}

namespace
{
float4 Column(const float3& v) { return float4{v.x, v.y, v.z, 0}; }
float3 Vec(const float4& c) { return V(c.x, c.y, c.z); }
// m times v for the 3x3 part.
float3 Apply(const AffineX& m, const float3& v) { return Vec(m.c0) * v.x + Vec(m.c1) * v.y + Vec(m.c2) * v.z; }
} // namespace

// The columns are the rotated unit axes, each multiplied by its scale: no rotation and a scale of
// (2, 1, 1) give c0 = (2, 0, 0). Nodes beyond the shorter pose are left alone.
void SkeletonPoseToAffine(const SkeletonPose& src, AffineSkeletonPose& dst)
{
    const uint32_t n = std::min(src.m_X.Size(), dst.count);
    for (uint32_t i = 0; i < n; ++i)
    {
        const xform& x = src.m_X.Begin()[i];
        AffineX& m = dst.m_X[i];
        m.c0 = Column(Rotate(x.q, V(1, 0, 0)) * x.s.x);
        m.c1 = Column(Rotate(x.q, V(0, 1, 0)) * x.s.y);
        m.c2 = Column(Rotate(x.q, V(0, 0, 1)) * x.s.z);
        m.t = Column(x.t);
    }
}

// Multiplying full matrices keeps the skew that a rotated child under an unevenly scaled parent
// gets, which a rotation with three scales cannot express.
void AffineSkeletonPoseLocalToGlobal(const Skeleton& skeleton, const AffineSkeletonPose& local, AffineSkeletonPose& global)
{
    const uint32_t n = std::min({skeleton.GetNodeCount(), local.count, global.count});
    for (uint32_t i = 0; i < n; ++i)
    {
        const int p = Parent(skeleton, static_cast<int>(i));
        // A copy, not a reference: local and global may be the same pose, and writing out.c0 must
        // not disturb the columns still to be read.
        const AffineX l = local.m_X[i];
        if (p < 0)
        {
            global.m_X[i] = l;
            continue;
        }
        const AffineX& g = global.m_X[p];
        AffineX& out = global.m_X[i];
        out.c0 = Column(Apply(g, Vec(l.c0)));
        out.c1 = Column(Apply(g, Vec(l.c1)));
        out.c2 = Column(Apply(g, Vec(l.c2)));
        out.t = Column(Vec(g.t) + Apply(g, Vec(l.t)));
    }
}

void SkeletonPoseCopy(const SkeletonPose& src, SkeletonPose& dst)
{
    const uint32_t n = std::min(src.m_X.Size(), dst.m_X.Size());
    std::copy(src.m_X.Begin(), src.m_X.Begin() + n, dst.m_X.Begin());
}

// index[i] is the node of dst that receives node i of src. Negative or too large targets are
// skipped, and nodes of dst that no entry names keep their transform.
void SkeletonPoseCopyIndexed(const SkeletonPose& src, SkeletonPose& dst, uint32_t count, const int32_t* index)
{
    count = std::min(count, src.m_X.Size());
    for (uint32_t i = 0; i < count; ++i)
        if (index[i] >= 0 && static_cast<uint32_t>(index[i]) < dst.m_X.Size())
            dst.m_X.Begin()[index[i]] = src.m_X.Begin()[i];
}

void SkeletonPoseLocalToGlobal(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global)
{
    const uint32_t n = std::min({skeleton.GetNodeCount(), local.m_X.Size(), global.m_X.Size()});
    const xform* l = local.m_X.Begin();
    xform* g = global.m_X.Begin();
    for (uint32_t i = 0; i < n; ++i)
    {
        const int p = Parent(skeleton, static_cast<int>(i));
        // g[p] is already final here because p is less than i.
        g[i] = p < 0 ? l[i] : Compose(g[p], l[i]);
    }
}

// Recurses up to stop first, then composes on the way back down to node, both ends included. The
// parent of stop is not recomputed, so its global transform must be current. If stop is not on the
// way up, the recursion ends at the root.
void SkeletonPoseLocalToGlobalChain(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, int node, int stop)
{
    const int p = Parent(skeleton, node);
    xform* g = global.m_X.Begin();
    if (p < 0)
    {
        g[node] = local.m_X.Begin()[node];
        return;
    }
    if (node != stop)
        SkeletonPoseLocalToGlobalChain(skeleton, local, global, p, stop);
    g[node] = Compose(g[p], local.m_X.Begin()[node]);
}

// Walks up from node to stop, both included, and needs the global transforms of all of them and of
// stop's parent. It reads global and writes local, so the upward order does no harm.
void SkeletonPoseGlobalToLocalChain(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, int node, int stop)
{
    const xform* g = global.m_X.Begin();
    xform* l = local.m_X.Begin();
    for (int n = node;;)
    {
        const int p = Parent(skeleton, n);
        if (p < 0)
        {
            l[n] = g[n];
            return;
        }
        l[n] = InverseCompose(g[p], g[n]);
        if (n == stop)
            return;
        n = p;
    }
}

// The same walk as SkeletonPoseLocalToGlobalChain for rotations alone: global positions and scales
// keep their old values, and scale has no influence. Normalising at each node stops rounding
// errors from growing along the chain.
void SkeletonPoseLocalToGlobalRotationChain(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, int node, int stop)
{
    const int p = Parent(skeleton, node);
    xform* g = global.m_X.Begin();
    if (p < 0)
    {
        g[node].q = local.m_X.Begin()[node].q;
        return;
    }
    if (node != stop)
        SkeletonPoseLocalToGlobalRotationChain(skeleton, local, global, p, stop);
    g[node].q = QNormalize(Mul(g[p].q, local.m_X.Begin()[node].q));
}

void SkeletonPoseGlobalToLocalRotationChain(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, int node, int stop)
{
    const xform* g = global.m_X.Begin();
    xform* l = local.m_X.Begin();
    for (int n = node;;)
    {
        const int p = Parent(skeleton, n);
        if (p < 0)
        {
            l[n].q = g[n].q;
            return;
        }
        // For a unit quaternion the conjugate is the inverse, so this removes the parent's
        // rotation.
        l[n].q = QNormalize(Mul(Conj(g[p].q), g[n].q));
        if (n == stop)
            return;
        n = p;
    }
}

// Needs no global pose: it multiplies the parents' local rotations on from the left, up to the
// root.
float4 SkeletonGetGlobalRotation(const Skeleton& skeleton, const SkeletonPose& local, int node)
{
    const xform* l = local.m_X.Begin();
    float4 c = l[node].q;
    for (int p = Parent(skeleton, node); p >= 0; p = Parent(skeleton, p))
    {
        const float sx = l[p].s.x < 0 ? -1.0f : 1.0f, sy = l[p].s.y < 0 ? -1.0f : 1.0f, sz = l[p].s.z < 0 ? -1.0f : 1.0f;
        // A mirroring parent reverses turns about the other axes: with a scale of -1 on x alone, y
        // and z change sign while the x part stays.
        c = Q(c.x * sy * sz, c.y * sx * sz, c.z * sx * sy, c.w);
        c = Mul(l[p].q, c);
    }
    return c;
}

float4 AxesDoFToQuaternion(const Axes* axes, const float3& d)
{
    // Without axes the three values are tangents of half angles, the same form AxesQuaternionToDoF
    // returns for null.
    if (!axes)
        return QNormalize(Q(d.x, d.y, d.z, 1));
    float4 q;
    if (axes->m_Type == 3)
    {
        // Type 3 takes d as radians and builds the turn about x, then y, then z, as the product z
        // * y * x.
        const float hx = d.x * 0.5f, hy = d.y * 0.5f, hz = d.z * 0.5f;
        const float sx = std::sin(hx), cx = std::cos(hx), sy = std::sin(hy), cy = std::cos(hy), sz = std::sin(hz), cz = std::cos(hz);
        q = Q(sx * cy * cz - cx * sy * sz, cx * sy * cz + sx * cy * sz, cx * cy * sz - sx * sy * cz, cx * cy * cz + sx * sy * sz);
    }
    else
    {
        float t[3];
        for (int i = 0; i < 3; ++i)
        {
            // For the other types, d = 0.5 with a max of 2 gives 1 rad, and t is tan(0.5), about
            // 0.546. The half angle is held just short of pi / 2, where the tangent would run off
            // to infinity. A negative sign in m_Sgn mirrors the axis.
            float a = Unproject(Component(d, i), Component(axes->m_Limit.m_Min, i), Component(axes->m_Limit.m_Max, i));
            a = std::clamp(WrapAngle(a) * 0.5f, -1.5707954f, 1.5707954f);
            t[i] = std::tan(a);
            if (Component(axes->m_Sgn, i) < 0)
                t[i] = -t[i];
        }
        // Type 1 is the product of the swing (0, t1, t2, 1) and the x twist (t0, 0, 0, 1), type 2
        // the same product in the opposite order, and the last case joins the three tangents
        // directly.
        if (axes->m_Type == 1)
            q = QNormalize(Q(t[0], t[1] + t[0] * t[2], t[2] - t[0] * t[1], 1));
        else if (axes->m_Type == 2)
            q = QNormalize(Q(t[0], t[1] - t[0] * t[2], t[2] + t[0] * t[1], 1));
        else
            q = QNormalize(Q(t[0], t[1], t[2], 1));
    }
    return QNormalize(Mul(Mul(axes->m_PreQ, q), Conj(axes->m_PostQ)));
}

float3 AxesQuaternionToDoF(const Axes* axes, const float4& local)
{
    if (!axes)
        return V(DivW(local.x, local.w), DivW(local.y, local.w), DivW(local.z, local.w));
    // Undoes m_PreQ * q * conj(m_PostQ), the frame change at the end of AxesDoFToQuaternion, so
    // the rest works in the joint's own axes.
    const float4 q = QNormalize(Mul(Mul(Conj(axes->m_PreQ), local), axes->m_PostQ));
    float a[3];
    if (axes->m_Type == 3)
    {
        const float x = q.x, y = q.y, z = q.z, w = q.w;
        const float test = 2 * (x * z - y * w);
        // test is minus the sine of the y angle. Within about 0.12 degrees of a quarter turn the x
        // and z turns share one axis and cannot be told apart, so z is set to 0 and x takes the
        // whole turn. The negated comparison sends NaN this way too.
        if (!(test * test < 0.99999595f))
        {
            a[2] = 0;
            a[1] = std::asin(std::clamp(2 * (w * y - x * z), -1.0f, 1.0f));
            a[0] = std::atan2(2 * x * w, w * w - x * x);
        }
        else
        {
            a[0] = std::atan2(2 * (w * x + y * z), w * w - x * x - y * y + z * z);
            a[1] = std::asin(std::clamp(2 * (w * y - x * z), -1.0f, 1.0f));
            a[2] = std::atan2(2 * (w * z + x * y), w * w + x * x - y * y - z * z);
        }
    }
    else
    {
        const float X = DivW(q.x, q.w), Y = DivW(q.y, q.w), Z = DivW(q.z, q.w);
        float t[3];
        if (axes->m_Type == 1)
        {
            t[0] = X;
            // Solves the type 1 product for its tangents. From t = (1, 0, 1) it has Y = 1 and Z =
            // 1, and back come t1 = (1 - 1) / 2 = 0 and t2 = (1 + 1) / 2 = 1. Type 2 differs in
            // the signs of the cross terms.
            t[1] = (Y - X * Z) / (1 + X * X);
            t[2] = (Z + X * Y) / (1 + X * X);
        }
        else if (axes->m_Type == 2)
        {
            t[0] = X;
            t[1] = (Y + X * Z) / (1 + X * X);
            t[2] = (Z - X * Y) / (1 + X * X);
        }
        else
        {
            t[0] = X;
            t[1] = Y;
            t[2] = Z;
        }
        for (int i = 0; i < 3; ++i)
        {
            if (Component(axes->m_Sgn, i) < 0)
                t[i] = -t[i];
            a[i] = 2 * atanf(t[i]);
        }
    }
    float3 dof;
    for (int i = 0; i < 3; ++i)
        SetComponent(dof, i, Project(a[i], Component(axes->m_Limit.m_Min, i), Component(axes->m_Limit.m_Max, i)));
    return dof;
}

float3 SkeletonGetDoF(const Skeleton& skeleton, const SkeletonPose& pose, int node)
{
    return AxesQuaternionToDoF(skeleton_pose_maths_local::NodeAxes(skeleton, node), pose.m_X.Begin()[node].q);
}

// Replaces the rotation in the node's transform; translation and scale stay. Global transforms
// below the node are then out of date.
void SkeletonSetDoF(const Skeleton& skeleton, SkeletonPose& pose, const float3& dof, int node)
{
    pose.m_X.Begin()[node].q = AxesDoFToQuaternion(skeleton_pose_maths_local::NodeAxes(skeleton, node), dof);
}

// Swings rotation so that the joint's x axis, as seen through m_PostQ, points where reference puts
// it. The shortest turn between the two directions is used, so the twist about that axis comes
// from rotation and not from reference.
float4 SkeletonAlign(const Skeleton& skeleton, const float4& reference, const float4& rotation, int node)
{
    const Axes* axes = skeleton_pose_maths_local::NodeAxes(skeleton, node);
    if (!axes)
        return rotation;
    const float3 m = Rotate(QNormalize(Mul(reference, axes->m_PostQ)), V(1, 0, 0));
    const float3 n = Rotate(QNormalize(Mul(rotation, axes->m_PostQ)), V(1, 0, 0));
    return QNormalize(Mul(FromTo(n, m), rotation));
}

// Lengthens the limb softly as the goal nears the end of its reach. It scales the local offsets of
// mid and end; the global pose is only read and has to be refreshed afterwards, as the first chain
// pass in SkeletonTwoBoneIK does for these two nodes.
void SkeletonLimbStretch(const Skeleton&, int top, int mid, int end, const float3& goal, float k, SkeletonPose& local, SkeletonPose& global)
{
    const float3 a = Translation(global, top), b = Translation(global, mid), c = Translation(global, end);
    const float length = Length(b - a) + Length(c - b);
    if (!(length > 0) || !(k > 0))
        return;
    const float ratio = Length(goal - a) / length;
    if (!(ratio > 1 - k))
        return;
    // For a limb of length 1 and k = 0.1, a goal at 0.9 or nearer changes nothing. At 1.0, u is
    // 0.5 and f is 1.025; at 1.1, u is 1 and f is 1.1, which is also the ceiling for goals farther
    // away.
    const float u = std::clamp((ratio - (1 - k)) / (2 * k), 0.0f, 1.0f);
    const float f = 1 + k * u * u;
    local.m_X.Begin()[mid].t = local.m_X.Begin()[mid].t * f;
    local.m_X.Begin()[end].t = local.m_X.Begin()[end].t * f;
}

namespace
{
// Law of cosines: the angle between sides a and b opposite side d, so 3, 4 and 5 give a quarter
// turn. The clamp turns a d longer than a + b into pi, a straight limb. Both a and b must be above
// 0.
float JointAngle(float a, float b, float d)
{
    return std::acos(std::clamp((a * a + b * b - d * d) / (2 * a * b), -1.0f, 1.0f));
}
} // namespace

// Bends mid until the distance from top to end fits the goal, then swings the whole limb from top
// towards it. Each global transform is refreshed before the next step reads it. The incoming
// rotations are kept so that w can blend the result with them.
void SkeletonTwoBoneIK(const Skeleton& skeleton, int top, int mid, int end, const float3& goal, float w, SkeletonPose& local, SkeletonPose& global)
{
    xform* l = local.m_X.Begin();
    xform* g = global.m_X.Begin();
    const float4 topIn = l[top].q, midIn = l[mid].q;

    // A straight limb has no bend plane: bend it a little first.
    float3 d = SkeletonGetDoF(skeleton, local, mid);
    // Drops the y part and takes a tenth off z, so a z of 1 becomes 0.9.
    d = V(d.x, 0, d.z * 0.9f);
    SkeletonSetDoF(skeleton, local, d, mid);
    SkeletonPoseLocalToGlobalChain(skeleton, local, global, end, mid);

    const float3 ta = g[top].t, tb = g[mid].t, tc = g[end].t;
    const float A = Length(tb - ta), B = Length(tc - tb), D = Length(tc - ta), T = Length(goal - ta);
    if (A > 1e-9f && B > 1e-9f)
    {
        // With A = B = 1, D = 1.414 and T = 1 the inner angle has to go from 90 to 60 degrees, so
        // the joint turns by 30. A positive turn about n folds the limb further, a negative one
        // opens it.
        const float angle = JointAngle(A, B, D) - JointAngle(A, B, T);
        const float3 n = Normalize(Cross(tb - ta, tc - tb));
        g[mid].q = QNormalize(Mul(AxisAngle(n, angle), g[mid].q));
        SkeletonPoseGlobalToLocalChain(skeleton, global, local, mid, mid);
    }
    // Normalised blend from midIn to the solved bend: w = 0 restores the incoming rotation,
    // including the bend added above. End's global position has to follow before the swing is
    // measured from it.
    l[mid].q = QNormalize(QAdd(midIn, QScale(QAdd(QAlign(midIn, l[mid].q), QScale(midIn, -1)), w)));
    SkeletonPoseLocalToGlobalChain(skeleton, local, global, end, mid);

    const float3 v = g[end].t - g[top].t, G = goal - g[top].t;
    if (Length(v) > 0 && Length(G) > 0)
    {
        g[top].q = QNormalize(Mul(QNormalize(FromTo(v, G)), g[top].q));
        SkeletonPoseGlobalToLocalChain(skeleton, global, local, top, top);
    }
    // The share of the incoming rotation at top falls off steeply: at w = 0.5 it is 0.0625, so top
    // is almost fully solved while mid is halfway. At w = 0 it is 1 and at w = 1 it is 0.
    const float k = (1 - w) * (1 - w) * (1 - w) * (1 - w);
    const float4 solved = l[top].q;
    l[top].q = QNormalize(QAdd(solved, QScale(QAdd(QAlign(solved, topIn), QScale(solved, -1)), k)));
    SkeletonPoseLocalToGlobalChain(skeleton, local, global, end, top);
}

// Turns the limb about the line from top to end so that mid points towards the hint. Only top
// changes, in both poses; the global transforms of mid and end keep their old values until the
// caller recomputes the chain.
void SkeletonPointToHint(const Skeleton& skeleton, int top, int mid, int end, const float3& hint, float w, float e, SkeletonPose& local,
                         SkeletonPose& global)
{
    xform* g = global.m_X.Begin();
    const float3 a = g[top].t, b = g[mid].t, c = g[end].t;
    if (!(Length(c - a) > 0))
        return;
    const float3 u = Normalize(c - a);
    // P and H are the offsets of mid and hint at right angles to that line. Unless they are
    // parallel, the turn from one to the other runs about the line itself, which leaves end in
    // place.
    const float3 P = (b - a) - u * Dot(b - a, u);
    const float3 H = (hint - a) - u * Dot(hint - a, u);
    const float lp = Length(P), lh = Length(H);
    if (!(lp > 0) || !(lh > 0))
        return;
    const float L = (Length(b - a) + Length(c - b)) * e;
    if (!(lp > L))
        return;
    // Fades the turn in as the limb bends, since a nearly straight limb has no steady side to
    // turn. With L = 0.1, an offset of 0.15 gives half of w and 0.2 all of it. When e is 0, L is 0
    // and the first branch is taken, so nothing divides by L.
    const float f = w * (lp > 2 * L ? 1.0f : 1 - (2 * L - lp) / L);
    float4 r = FromTo(P, H);
    // Scaling the vector part and normalising shortens the turn, though not in exact proportion:
    // 90 degrees with f = 0.5 becomes about 53.
    r = Q(r.x * f, r.y * f, r.z * f, r.w);
    g[top].q = QNormalize(Mul(r, g[top].q));
    SkeletonPoseGlobalToLocalChain(skeleton, global, local, top, top);
}
} // namespace kinetra
