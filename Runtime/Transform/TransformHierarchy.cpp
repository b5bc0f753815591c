/*
 * Keeps a transform hierarchy as one block of parallel arrays indexed by node and does its
 * editing, its change marking and its local-to-world maths. Parent indices lead from a node to the
 * block root, while next and prev thread the nodes so that a subtree is an unbroken run of
 * deepChildCount nodes beginning at its own root; free nodes hang on the same links from
 * firstFree. World queries climb the parent chain from the node, and the inverse ones record that
 * chain and walk it back from the root down. Structural edits are split into small steps (copy,
 * cut, link, count, pointers) which a caller must combine, as none of them restores all the arrays
 * by itself. Changes set bits only for the systems interested in a node, and combinedChanged
 * gathers those bits for the whole block.
 */
#include "Runtime/Transform/TransformHierarchy.h"

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Runtime/Allocator/FixedBlockPool.h"
#include "Runtime/Allocator/GroupedAllocation.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

namespace
{
inline Vector3f HierarchyXYZ(const Vector4f& v) { return Vector3f(v.x, v.y, v.z); }

// Expects a unit quaternion; any other length would scale the result as well. A quarter turn about
// z, q = (0, 0, 0.7071, 0.7071), on (1, 0, 0) gives t = (0, 1.4142, 0), then (1, 0, 0) + (0, 1, 0)
// + (-1, 0, 0) = (0, 1, 0).
inline Vector3f Rotate(const Quaternionf& q, const Vector3f& v)
{
    // Vector part of q · (v, 0) · conj(q).
    const Vector3f u(q.x, q.y, q.z);
    const Vector3f t = Cross(u, v) * 2.0f;
    return v + t * q.w + Cross(u, t);
}

// One level of a point's walk to world space: T + R · (S ∘ p). The rotation
// matrix does not depend on p, so only its product with p is on the walk's
// critical path.
struct LevelRotation
{
    // Named row first, column second, so mRC multiplies component C of the scaled point and adds
    // to component R of the result.
    float m00, m01, m02, m10, m11, m12, m20, m21, m22;
};

// Doubling the components first folds the factor 2 of the usual quaternion-to-matrix formula into
// every product, so xx below stands for 2·x·x and wz for 2·w·z. The quaternion has to be of unit
// length for the result to be a pure rotation.
inline LevelRotation RotationOf(const Quaternionf& q)
{
    const float x2 = q.x + q.x, y2 = q.y + q.y, z2 = q.z + q.z;
    const float xx = q.x * x2, yy = q.y * y2, zz = q.z * z2;
    const float xy = q.x * y2, xz = q.x * z2, yz = q.y * z2;
    const float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;
    return LevelRotation{1.0f - (yy + zz), xy - wz, xz + wy, xy + wz, 1.0f - (xx + zz), yz - wx, xz - wy, yz + wx, 1.0f - (xx + yy)};
}

// Scale comes first, then rotation, then the move; the order matters because a scale that differs
// per axis does not commute with a rotation. With scale 2, no rotation and position (10, 0, 0),
// the point (3, 0, 0) becomes (16, 0, 0).
inline Vector3f ApplyLevel(const TransformTRS& level, const LevelRotation& r, const Vector3f& p)
{
    const float sx = p.x * level.scale.x, sy = p.y * level.scale.y, sz = p.z * level.scale.z;
    return Vector3f(level.position.x + (r.m00 * sx + r.m01 * sy + r.m02 * sz), level.position.y + (r.m10 * sx + r.m11 * sy + r.m12 * sz),
                    level.position.z + (r.m20 * sx + r.m21 * sy + r.m22 * sz));
}

inline Vector3f ApplyLevel(const TransformTRS& level, const Vector3f& p) { return ApplyLevel(level, RotationOf(level.rotation), p); }

// Most UI levels are not rotated: exactly the identity quaternion.
inline bool IsIdentityRotation(const Quaternionf& q) { return q.x == 0.0f && q.y == 0.0f && q.z == 0.0f && q.w == 1.0f; }

// ApplyLevel under the identity rotation: a scale and a move per axis. The
// identity matrix's zero terms add nothing to finite coordinates, so the
// sums are ApplyLevel's (but for the sign of a zero); a coordinate that is
// not finite makes them NaN there, so such a point takes ApplyLevel itself.
inline Vector3f ApplyUnrotatedLevel(const TransformTRS& level, const Vector3f& p)
{
    // The scaled values are tested, not the inputs, because a finite coordinate times a finite
    // scale can still overflow to infinity.
    const float sx = p.x * level.scale.x, sy = p.y * level.scale.y, sz = p.z * level.scale.z;
    if (__builtin_expect(!std::isfinite(sx) || !std::isfinite(sy) || !std::isfinite(sz), 0))
        return ApplyLevel(level, p);
    return Vector3f(level.position.x + sx, level.position.y + sy, level.position.z + sz);
}

#if defined(__SSE2__)
// Takes the lanes in reading order: the first index given fills lane 0, whereas _MM_SHUFFLE wants
// the highest lane first.
#define VELMO_SHUFFLE(v, x, y, z, w) _mm_shuffle_ps((v), (v), _MM_SHUFFLE(w, z, y, x))

// ApplyLevel on four lanes (the fourth carries no meaning).
inline __m128 ApplyLevel4(const TransformTRS& level, __m128 p)
{
    // The aligned loads here and below need rotation, scale and position each on a 16-byte
    // boundary; the block layout gives the localTRS array that alignment.
    const __m128 q = _mm_load_ps(&level.rotation.x);
    const __m128 q2 = _mm_add_ps(q, q);
    const __m128 squares = _mm_mul_ps(q, q2);
    // Lanes 0 to 2 become yy + zz, xx + zz and xx + yy, each already doubled, so that one minus
    // them is the matrix diagonal m00, m11, m22.
    const __m128 d = _mm_add_ps(VELMO_SHUFFLE(squares, 1, 0, 0, 3), VELMO_SHUFFLE(squares, 2, 2, 1, 3));
    const __m128 diag = _mm_sub_ps(_mm_set1_ps(1.0f), d);
    // The off-diagonal products in the lane order xy, yz, xz; the next line pairs them with wz,
    // wx, wy, which lets one addition and one subtraction yield all six off-diagonal elements.
    const __m128 off = _mm_mul_ps(VELMO_SHUFFLE(q, 0, 1, 0, 3), VELMO_SHUFFLE(q2, 1, 2, 2, 3));
    const __m128 wv = _mm_mul_ps(VELMO_SHUFFLE(q, 3, 3, 3, 3), VELMO_SHUFFLE(q2, 2, 0, 1, 3));
    const __m128 plus = _mm_add_ps(off, wv);   // xy + wz, yz + wx, xz + wy
    const __m128 minus = _mm_sub_ps(off, wv);  // xy − wz, yz − wx, xz − wy
    // The elements are gathered into columns: plus holds m10, m21, m02 and minus holds m01, m12,
    // m20. Interleaving diag with plus gives m00, m10 in the low lanes, and lane 2 of minus
    // supplies m20.
    const __m128 c0 = _mm_shuffle_ps(_mm_unpacklo_ps(diag, plus), minus, _MM_SHUFFLE(2, 2, 1, 0));
    const __m128 c1 = _mm_shuffle_ps(_mm_unpacklo_ps(minus, diag), plus, _MM_SHUFFLE(1, 1, 3, 0));
    const __m128 c2 = _mm_shuffle_ps(_mm_shuffle_ps(plus, minus, _MM_SHUFFLE(1, 1, 2, 2)), diag, _MM_SHUFFLE(2, 2, 2, 0));
    // The columns take the scale, so that p meets one multiply and two adds.
    const __m128 s = _mm_load_ps(&level.scale.x);
    const __m128 c0s = _mm_mul_ps(c0, VELMO_SHUFFLE(s, 0, 0, 0, 0));
    const __m128 c1s = _mm_mul_ps(c1, VELMO_SHUFFLE(s, 1, 1, 1, 1));
    const __m128 c2s = _mm_mul_ps(c2, VELMO_SHUFFLE(s, 2, 2, 2, 2));
    // The sum is split into two independent halves, x with y and z with the position, so that the
    // additions do not wait on one another in a single chain.
    const __m128 xy = _mm_add_ps(_mm_mul_ps(c0s, VELMO_SHUFFLE(p, 0, 0, 0, 0)), _mm_mul_ps(c1s, VELMO_SHUFFLE(p, 1, 1, 1, 1)));
    const __m128 zt = _mm_add_ps(_mm_mul_ps(c2s, VELMO_SHUFFLE(p, 2, 2, 2, 2)), _mm_load_ps(&level.position.x));
    return _mm_add_ps(xy, zt);
}

inline Vector3f ToVector3(__m128 v)
{
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, v);
    return Vector3f(lanes[0], lanes[1], lanes[2]);
}
#endif

// The conjugate is the inverse only for a unit quaternion, which NormalizeTransformRotation
// provides when a rotation is stored through SetWorldPlacement.
inline Vector3f InverseRotate(const Quaternionf& q, const Vector3f& v) { return Rotate(Conjugate(q), v); }

// An axis scaled to nothing has no inverse. It yields 0 instead of infinity, so inverse queries
// put 0 on that axis and do not spread infinities or NaN: 0.5 gives 2, while 0 and 1e-10 both give
// 0.
inline float SafeReciprocal(float s) { return std::fabs(s) < 1e-9f ? 0.0f : 1.0f / s; }

inline Vector3f InverseScale(const Vector4f& s) { return Vector3f(SafeReciprocal(s.x), SafeReciprocal(s.y), SafeReciprocal(s.z)); }

// The product is built in a local matrix, so out may be the same object as a or b. Callers rely on
// this, for instance when a level is multiplied into the running product.
void Multiply3x3(const Matrix3x3f& a, const Matrix3x3f& b, Matrix3x3f& out)
{
    Matrix3x3f r;
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row)
            r.Get(row, c) = a.Get(row, 0) * b.Get(0, c) + a.Get(row, 1) * b.Get(1, c) + a.Get(row, 2) * b.Get(2, c);
    out = r;
}

// Goes through a local copy because callers transpose a matrix onto itself. For a rotation matrix
// the transpose is also the inverse, and that is how it is used here.
void Transpose3x3(const Matrix3x3f& a, Matrix3x3f& out)
{
    Matrix3x3f r;
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row)
            r.Get(row, c) = a.Get(c, row);
    out = r;
}

// R · diag(S).
void RotationScaleMatrix(const Quaternionf& q, const Vector4f& s, Matrix3x3f& m)
{
    // Scaling the columns and not the rows applies the scale before the rotation, the same order
    // as ApplyLevel.
    QuaternionToMatrix3x3(q, m);
    for (int row = 0; row < 3; ++row)
    {
        m.Get(row, 0) *= s.x;
        m.Get(row, 1) *= s.y;
        m.Get(row, 2) *= s.z;
    }
}

// The nodes from a node up to the block root; a short path stays on the stack.
class AncestorPath
{
public:
    // Parent links lead only upwards, while the inverse queries must undo the root's level first.
    // The path is therefore recorded once and read from Count() - 1 down to 0.
    AncestorPath(const TransformHierarchy& h, int node) : m_Heap(kMemTempAlloc), m_Count(0)
    {
        for (int n = node; n != -1; n = h.parentIndices[n])
        {
            if (m_Count < kInline)
                m_Inline[m_Count] = n;
            else
            {
                // Runs once, at the 65th node: the 64 inline entries move to the heap array so
                // that from then on it holds the whole path under the same indices. operator[]
                // chooses between the stores by the final count.
                if (m_Count == kInline)
                    m_Heap.assign(m_Inline, m_Inline + kInline);
                m_Heap.push_back(n);
            }
            ++m_Count;
        }
    }
    int Count() const { return m_Count; }
    // Index 0 is the node itself, Count() - 1 the block root.
    int operator[](int i) const { return m_Count <= kInline ? m_Inline[i] : m_Heap[i]; }

private:
    enum { kInline = 64 };
    int32_t m_Inline[kInline];
    dynamic_array<int32_t> m_Heap;
    int m_Count;
};

// A mark or an old pending bit survives only where the node is interested, and a clone is narrowed
// further to keepMask. With e = 0110, c = 0010 and markMask = 0100 a move gives 0110, and a clone
// with keepMask 0010 gives 0010.
uint64_t ChangedBits(uint64_t e, uint64_t c, uint64_t keepMask, uint64_t markMask, bool clone)
{
    return clone ? (keepMask & e & (markMask | c)) : (e & (markMask | c));
}

// Leaves parentIndices, next and prev of the destination alone; the calling copy sets the links,
// and parent indices have to be filled afterwards. The transform pointer is copied even for a
// clone, so it still names the source's transform until it is replaced.
void CopyNode(const TransformHierarchy& src, int s, TransformHierarchy& dst, int d, uint64_t keepMask, uint64_t markMask,
              uint32_t keepHierarchyMask, bool clone)
{
    dst.localTRS[d] = src.localTRS[s];
    dst.transformType[d] = src.transformType[s];
    dst.deepChildCount[d] = src.deepChildCount[s];
    dst.transforms[d] = src.transforms[s];
    const uint64_t e = src.interested[s];
    const uint64_t c = src.changed[s];
    dst.interested[d] = clone ? (keepMask & e) : e;
    dst.changed[d] = ChangedBits(e, c, keepMask, markMask, clone);
    dst.hierarchyInterested[d] = clone ? (keepHierarchyMask & src.hierarchyInterested[s]) : src.hierarchyInterested[s];
    // Keeps combinedChanged a superset of the changed bits of every node, as WouldQueue looks at
    // that one word and not at the nodes.
    dst.combinedChanged |= dst.changed[d];
}
}

// Returns a unit quaternion for any finite input that is not almost zero, and the identity for one
// that is.
Quaternionf NormalizeTransformRotation(const Quaternionf& q)
{
    const float s = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    // Written as a negated comparison so that a NaN sum fails it too and falls back to the
    // identity.
    if (!(s > 1e-30f))
        return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    if (s <= FLT_MAX)
        return q / std::sqrt(s);
    // The squares of a finite rotation overflowed: dividing by the infinite
    // length would store zeros. Brought down by its largest component first,
    // it normalises as any other.
    const float largest = std::fmax(std::fmax(std::fabs(q.x), std::fabs(q.y)), std::fmax(std::fabs(q.z), std::fabs(q.w)));
    // Only an infinite component gets this far, since a NaN one was already turned into the
    // identity. There is no direction to recover by scaling, so the plain division is kept.
    if (!(largest <= FLT_MAX))
        return q / std::sqrt(s);
    // For (1e20, 0, 0, 0) the squared length overflows a float, but dividing by 1e20 first gives
    // (1, 0, 0, 0), whose length is ordinary.
    const Quaternionf scaled = q / largest;
    return scaled / std::sqrt(Dot(scaled, scaled));
}

// Moves the signs of a scale past a rotation: the result is S · q · S⁻¹ with only the signs of S
// counting. Mirroring one axis keeps the turn about it and reverses the other two, so scale (-1,
// 1, 1) negates y and z; with (-1, -1, 1) x and y are negated. Applying it twice gives q back,
// which the inverse queries depend on. A negative zero counts as negative.
Quaternionf MirrorRotationByScale(const Quaternionf& q, const Vector4f& s)
{
    const bool nx = std::signbit(s.x), ny = std::signbit(s.y), nz = std::signbit(s.z);
    return Quaternionf(ny != nz ? -q.x : q.x, nx != nz ? -q.y : q.y, nx != ny ? -q.z : q.z, q.w);
}

// ---------------------------------------------------------------------------
// Creation and release

namespace
{
// Single-node blocks (every game object made with its transform starts as a
// root of its own) come from a pool of fixed blocks instead of the heap: one
// per created game object is the common case. Blocks are made and freed on
// the main thread only, as every hierarchy operation is. The pool lives from
// the runtime's initialisation to its clean-up; when clean-up finds pooled
// blocks still alive, the pool is retired and goes with the last of them.
enum { kPooledBlockBubbleSize = 64 * 1024 };
// Null outside the pool's lifetime, when single-node blocks come from the heap like any other.
FixedBlockPool* s_SingleNodeBlockPool = nullptr;
// Counts the live blocks of the current pool only; at clean-up it decides between deleting the
// pool and retiring it.
int32_t s_PooledBlockCount = 0;
FixedBlockPool* s_RetiredBlockPool = nullptr;
int32_t s_RetiredBlockCount = 0;

// Besides returning the size it fills s_SingleNodeWiring, so it must have run before the first
// pooled block is placed; creating the pool sees to that.
size_t SingleNodeBlockSize();

void CreateSingleNodeBlockPool(void*)
{
    if (s_SingleNodeBlockPool)
        return;
    s_SingleNodeBlockPool = VELMO_NEW(FixedBlockPool, kMemBaseObject, kMemBaseObject, false, "TransformHierarchy",
                                      static_cast<uint32_t>(SingleNodeBlockSize()), kPooledBlockBubbleSize, 16);
    s_PooledBlockCount = 0;
    RegisterFixedBlockPool(s_SingleNodeBlockPool);
}

void DestroySingleNodeBlockPool(void*)
{
    FixedBlockPool* pool = s_SingleNodeBlockPool;
    // Cleared before anything else, so that allocations from now on take the heap path and
    // FreeBlock no longer takes the pool for the current one.
    s_SingleNodeBlockPool = nullptr;
    if (!pool)
        return;
    if (s_PooledBlockCount == 0)
    {
        VELMO_DELETE(pool, kMemBaseObject);
        return;
    }
    // Blocks of live transforms stay valid until they are freed. A pool
    // retired earlier whose blocks are still alive is left to the process.
    s_RetiredBlockPool = pool;
    // The live count moves over to the retired pool, and FreeBlock counts it down and deletes the
    // pool at zero.
    s_RetiredBlockCount = s_PooledBlockCount;
    s_PooledBlockCount = 0;
}
RegisterRuntimeInitializeAndCleanup s_SingleNodeBlockPoolInitialization(&CreateSingleNodeBlockPool, &DestroySingleNodeBlockPool, 1);

// The one description of a block's memory, used for heap blocks and pooled ones alike. The header
// is entry 0, and its address is delivered through h; every array names entry 0 as its parent and
// gives the offset of its pointer within the header. A new per-node array must be added here, and
// also be initialised in Create and considered in CopyNode.
void LayOutBlock(GroupedAllocation::Builder& b, TransformHierarchy** h, size_t n)
{
    GroupedAllocation::Init(b);
    GroupedAllocation::AddArray(b, h, -1, sizeof(TransformHierarchy), 1, 16);
    GroupedAllocation::AddArray(b, reinterpret_cast<void*>(offsetof(TransformHierarchy, localTRS)), 0, sizeof(TransformTRS), n, 16);
    GroupedAllocation::AddArray(b, reinterpret_cast<void*>(offsetof(TransformHierarchy, changed)), 0, sizeof(uint64_t), n, 8);
    GroupedAllocation::AddArray(b, reinterpret_cast<void*>(offsetof(TransformHierarchy, interested)), 0, sizeof(uint64_t), n, 8);
    GroupedAllocation::AddArray(b, reinterpret_cast<void*>(offsetof(TransformHierarchy, transforms)), 0, sizeof(Transform*), n, 8);
    GroupedAllocation::AddArray(b, reinterpret_cast<void*>(offsetof(TransformHierarchy, parentIndices)), 0, sizeof(int32_t), n, 4);
    GroupedAllocation::AddArray(b, reinterpret_cast<void*>(offsetof(TransformHierarchy, deepChildCount)), 0, sizeof(int32_t), n, 4);
    GroupedAllocation::AddArray(b, reinterpret_cast<void*>(offsetof(TransformHierarchy, hierarchyInterested)), 0, sizeof(uint32_t), n, 4);
    GroupedAllocation::AddArray(b, reinterpret_cast<void*>(offsetof(TransformHierarchy, transformType)), 0, sizeof(int32_t), n, 4);
    GroupedAllocation::AddArray(b, reinterpret_cast<void*>(offsetof(TransformHierarchy, next)), 0, sizeof(int32_t), n, 4);
    GroupedAllocation::AddArray(b, reinterpret_cast<void*>(offsetof(TransformHierarchy, prev)), 0, sizeof(int32_t), n, 4);
}

// The layout of a single-node block, made once with the pool: where the
// header sits in the block, and for each array the place of its pointer in
// the header and the array's own place (offsets from the block's start).
struct SingleNodeWiring
{
    // All offsets are the same for every single-node block, so placing one takes a few pointer
    // writes and no new layout pass.
    size_t header;
    int arrayCount;
    size_t pointerAt[GroupedAllocation::kMaxEntries];
    size_t arrayAt[GroupedAllocation::kMaxEntries];
};
SingleNodeWiring s_SingleNodeWiring;

// Rounds the size up to the next multiple of the alignment, which must be a power of two for the
// mask to work: a layout of 300 bytes at alignment 16 becomes (300 + 15) & ~15 = 304.
size_t SingleNodeBlockSize()
{
    GroupedAllocation::Builder b;
    TransformHierarchy* unused = nullptr;
    LayOutBlock(b, &unused, 1);
    // The header is the first entry; every array hangs from it.
    SingleNodeWiring& w = s_SingleNodeWiring;
    w.header = b.entries[0].offset;
    w.arrayCount = 0;
    for (int i = 1; i < b.entryCount; ++i)
    {
        const GroupedAllocation::Entry& e = b.entries[i];
        // The entry's target is an offset within its parent, so the parent's own offset is added
        // to make it relative to the block.
        w.pointerAt[w.arrayCount] = b.entries[e.parent].offset + e.target;
        w.arrayAt[w.arrayCount] = e.offset;
        ++w.arrayCount;
    }
    // The pool cuts its bubbles at this stride: a multiple of the layout's
    // alignment keeps every block, and so its 16-byte aligned position
    // array, aligned whatever the arrays add up to.
    return (b.totalSize + b.alignment - 1) & ~(b.alignment - 1);
}

// Points the header's arrays into a pooled block, as the grouped allocation
// does into memory of its own.
TransformHierarchy* PlaceSingleNodeBlock(void* memory)
{
    char* block = static_cast<char*>(memory);
    const SingleNodeWiring& w = s_SingleNodeWiring;
    for (int i = 0; i < w.arrayCount; ++i)
        *reinterpret_cast<void**>(block + w.pointerAt[i]) = block + w.arrayAt[i];
    return reinterpret_cast<TransformHierarchy*>(block + w.header);
}

// The pool serves a request only when it is for one node under the base object label. If the pool
// is absent or has no memory to give, the grouped heap allocation below takes over. The pool field
// records which way was taken, because FreeBlock has nothing else to go by.
TransformHierarchy* AllocateBlock(uint32_t capacity, MemLabelId label)
{
    FixedBlockPool* pool = s_SingleNodeBlockPool;
    if (capacity == 1 && pool && label.identifier == kMemBaseObject.identifier)
    {
        if (void* memory = pool->Allocate())
        {
            TransformHierarchy* h = PlaceSingleNodeBlock(memory);
            h->pool = pool;
            ++s_PooledBlockCount;
            return h;
        }
    }
    TransformHierarchy* h = nullptr;
    GroupedAllocation::Builder b;
    LayOutBlock(b, &h, capacity);
    if (!GroupedAllocation::AllocateAll(b, label) || !h)
        return nullptr;
    h->pool = nullptr;
    return h;
}

void FreeBlock(TransformHierarchy* h)
{
    // Read before the block is given back, since the field lives inside that block.
    FixedBlockPool* pool = h->pool;
    if (!pool)
    {
        FreeWithLabel(h, h->label);
        return;
    }
    pool->Deallocate(h);
    if (pool == s_SingleNodeBlockPool)
    {
        --s_PooledBlockCount;
    }
    else if (pool == s_RetiredBlockPool && --s_RetiredBlockCount == 0)
    {
        VELMO_DELETE(s_RetiredBlockPool, kMemBaseObject);
        s_RetiredBlockPool = nullptr;
    }
}
}

// Returns a block whose nodes are all on the free list, or null after logging an error. With
// capacity 3 the next links are 1, 2, -1 and the prev links -1, 0, 1. The local position, rotation
// and scale are not initialised, so whoever takes a node must write them.
TransformHierarchy* TransformHierarchy::Create(uint32_t capacity, MemLabelId label)
{
    TransformHierarchy* h = AllocateBlock(capacity, label);
    if (!h)
    {
        ErrorString("TransformHierarchy: could not allocate the hierarchy block");
        return nullptr;
    }
    h->capacity = capacity;
    h->firstFree = capacity ? 0 : -1;
    h->dispatchListIndex = -1;
    h->combinedChanged = 0;
    // Zeroed first because the dispatch may not exist yet or any more, and without it no system
    // could be interested.
    h->positionInterest = h->rotationInterest = h->scaleInterest = 0;
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        dispatch->RefreshInterestMasks(*h);
    // FreeBlock needs this label to return a heap block, so it has to stay unchanged for the
    // block's lifetime.
    h->label = label;
    for (uint32_t i = 0; i < capacity; ++i)
    {
        h->next[i] = i + 1 < capacity ? static_cast<int32_t>(i + 1) : -1;
        h->prev[i] = static_cast<int32_t>(i) - 1;
        h->parentIndices[i] = -1;
        h->deepChildCount[i] = 0;
        h->transforms[i] = nullptr;
        h->changed[i] = 0;
        h->interested[i] = 0;
        h->hierarchyInterested[i] = 0;
        h->transformType[i] = 0;
    }
    return h;
}

// Accepts null. The transforms that pointed into the block are not touched, so they must have been
// moved or be on their way out.
void TransformHierarchy::Destroy(TransformHierarchy* hierarchy)
{
    if (!hierarchy)
        return;
    // The change dispatch keeps plain pointers to listed blocks, and one left in its list would be
    // followed after the memory is gone.
    if (hierarchy->dispatchListIndex != -1)
        if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
            dispatch->RemoveHierarchy(*hierarchy);
    if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr())
        dispatch->ForgetHierarchy(*hierarchy);
    FreeBlock(hierarchy);
}

// ---------------------------------------------------------------------------
// Node copying

void TransformHierarchy::CopySubtreeToEmpty(const TransformHierarchy& source, int sourceNode, TransformHierarchy& destination,
                                            uint64_t keepMask, uint64_t markMask, uint32_t keepHierarchyMask, bool clone)
{
    const int n = source.deepChildCount[sourceNode];
    int s = sourceNode;
    for (int d = 0; d < n; ++d, s = source.next[s])
    {
        CopyNode(source, s, destination, d, keepMask, markMask, keepHierarchyMask, clone);
        destination.next[d] = d + 1;
        destination.prev[d] = d - 1;
    }
    // With nothing copied the free list is still right, and the writes below would index node -1.
    if (n <= 0)
        return;
    const int following = n < static_cast<int>(destination.capacity) ? n : -1;
    destination.next[n - 1] = -1;
    destination.firstFree = following;
    if (following != -1)
        destination.prev[following] = -1;
}

// Takes nodes from the front of the free list, so their indices may be scattered. The free list's
// own links already join them in order and become the links of the copied run, which is left
// detached, with -1 at both ends, ready for LinkRunAfter. outLast is -1 when nothing was copied.
void TransformHierarchy::CopySubtreeToFreeNodes(const TransformHierarchy& source, int sourceNode, TransformHierarchy& destination,
                                                int& outFirst, int& outLast, uint64_t keepMask, uint64_t markMask,
                                                uint32_t keepHierarchyMask, bool clone)
{
    // The nodes may bring the interests of systems registered after this
    // block was made: its cached kind masks must know those systems, or
    // the nodes' later changes would not be marked for them.
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        dispatch->RefreshInterestMasks(destination);
    const int n = source.deepChildCount[sourceNode];
    outFirst = destination.firstFree;
    outLast = -1;
    int s = sourceNode;
    int d = destination.firstFree;
    // Stops early when free nodes run out, so the caller has to make sure that there are at least
    // n of them.
    for (int i = 0; i < n && d != -1; ++i, s = source.next[s])
    {
        CopyNode(source, s, destination, d, keepMask, markMask, keepHierarchyMask, clone);
        outLast = d;
        d = destination.next[d];
    }
    destination.firstFree = d;
    if (d != -1)
        destination.prev[d] = -1;
    if (outLast != -1)
        destination.next[outLast] = -1;
}

// Run after nodes have moved to new indices. Parents come before their children in the run, so a
// father inside it has its new index by the time a child asks for it; a father outside the run
// must already point into this block.
void TransformHierarchy::UpdateTransformPointers(TransformHierarchy& hierarchy, int firstNode)
{
    const int count = hierarchy.deepChildCount[firstNode];
    int n = firstNode;
    for (int i = 0; i < count; ++i, n = hierarchy.next[n])
    {
        Transform* t = hierarchy.transforms[n];
        t->SetHierarchyInternal(&hierarchy, n);
        Transform* father = t->GetParent();
        // Node 0 is the block root and gets no parent index whatever its transform reports.
        hierarchy.parentIndices[n] = (n == 0 || !father) ? -1 : father->GetTransformAccess().index;
    }
}

// Needs the new transforms and parent indices to be in the block already. The walk ends at the
// first next of -1 and not after a count, so it covers everything that follows firstNode in the
// order.
void TransformHierarchy::WireClonedTransforms(TransformHierarchy& hierarchy, Transform* const* sourceTransformPerNode,
                                              const int32_t* newIndexPerSourceIndex, int firstNode)
{
    for (int n = firstNode; n != -1; n = hierarchy.next[n])
    {
        Transform* t = hierarchy.transforms[n];
        t->SetHierarchyInternal(&hierarchy, n);
        const int p = hierarchy.parentIndices[n];
        t->SetParentInternal(p == -1 ? nullptr : hierarchy.transforms[p]);
        // This array is indexed by the new node, while newIndexPerSourceIndex is indexed by the
        // node in the source block.
        const Transform* source = sourceTransformPerNode[n];
        Transform::TransformComList& children = t->GetChildrenInternal();
        const size_t count = source ? source->GetChildrenCount() : 0;
        children.resize_initialized(count);
        for (size_t c = 0; c < count; ++c)
        {
            const Transform* sourceChild = source->GetChild(static_cast<int>(c));
            const int32_t mapped = sourceChild ? newIndexPerSourceIndex[sourceChild->GetTransformAccess().index] : -1;
            // A child without a counterpart leaves a null entry, which keeps the remaining
            // children at the same positions as in the source.
            children[c] = mapped >= 0 ? hierarchy.transforms[mapped] : nullptr;
        }
    }
}

// ---------------------------------------------------------------------------
// Order and counts

void TransformHierarchy::AddToDeepChildCount(TransformHierarchy& hierarchy, int node, int delta)
{
    for (int n = node; n != -1; n = hierarchy.parentIndices[n])
        hierarchy.deepChildCount[n] += delta;
}

// The run from first to last must already be linked inside. Passing a parent's GetLastInSubtree as
// after places the run behind its existing descendants. Counts and parent indices are left to the
// caller.
void TransformHierarchy::LinkRunAfter(TransformHierarchy& hierarchy, int after, int first, int last)
{
    const int following = hierarchy.next[after];
    hierarchy.next[after] = first;
    hierarchy.prev[first] = after;
    hierarchy.next[last] = following;
    if (following != -1)
        hierarchy.prev[following] = last;
}

void TransformHierarchy::CutRun(TransformHierarchy& hierarchy, int first, int last)
{
    // Both neighbours are read before any link is written. Either may be -1, when the run touches
    // an end of the order.
    const int before = hierarchy.prev[first];
    const int after = hierarchy.next[last];
    if (before != -1)
        hierarchy.next[before] = after;
    if (after != -1)
        hierarchy.prev[after] = before;
    hierarchy.prev[first] = -1;
    hierarchy.next[last] = -1;
}

// Puts the run at the front of the free list. It has to be cut out first, as the former
// neighbours' links are not repaired here.
void TransformHierarchy::FreeRun(TransformHierarchy& hierarchy, int first, int last)
{
    hierarchy.prev[first] = -1;
    hierarchy.next[last] = hierarchy.firstFree;
    if (hierarchy.firstFree != -1)
        hierarchy.prev[hierarchy.firstFree] = last;
    hierarchy.firstFree = first;
    // Ends at last and not at -1, because last now leads on into the older free nodes. Clearing
    // the pending bits keeps a stale change from being reported for a free node; combinedChanged
    // may go on holding them, being only an upper bound.
    for (int n = first;; n = hierarchy.next[n])
    {
        hierarchy.transforms[n] = nullptr;
        hierarchy.changed[n] = 0;
        if (n == last)
            break;
    }
}

// Follows next deepChildCount - 1 times, so the cost grows with the subtree: for a count of 4 it
// takes three steps, and a leaf returns itself.
int TransformHierarchy::GetLastInSubtree(const TransformHierarchy& hierarchy, int node)
{
    int n = node;
    for (int i = 1; i < hierarchy.deepChildCount[node]; ++i)
        n = hierarchy.next[n];
    return n;
}

// Sets each bit of mask only on the nodes interested in that system, so a system is never told
// about a node it did not ask for. The block's combined word is updated once at the end with what
// was really set, and stays as it was if no node cared.
void TransformHierarchy::MarkSubtreeWithChildren(TransformHierarchy& hierarchy, int node, uint64_t mask)
{
    const int count = hierarchy.deepChildCount[node];
    uint64_t combined = 0;
    int n = node;
    for (int i = 0; i < count; ++i, n = hierarchy.next[n])
    {
        const uint64_t bits = mask & hierarchy.interested[n];
        hierarchy.changed[n] |= bits;
        combined |= bits;
    }
    hierarchy.combinedChanged |= combined;
}

// ---------------------------------------------------------------------------
// Transform types

int TransformHierarchy::CalculateTransformType(const TransformHierarchy& hierarchy, int node)
{
    // An odd number of negative axes mirrors space and is always classed as non-uniform too, so
    // (-1, 1, 1) and (-1, -1, -1) get both flags. Two negative axes do not mirror, but (-1, -1, 1)
    // still fails the uniform test. (2, 2, 2) is uniform, and (1, 1, 1) counts as no scale.
    const Vector4f& s = hierarchy.localTRS[node].scale;
    const int negatives = (std::signbit(s.x) ? 1 : 0) + (std::signbit(s.y) ? 1 : 0) + (std::signbit(s.z) ? 1 : 0);
    const bool mirrored = (negatives & 1) != 0;
    if (mirrored)
        return kNonUniformScaleTransform | kOddNegativeScaleTransform;
    const float e = 1e-4f;
    const bool uniform = std::fabs(s.x - s.y) <= e && std::fabs(s.y - s.z) <= e && std::fabs(s.z - s.x) <= e;
    if (!uniform)
        return kNonUniformScaleTransform;
    const bool scaled = std::fabs(s.x - 1.0f) > e && std::fabs(s.y - 1.0f) > e && std::fabs(s.z - 1.0f) > e;
    return scaled ? kUniformScaleTransform : kNoScaleTransform;
}

void TransformHierarchy::UpdateTransformType(TransformHierarchy& hierarchy, int node)
{
    hierarchy.transformType[node] = CalculateTransformType(hierarchy, node);
}

// Scale flags accumulate up the chain, but the mirror flag is combined by exclusive or, since two
// mirrored levels cancel out. The non-uniform flag does not cancel with it, and in the end it
// replaces the uniform one.
int TransformHierarchy::GetWorldTransformType(const TransformHierarchy& hierarchy, int node)
{
    int t = hierarchy.transformType[node];
    for (int a = hierarchy.parentIndices[node]; a != -1; a = hierarchy.parentIndices[a])
    {
        const int ta = hierarchy.transformType[a];
        t = ((t | ta) & ~kOddNegativeScaleTransform) | ((t ^ ta) & kOddNegativeScaleTransform);
    }
    if (t & kNonUniformScaleTransform)
        t &= ~kUniformScaleTransform;
    return t;
}

// ---------------------------------------------------------------------------
// World-space queries

Vector3f TransformHierarchy::GetWorldPosition(const TransformHierarchy& hierarchy, int node)
{
    const TransformTRS* trs = hierarchy.localTRS;
    const int32_t* parents = hierarchy.parentIndices;
#if defined(__SSE2__)
    // Starts from the node's position, which is already expressed in the parent's space; the
    // node's own rotation and scale therefore play no part.
    __m128 p = _mm_load_ps(&trs[node].position.x);
    for (int a = parents[node]; a != -1; a = parents[a])
        p = ApplyLevel4(trs[a], p);
    return ToVector3(p);
#else
    Vector3f p = HierarchyXYZ(trs[node].position);
    for (int a = parents[node]; a != -1; a = parents[a])
        p = ApplyLevel(trs[a], p);
    return p;
#endif
}

// Only the signs of the ancestors' scales enter. Their sizes would add shear, which a quaternion
// cannot hold, and GetWorldScale is where that remainder shows up.
Quaternionf TransformHierarchy::GetWorldRotation(const TransformHierarchy& hierarchy, int node)
{
    Quaternionf q = hierarchy.localTRS[node].rotation;
    for (int a = hierarchy.parentIndices[node]; a != -1; a = hierarchy.parentIndices[a])
    {
        const TransformTRS& A = hierarchy.localTRS[a];
        q = A.rotation * MirrorRotationByScale(q, A.scale);
    }
    return q;
}

void TransformHierarchy::GetWorldPositionAndRotation(const TransformHierarchy& hierarchy, int node, Vector3f& position, Quaternionf& rotation)
{
    position = HierarchyXYZ(hierarchy.localTRS[node].position);
    rotation = hierarchy.localTRS[node].rotation;
    for (int a = hierarchy.parentIndices[node]; a != -1; a = hierarchy.parentIndices[a])
    {
        const TransformTRS& A = hierarchy.localTRS[a];
        position = ApplyLevel(A, position);
        rotation = A.rotation * MirrorRotationByScale(rotation, A.scale);
    }
}

// Multiplies all rotation-and-scale levels and then takes the world rotation off the left. Scales
// 2 under 3 without rotation give a diagonal of 6; a rotated node under a non-uniform ancestor
// also gets off-diagonal elements, which is why the result is a matrix and not a vector.
void TransformHierarchy::GetWorldScale(const TransformHierarchy& hierarchy, int node, Matrix3x3f& out)
{
    Matrix3x3f rs;
    RotationScaleMatrix(hierarchy.localTRS[node].rotation, hierarchy.localTRS[node].scale, rs);
    for (int a = hierarchy.parentIndices[node]; a != -1; a = hierarchy.parentIndices[a])
    {
        Matrix3x3f level;
        RotationScaleMatrix(hierarchy.localTRS[a].rotation, hierarchy.localTRS[a].scale, level);
        Multiply3x3(level, rs, rs);
    }
    Matrix3x3f rotation;
    QuaternionToMatrix3x3(GetWorldRotation(hierarchy, node), rotation);
    Transpose3x3(rotation, rotation);
    Multiply3x3(rotation, rs, out);
}

namespace
{
void LocalMatrix(const TransformTRS& trs, Matrix4x4f& m)
{
    Matrix3x3f rs;
    RotationScaleMatrix(trs.rotation, trs.scale, rs);
    for (int c = 0; c < 3; ++c)
    {
        for (int r = 0; r < 3; ++r)
            m.Get(r, c) = rs.Get(r, c);
        m.Get(3, c) = 0.0f;
    }
    m.Get(0, 3) = trs.position.x;
    m.Get(1, 3) = trs.position.y;
    m.Get(2, 3) = trs.position.z;
    m.Get(3, 3) = 1.0f;
}

// diag(1/s) · Rᵀ · translation(−T).
void InverseLocalMatrix(const TransformTRS& trs, Matrix4x4f& m)
{
    Matrix3x3f r;
    QuaternionToMatrix3x3(trs.rotation, r);
    const Vector3f inv = InverseScale(trs.scale);
    for (int row = 0; row < 3; ++row)
    {
        for (int c = 0; c < 3; ++c)
            m.Get(row, c) = r.Get(c, row) * inv[row];
        m.Get(3, row) = 0.0f;
    }
    const Vector3f t = HierarchyXYZ(trs.position);
    // Uses the rows that already carry the inverse scale, so the move is scaled with them.
    // Position x = 4 with scale 2 and no rotation gives 0.5 and -2, which takes 6 to 1.
    for (int row = 0; row < 3; ++row)
        m.Get(row, 3) = -(m.Get(row, 0) * t.x + m.Get(row, 1) * t.y + m.Get(row, 2) * t.z);
    m.Get(3, 3) = 1.0f;
}
}

namespace
{
// The node's level matrices multiplied up its parent chain: each ancestor's
// level goes on the left for local-to-world, its inverse on the right for
// world-to-local.
void ChainLevelMatrices(const TransformHierarchy& hierarchy, int node, bool inverse, Matrix4x4f& out)
{
    if (inverse)
        InverseLocalMatrix(hierarchy.localTRS[node], out);
    else
        LocalMatrix(hierarchy.localTRS[node], out);
    for (int a = hierarchy.parentIndices[node]; a != -1; a = hierarchy.parentIndices[a])
    {
        Matrix4x4f level;
        // The product goes into a matrix of its own, as out is one of its inputs.
        Matrix4x4f product;
        if (inverse)
        {
            InverseLocalMatrix(hierarchy.localTRS[a], level);
            MultiplyMatrices3x4(out, level, product);
        }
        else
        {
            LocalMatrix(hierarchy.localTRS[a], level);
            MultiplyMatrices3x4(level, out, product);
        }
        out = product;
    }
}
}

void TransformHierarchy::GetLocalToWorldMatrix(const TransformHierarchy& hierarchy, int node, Matrix4x4f& out)
{
    ChainLevelMatrices(hierarchy, node, false, out);
}

void TransformHierarchy::GetWorldToLocalMatrix(const TransformHierarchy& hierarchy, int node, Matrix4x4f& out)
{
    ChainLevelMatrices(hierarchy, node, true, out);
}

Vector3f TransformHierarchy::TransformPoint(const TransformHierarchy& hierarchy, int node, const Vector3f& point)
{
    Vector3f p = point;
    // Begins at the node itself, unlike GetWorldPosition, because the point is given in the node's
    // own space. The origin comes out as the node's world position.
    for (int a = node; a != -1; a = hierarchy.parentIndices[a])
        p = ApplyLevel(hierarchy.localTRS[a], p);
    return p;
}

void TransformHierarchy::TransformPoints(const TransformHierarchy& hierarchy, int node, Vector3f* points, int count)
{
    // Each level's rotation is made once for all the points (a rect's four
    // corners, for every graphic a pointer is tested against).
    for (int a = node; a != -1; a = hierarchy.parentIndices[a])
    {
        const TransformTRS& level = hierarchy.localTRS[a];
        if (IsIdentityRotation(level.rotation))
        {
            for (int i = 0; i < count; ++i)
                points[i] = ApplyUnrotatedLevel(level, points[i]);
            continue;
        }
        const LevelRotation rotation = RotationOf(level.rotation);
        for (int i = 0; i < count; ++i)
            points[i] = ApplyLevel(level, rotation, points[i]);
    }
}

// Works only when no level up to the root is rotated; otherwise it returns false, and xs and ys
// keep their values so that the caller can take the general way. With scale 2 and position (10,
// 5), xs (0, 4) and ys (0, 3) become (10, 18) and (5, 11). The corners are not sorted again, so a
// negative scale leaves the larger value first.
bool TransformHierarchy::TransformUnrotatedRect(const TransformHierarchy& hierarchy, int node, float (&xs)[2], float (&ys)[2])
{
    // The two corners as x, y and their shared z in lanes 0-2 of a vector
    // each, scaled and moved a level at a time as ApplyUnrotatedLevel does
    // one coordinate (lane 3 follows the levels' lanes without meaning and
    // is not read). The z enters x and y only through the zero terms, so it
    // must stay finite for those terms to add nothing; so must every scaled
    // value: v - v is +0 for a finite one and NaN otherwise, and their sum
    // over the levels is 0 exactly when all were.
    const __m128 identity = _mm_setr_ps(0.0f, 0.0f, 0.0f, 1.0f);
    __m128 first = _mm_setr_ps(xs[0], ys[0], 0.0f, 0.0f);
    __m128 second = _mm_setr_ps(xs[1], ys[1], 0.0f, 0.0f);
    __m128 notFinite = _mm_setzero_ps();
    for (int a = node; a != -1; a = hierarchy.parentIndices[a])
    {
        // The quaternion (0, 0, 0, -1) does not turn anything either, but it fails the comparison
        // and merely sends the rect the general way.
        const TransformTRS& level = hierarchy.localTRS[a];
        // Equal as numbers, as IsIdentityRotation compares.
        if (_mm_movemask_ps(_mm_cmpeq_ps(_mm_load_ps(&level.rotation.x), identity)) != 0xF)
            return false;
        const __m128 scale = _mm_load_ps(&level.scale.x);
        const __m128 position = _mm_load_ps(&level.position.x);
        const __m128 scaledFirst = _mm_mul_ps(first, scale);
        const __m128 scaledSecond = _mm_mul_ps(second, scale);
        notFinite = _mm_add_ps(notFinite, _mm_add_ps(_mm_sub_ps(scaledFirst, scaledFirst), _mm_sub_ps(scaledSecond, scaledSecond)));
        first = _mm_add_ps(position, scaledFirst);
        second = _mm_add_ps(position, scaledSecond);
    }
    // The unequal comparison is also true for NaN, and the mask 0x7 leaves out the meaningless
    // fourth lane.
    if (_mm_movemask_ps(_mm_cmpneq_ps(notFinite, _mm_setzero_ps())) & 0x7)
        return false;
    alignas(16) float a[4], b[4];
    _mm_store_ps(a, first);
    _mm_store_ps(b, second);
    xs[0] = a[0];
    xs[1] = b[0];
    ys[0] = a[1];
    ys[1] = b[1];
    return true;
}

// Leaves the length unchanged: positions are ignored, and scales count only by their signs. The
// node's own scale is not applied at all, only those of its ancestors, since the first step is the
// node's rotation alone.
Vector3f TransformHierarchy::TransformDirection(const TransformHierarchy& hierarchy, int node, const Vector3f& direction)
{
    Vector3f d = Rotate(hierarchy.localTRS[node].rotation, direction);
    for (int a = hierarchy.parentIndices[node]; a != -1; a = hierarchy.parentIndices[a])
    {
        const TransformTRS& A = hierarchy.localTRS[a];
        d = Vector3f(A.scale.x < 0.0f ? -d.x : d.x, A.scale.y < 0.0f ? -d.y : d.y, A.scale.z < 0.0f ? -d.z : d.z);
        d = Rotate(A.rotation, d);
    }
    return d;
}

Vector3f TransformHierarchy::InverseTransformPosition(const TransformHierarchy& hierarchy, int node, const Vector3f& position)
{
    AncestorPath path(hierarchy, node);
    Vector3f p = position;
    // From the root down, each level is undone in reverse order of ApplyLevel: take off the
    // position, rotate back, divide by the scale. An axis with zero scale ends at 0.
    for (int i = path.Count() - 1; i >= 0; --i)
    {
        const TransformTRS& L = hierarchy.localTRS[path[i]];
        const Vector3f r = InverseRotate(L.rotation, p - HierarchyXYZ(L.position));
        const Vector3f inv = InverseScale(L.scale);
        p = Vector3f(r.x * inv.x, r.y * inv.y, r.z * inv.z);
    }
    return p;
}

void TransformHierarchy::InverseTransformRotation(const TransformHierarchy& hierarchy, int node, Quaternionf& rotation)
{
    AncestorPath path(hierarchy, node);
    for (int i = path.Count() - 1; i >= 0; --i)
    {
        const TransformTRS& L = hierarchy.localTRS[path[i]];
        // Undoes one step of GetWorldRotation: the level's rotation comes off the left, and the
        // mirroring is its own inverse. The node's own level is included, so the result is
        // relative to the node and not to its parent.
        rotation = MirrorRotationByScale(Conjugate(L.rotation) * rotation, L.scale);
    }
}

Vector3f TransformHierarchy::InverseTransformDirection(const TransformHierarchy& hierarchy, int node, const Vector3f& direction)
{
    AncestorPath path(hierarchy, node);
    Vector3f d = direction;
    for (int i = path.Count() - 1; i >= 0; --i)
    {
        const TransformTRS& L = hierarchy.localTRS[path[i]];
        d = InverseRotate(L.rotation, d);
        // Index 0 is the node itself, whose scale TransformDirection leaves out, so its signs must
        // be left out here for the two to be inverses.
        if (i != 0)
            d = Vector3f(L.scale.x < 0.0f ? -d.x : d.x, L.scale.y < 0.0f ? -d.y : d.y, L.scale.z < 0.0f ? -d.z : d.z);
    }
    return d;
}

// Like InverseTransformPosition without the positions, so a vector, unlike a direction, changes
// its length with the scales.
Vector3f TransformHierarchy::InverseTransformVector(const TransformHierarchy& hierarchy, int node, const Vector3f& vector)
{
    AncestorPath path(hierarchy, node);
    Vector3f d = vector;
    for (int i = path.Count() - 1; i >= 0; --i)
    {
        const TransformTRS& L = hierarchy.localTRS[path[i]];
        const Vector3f r = InverseRotate(L.rotation, d);
        const Vector3f inv = InverseScale(L.scale);
        d = Vector3f(r.x * inv.x, r.y * inv.y, r.z * inv.z);
    }
    return d;
}

// ---------------------------------------------------------------------------
// World placement

void TransformHierarchy::WorldToParentSpace(const TransformAccess& parent, Vector3f& position, Quaternionf& rotation)
{
    const TransformHierarchy& h = *parent.hierarchy;
    AncestorPath path(h, parent.index);
    for (int i = path.Count() - 1; i >= 0; --i)
    {
        const TransformTRS& L = h.localTRS[path[i]];
        const Vector3f r = InverseRotate(L.rotation, position - HierarchyXYZ(L.position));
        const Vector3f inv = InverseScale(L.scale);
        position = Vector3f(r.x * inv.x, r.y * inv.y, r.z * inv.z);
        rotation = MirrorRotationByScale(Conjugate(L.rotation) * rotation, L.scale);
    }
}

// scaleMatrix has the form that GetWorldScale and CopyWorldPlacement produce, world scale in the
// axes of the world rotation. The comparisons are exact, with no tolerance, and the result tells
// whether position, rotation or scale was changed.
bool TransformHierarchy::SetWorldPlacement(const TransformAccess& access, const Vector3f& position, const Quaternionf& rotation, const Matrix3x3f& scaleMatrix)
{
    TransformHierarchy& h = *access.hierarchy;
    const int node = access.index;
    const int parent = h.parentIndices[node];
    Vector3f localPosition = position;
    Quaternionf localRotation = rotation;
    // A block root has no parent space, so the world values are its local ones.
    if (parent != -1)
        WorldToParentSpace(TransformAccess{ &h, parent }, localPosition, localRotation);

    TransformTRS& trs = h.localTRS[node];
    const bool positionChanged = trs.position.x != localPosition.x || trs.position.y != localPosition.y || trs.position.z != localPosition.z;
    trs.position = Vector4f(localPosition.x, localPosition.y, localPosition.z, trs.position.w);
    localRotation = NormalizeTransformRotation(localRotation);
    const bool rotationChanged = trs.rotation != localRotation;
    trs.rotation = localRotation;
    // Position systems are told of a rotation too, since turning a node moves its descendants in
    // the world.
    if (positionChanged || rotationChanged)
        MarkSubtree(h, node, h.positionInterest | (rotationChanged ? h.rotationInterest : 0));

    // Local rotation-and-scale matrix: inverse(parent world RS) · world RS.
    Matrix3x3f worldRS;
    QuaternionToMatrix3x3(rotation, worldRS);
    Multiply3x3(worldRS, scaleMatrix, worldRS);
    Matrix3x3f inverseParent;
    // Stays the identity for a block root, whose local matrix is then the world matrix.
    inverseParent.SetIdentity();
    // The inverse of each level is its transposed rotation with the rows scaled by the
    // reciprocals. The loop climbs from the parent, so every further ancestor is multiplied on the
    // right.
    for (int a = parent; a != -1; a = h.parentIndices[a])
    {
        const TransformTRS& A = h.localTRS[a];
        Matrix3x3f r;
        QuaternionToMatrix3x3(A.rotation, r);
        Transpose3x3(r, r);
        const Vector3f inv = InverseScale(A.scale);
        for (int c = 0; c < 3; ++c)
            for (int row = 0; row < 3; ++row)
                r.Get(row, c) *= inv[row];
        // Ancestors further up are applied first: inv(P) = inv(p0) · inv(p1) · …
        Multiply3x3(inverseParent, r, inverseParent);
    }
    Matrix3x3f localRS;
    Multiply3x3(inverseParent, worldRS, localRS);
    Matrix3x3f inverseLocalRotation;
    QuaternionToMatrix3x3(localRotation, inverseLocalRotation);
    Transpose3x3(inverseLocalRotation, inverseLocalRotation);
    Matrix3x3f scale;
    Multiply3x3(inverseLocalRotation, localRS, scale);
    // Only the diagonal can be stored as a local scale; shear left in the other elements is
    // dropped. Without rotations, a world scale of 6 under a parent of scale 2 gives a local 3.
    const Vector3f newScale(scale.Get(0, 0), scale.Get(1, 1), scale.Get(2, 2));
    const bool scaleChanged = trs.scale.x != newScale.x || trs.scale.y != newScale.y || trs.scale.z != newScale.z;
    trs.scale = Vector4f(newScale.x, newScale.y, newScale.z, trs.scale.w);
    if (scaleChanged)
    {
        UpdateTransformType(h, node);
        // Scale systems are not the only ones affected: a scale moves the descendants, and a
        // change of its sign mirrors their rotations.
        MarkSubtree(h, node, h.positionInterest | h.rotationInterest | h.scaleInterest);
    }
    return positionChanged || rotationChanged || scaleChanged;
}

// Gathers in a single climb what GetWorldPosition, GetWorldRotation and GetWorldScale would
// compute in separate ones. The results can be handed to SetWorldPlacement to put a node in the
// same place under another parent, as far as a per-axis local scale can express it.
void TransformHierarchy::CopyWorldPlacement(const TransformAccess& access, Vector3f& position, Quaternionf& rotation, Matrix3x3f& scaleMatrix)
{
    const TransformHierarchy& h = *access.hierarchy;
    const int node = access.index;
    const TransformTRS& own = h.localTRS[node];
    position = HierarchyXYZ(own.position);
    rotation = own.rotation;
    Matrix3x3f rs;
    RotationScaleMatrix(own.rotation, own.scale, rs);
    for (int a = h.parentIndices[node]; a != -1; a = h.parentIndices[a])
    {
        const TransformTRS& A = h.localTRS[a];
        position = HierarchyXYZ(A.position) + Rotate(A.rotation, Vector3f(position.x * A.scale.x, position.y * A.scale.y, position.z * A.scale.z));
        rotation = A.rotation * MirrorRotationByScale(rotation, A.scale);
        Matrix3x3f level;
        RotationScaleMatrix(A.rotation, A.scale, level);
        Multiply3x3(level, rs, rs);
    }
    // Needs the finished world rotation, so it has to come after the loop; taking it off the left
    // leaves the scale part alone.
    Matrix3x3f inverseRotation;
    QuaternionToMatrix3x3(rotation, inverseRotation);
    Transpose3x3(inverseRotation, inverseRotation);
    Multiply3x3(inverseRotation, rs, scaleMatrix);
}
