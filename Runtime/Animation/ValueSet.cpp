/*
 * Creates, copies, masks and blends sets of animation values that are stored as one array per
 * type. A constant describes a set: each entry gives an id, a type and an index into that type's
 * array. Weighted mixing takes two steps: accumulate calls sum the inputs, then completion fills
 * missing weight from defaults and makes rotations unit length. Layer blending writes over a base
 * instead and reads the touched mask to tell whether a slot already holds a lower layer's result.
 * Touched flags must be false before a new sum or layer stack begins, or old values flow into it.
 * Arrays of unequal length are met by index checks or by stopping at the shortest.
 */
#include "Runtime/Animation/ValueSet.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "Runtime/Utilities/Crc32.h"

namespace kinetra
{
namespace
{
// Rounds p up to a multiple of a, which must be a power of two for the mask to work. AlignUp(20,
// 16) is 35 with its low four bits cleared, 32; a p of 32 stays 32.
size_t AlignUp(size_t p, size_t a) { return (p + a - 1) & ~(a - 1); }

// Points an array into a shared block without owning the memory. An empty array gets null, not an
// address that could be the end of the block. The offset must already suit the alignment of T.
template<class T>
void Bind(BlobArray<T>& array, uint8_t* block, size_t offset, uint32_t count)
{
    array.count = count;
    array.data.Set(count ? reinterpret_cast<T*>(block + offset) : nullptr);
}

template<class T>
T* At(const BlobArray<T>& array) { return array.Begin(); }

// The array lengths of a set. Values, masks and weights are sized from the same counts, so sets
// made from one constant line up index by index.
struct TypeCounts
{
    uint32_t positions = 0, quaternions = 0, scales = 0, floats = 0, ints = 0, bools = 0;
};

// Triggers share the bool array, so a float, a bool and a trigger give one float and two bools.
// Entries are counted without looking at m_Index, which therefore has to stay below its type's
// count to be reachable. A null constant gives zero counts and leads to a set with empty arrays;
// unknown types are passed over.
TypeCounts CountTypes(const ValueArrayConstant* constant, bool floatsOnly)
{
    TypeCounts c;
    if (!constant)
        return c;
    for (uint32_t i = 0; i < constant->m_ValueArray.Size(); ++i)
    {
        switch (constant->m_ValueArray.Begin()[i].m_Type)
        {
            case kValueTypeFloat: ++c.floats; break;
            case kValueTypeInt: if (!floatsOnly) ++c.ints; break;
            case kValueTypeBool:
            case kValueTypeTrigger: if (!floatsOnly) ++c.bools; break;
            case kValueTypePosition: if (!floatsOnly) ++c.positions; break;
            case kValueTypeQuaternion: if (!floatsOnly) ++c.quaternions; break;
            case kValueTypeScale: if (!floatsOnly) ++c.scales; break;
            default: break;
        }
    }
    return c;
}

// Puts the header and the six arrays into one block, so a single Deallocate frees the set. The
// first pass computes offsets and the total size, and the arrays are bound once the block exists.
ValueArray* MakeValueArray(const TypeCounts& c, memory::Allocator& allocator)
{
    size_t size = AlignUp(sizeof(ValueArray), 16);
    const size_t positions = size; size += sizeof(float3) * c.positions; size = AlignUp(size, 16);
    const size_t quaternions = size; size += sizeof(float4) * c.quaternions; size = AlignUp(size, 16);
    const size_t scales = size; size += sizeof(float3) * c.scales; size = AlignUp(size, 4);
    // Floats and ints both need 4-byte alignment, so the ints can follow directly. Bools need none
    // and come last, where they cannot push another array off its boundary.
    const size_t floats = size; size += sizeof(float) * c.floats;
    const size_t ints = size; size += sizeof(int32_t) * c.ints;
    const size_t bools = size; size += c.bools;
    // The offsets are aligned relative to the block's start, so the 16-byte boundaries hold only
    // if the block itself begins on one.
    uint8_t* block = static_cast<uint8_t*>(allocator.Allocate(size, 64));
    if (!block)
        return nullptr;
    // Clearing must come before the header is constructed and bound, or it would wipe the counts
    // and pointers. It also gives positions, floats, ints and bools their starting value of zero.
    memset(block, 0, size);
    ValueArray* values = new (block) ValueArray();
    Bind(values->m_PositionValues, block, positions, c.positions);
    Bind(values->m_QuaternionValues, block, quaternions, c.quaternions);
    Bind(values->m_ScaleValues, block, scales, c.scales);
    Bind(values->m_FloatValues, block, floats, c.floats);
    Bind(values->m_IntValues, block, ints, c.ints);
    Bind(values->m_BoolValues, block, bools, c.bools);
    // Zero is no neutral value for a rotation or a scale, so these two arrays start as identity
    // and as one.
    for (uint32_t i = 0; i < c.quaternions; ++i)
        At(values->m_QuaternionValues)[i] = float4{0, 0, 0, 1};
    for (uint32_t i = 0; i < c.scales; ++i)
        At(values->m_ScaleValues)[i] = float3{1, 1, 1};
    return values;
}

inline float Dot(const float4& a, const float4& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
// These helpers work on plain components and do not keep unit length; callers that need a rotation
// normalize the sum afterwards.
inline float4 Scale(const float4& q, float w) { return float4{q.x * w, q.y * w, q.z * w, q.w * w}; }
inline float4 Add(const float4& a, const float4& b) { return float4{a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
inline float4 Sub(const float4& a, const float4& b) { return float4{a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
// v negated when its dot product with a is negative (-0 counts as negative).
inline float4 SignMatched(const float4& a, const float4& v)
{
    // q and -q are the same rotation but cancel when summed: (0,0,0,1) and (0,0,0,-1) at equal
    // weights add up to zero. Matching the sign first keeps the sum on the shorter way between the
    // two.
    const float d = Dot(a, v);
    // While a is still all zero, a v with four negative components yields -0 and is flipped. That
    // changes the signs but not the rotation.
    return std::signbit(d) ? Scale(v, -1) : v;
}
inline float3 Add3(const float3& a, const float3& b) { return float3{a.x + b.x, a.y + b.y, a.z + b.z}; }
inline float3 Sub3(const float3& a, const float3& b) { return float3{a.x - b.x, a.y - b.y, a.z - b.z}; }
inline float3 Scale3(const float3& a, float w) { return float3{a.x * w, a.y * w, a.z * w}; }

// Adds one weighted input to one slot. The index is not checked here, so callers must have
// compared it with all five arrays. For floats, inputs 2 at weight 0.25 and 6 at 0.75 give 0.5 +
// 4.5 = 5 with a summed weight of 1.
template<class V, class A>
void AccumulateAt(const BlobArray<V>& src, const BlobArray<bool>& srcMask, BlobArray<V>& acc, BlobArray<bool>& touched, BlobArray<float>& weights, float w, A add,
                  uint32_t i)
{
    // A masked-out input adds neither value nor weight, so its share stays open for the defaults.
    if (!srcMask.Begin()[i])
        return;
    // The first input resets the slot. The sum and its weight therefore need no clearing between
    // passes, but the touched flag does.
    if (!touched.Begin()[i])
    {
        weights.Begin()[i] = 0;
        acc.Begin()[i] = V{};
        touched.Begin()[i] = true;
    }
    weights.Begin()[i] += w;
    acc.Begin()[i] = add(acc.Begin()[i], src.Begin()[i], w);
}

template<class V, class A>
void AccumulateLinear(const BlobArray<V>& src, const BlobArray<bool>& srcMask, BlobArray<V>& acc, BlobArray<bool>& touched, BlobArray<float>& weights, float w, A add)
{
    // A set made for floats alone has empty arrays for the other types, so this bound turns their
    // loops into no work.
    const uint32_t n = std::min({src.Size(), srcMask.Size(), acc.Size(), touched.Size(), weights.Size()});
    for (uint32_t i = 0; i < n; ++i)
        AccumulateAt(src, srcMask, acc, touched, weights, w, add, i);
}

// Index i of every array, when all of them reach it.
template<class... A>
bool Reaches(int32_t i, const A&... arrays)
{
    // A negative index, which stands for a part that is absent, is refused before the cast to
    // unsigned. An i of 4 then needs at least five elements in each array.
    return i >= 0 && ((static_cast<uint32_t>(i) < arrays.Size()) && ...);
}

// Shared by the full and the floats-only accumulation, so both treat a float slot in the same way.
void AccumulateFloatArray(const ValueArray& src, const ValueMask& srcMask, ValueArray& acc, ValueMask& touched, ValueSetWeights& weights, float w)
{
    AccumulateLinear(src.m_FloatValues, srcMask.m_FloatValues, acc.m_FloatValues, touched.m_FloatValues, weights.m_FloatValues, w,
                     [](float a, float s, float k) { return a + k * s; });
}

// Adds the default at the weight that the inputs left open. With a sum of 3 at weight 0.75 and a
// default of 4, the result is 3 + 0.25 * 4 = 4. A weight of 1 or more leaves the sum as it is; it
// is not divided by the weight.
void CompleteFloatArray(const ValueArray* defaults, const ValueMask& mask, const ValueSetWeights& weights, ValueArray& acc)
{
    if (!defaults)
        return;
    const uint32_t n = std::min({mask.m_FloatValues.Size(), weights.m_FloatValues.Size(), acc.m_FloatValues.Size(), defaults->m_FloatValues.Size()});
    for (uint32_t i = 0; i < n; ++i)
        if (mask.m_FloatValues.Begin()[i] && weights.m_FloatValues.Begin()[i] < 1)
            acc.m_FloatValues.Begin()[i] += (1 - weights.m_FloatValues.Begin()[i]) * defaults->m_FloatValues.Begin()[i];
}

// Add3 and Scale3 tie this to float3 despite the template parameter. Positions and scales both
// pass through it, and null defaults leave their sums unfinished.
template<class V>
void CompleteLinear(const BlobArray<V>* defaults, const BlobArray<bool>& mask, const BlobArray<float>& weights, BlobArray<V>& acc)
{
    if (!defaults)
        return;
    const uint32_t n = std::min({mask.Size(), weights.Size(), acc.Size(), defaults->Size()});
    for (uint32_t i = 0; i < n; ++i)
        if (mask.Begin()[i] && weights.Begin()[i] < 1)
            acc.Begin()[i] = Add3(acc.Begin()[i], Scale3(defaults->Begin()[i], 1 - weights.Begin()[i]));
}

// The one-slot form of CompleteLinear. Null defaults, a negative index or one past the end of an
// array leave the slot alone.
void CompleteVector3At(const BlobArray<float3>* defaults, const BlobArray<bool>& mask, const BlobArray<float>& weights, BlobArray<float3>& acc, int32_t i)
{
    if (defaults && Reaches(i, *defaults, mask, weights, acc) && mask.Begin()[i] && weights.Begin()[i] < 1)
        acc.Begin()[i] = Add3(acc.Begin()[i], Scale3(defaults->Begin()[i], 1 - weights.Begin()[i]));
}

// Lays one layer over what is below it. With base 10, a first layer of 20 at 0.5 gives 15, and a
// second of 25 at 0.5 starts from that 15 and gives 20.
void BlendFloatArray(const ValueArray& base, const ValueArray& src, const ValueMask& layerMask, bool additive, ValueArray& dst, ValueMask& touched, float w)
{
    const uint32_t n = std::min({base.m_FloatValues.Size(), src.m_FloatValues.Size(), layerMask.m_FloatValues.Size(), dst.m_FloatValues.Size(), touched.m_FloatValues.Size()});
    for (uint32_t i = 0; i < n; ++i)
    {
        if (!layerMask.m_FloatValues.Begin()[i])
            continue;
        // Must be read before d is written, since d refers to the same slot of dst. An untouched
        // slot of dst may hold an old value, so base is used there.
        const float below = touched.m_FloatValues.Begin()[i] ? dst.m_FloatValues.Begin()[i] : base.m_FloatValues.Begin()[i];
        const float s = src.m_FloatValues.Begin()[i];
        float& d = dst.m_FloatValues.Begin()[i];
        // An additive source is a difference and is added at any weight. Otherwise a weight of 1
        // or more takes the source exactly, so 1.5 does not shoot past it.
        if (additive)
            d = w * s + below;
        else if (w < 1)
            d = below + w * (s - below);
        else
            d = s;
        touched.m_FloatValues.Begin()[i] = true;
    }
}

// The same rule as for floats, per component and without a range check on i. Additive scales are
// added, not multiplied, which fits ValueArraySub, where scale differences come from subtraction.
void BlendVector3At(const BlobArray<float3>& base, const BlobArray<float3>& src, const BlobArray<bool>& layerMask, bool additive, BlobArray<float3>& dst,
                    BlobArray<bool>& touched, float w, uint32_t i)
{
    if (!layerMask.Begin()[i])
        return;
    const float3 below = touched.Begin()[i] ? dst.Begin()[i] : base.Begin()[i];
    const float3 s = src.Begin()[i];
    if (additive)
        dst.Begin()[i] = Add3(Scale3(s, w), below);
    else if (w < 1)
        dst.Begin()[i] = Add3(below, Scale3(Sub3(s, below), w));
    else
        dst.Begin()[i] = s;
    touched.Begin()[i] = true;
}

void BlendVector3Array(const BlobArray<float3>& base, const BlobArray<float3>& src, const BlobArray<bool>& layerMask, bool additive, BlobArray<float3>& dst, BlobArray<bool>& touched, float w)
{
    const uint32_t n = std::min({base.Size(), src.Size(), layerMask.Size(), dst.Size(), touched.Size()});
    for (uint32_t i = 0; i < n; ++i)
        BlendVector3At(base, src, layerMask, additive, dst, touched, w, i);
}

// Elements of dst past the end of src keep their values: with 3 in src and 5 in dst, indices 3 and
// 4 stay.
template<class T>
void CopyPrefix(const BlobArray<T>& src, BlobArray<T>& dst)
{
    const uint32_t n = std::min(src.Size(), dst.Size());
    for (uint32_t i = 0; i < n; ++i)
        dst.Begin()[i] = src.Begin()[i];
}

// Elements beyond the end of the mask count as not selected.
template<class T>
void CopyMasked(const BlobArray<T>& src, BlobArray<T>& dst, const BlobArray<bool>& mask)
{
    const uint32_t n = std::min({src.Size(), dst.Size(), mask.Size()});
    for (uint32_t i = 0; i < n; ++i)
        if (mask.Begin()[i])
            dst.Begin()[i] = src.Begin()[i];
}

void Fill(BlobArray<bool>& a, bool v)
{
    for (uint32_t i = 0; i < a.Size(); ++i)
        a.Begin()[i] = v;
}

// The operation receives the dst flag first and the src flag second. Flags of dst beyond the end
// of src are not visited.
template<class Op>
void Combine(const BlobArray<bool>& src, BlobArray<bool>& dst, Op op)
{
    const uint32_t n = std::min(src.Size(), dst.Size());
    for (uint32_t i = 0; i < n; ++i)
        dst.Begin()[i] = op(dst.Begin()[i], src.Begin()[i]);
}

template<class T>
bool InRange(const BlobArray<T>& a, int32_t i) { return i >= 0 && static_cast<uint32_t>(i) < a.Size(); }

// Copies one typed value between two value arrays by the entries' indices.
void CopyTypedValue(uint32_t type, const ValueArray& src, uint32_t srcIndex, ValueArray& dst, uint32_t dstIndex)
{
    // Each index is checked against its own array, because the two sets may have different
    // layouts. An index out of range skips the copy without a report.
    auto copy = [&](const auto& s, auto& d) {
        if (srcIndex < s.Size() && dstIndex < d.Size())
            d.Begin()[dstIndex] = s.Begin()[srcIndex];
    };
    switch (type)
    {
        case kValueTypeFloat: copy(src.m_FloatValues, dst.m_FloatValues); break;
        case kValueTypeInt: copy(src.m_IntValues, dst.m_IntValues); break;
        case kValueTypeBool:
        case kValueTypeTrigger: copy(src.m_BoolValues, dst.m_BoolValues); break;
        case kValueTypePosition: copy(src.m_PositionValues, dst.m_PositionValues); break;
        case kValueTypeQuaternion: copy(src.m_QuaternionValues, dst.m_QuaternionValues); break;
        case kValueTypeScale: copy(src.m_ScaleValues, dst.m_ScaleValues); break;
        default: break;
    }
}

// The position in this table is the index that GetNamedValueId and GetNamedValueName take, so
// reordering changes what callers get. The table must hold exactly kNamedValueCount names: a
// shorter list still compiles but leaves null entries, which strlen cannot take.
const char* const kNamedValueNames[kNamedValueCount] = {
    "T", "Q", "S", "A", "B", "C", "D", "E", "X", "Y", "Z", "W", "Result", "Min", "Max", "Value", "MinMin", "MinMax", "MaxMin",
    "MaxMax", "In", "Out", "RangeA", "RangeB", "RangeC", "RangeD", "RangeE", "WeightA", "WeightB", "WeightC", "WeightD",
    "WeightE", "OutA", "OutB", "OutC", "OutD", "OutE", "Num", "Den", "Rem", "DampTime", "DeltaTime", "PreviousValue",
    "GravityWeight", "SrcRefX", "DstRefX", "SrcPivotX", "DstPivotX", "RefWeight", "PivotWeight", "XI", "XO", "Condition",
    "StateTime", "StateSpeed", "StateExitTime", "DoTransition", "NextStateStartTime", "TransitionDuration",
    "TransitionOffset", "TransitionStartTime", "StateMachineWeight", "TransitionTime", "BlendWeight", "StateWeight",
    "StabilizeFeet", "RootX", "LeftFoot.WeightT", "LeftFoot.WeightR", "RightFoot.WeightT", "RightFoot.WeightR",
    "ComputeSource", "LookAt", "LeftFootX", "RightFootX", "LeftFootSpeedT", "LeftFootSpeedQ", "RightFootSpeedT",
    "RightFootSpeedQ", "LeftFootStableT", "LeftFootStableQ", "RightFootStableT", "RightFootStableQ", "RootSpeedT",
    "RootSpeedQ", "RootStableT", "RootStableQ", "LeftFootProjX", "RightFootProjX", "PlantFeet", "LeftFootSafeX",
    "RightFootSafeX", "PositionX", "PositionY", "PositionZ", "QuaternionX", "QuaternionY", "QuaternionZ", "QuaternionW",
    "ScaleX", "ScaleY", "ScaleZ", "DynamicCurve"};

// Filled under s_NamedValueOnce, so read it through GetNamedValueId; before the first call it
// holds zeros.
uint32_t s_NamedValueIds[kNamedValueCount];
std::once_flag s_NamedValueOnce;
} // namespace

// ---- quaternions ------------------------------------------------------------------

float4 QuatNormalize(const float4& q)
{
    const float lengthSquared = Dot(q, q);
    // Written as a negated comparison so that a NaN length also ends up here, as does a sum whose
    // parts cancelled. Both give the identity instead of a division by something near zero.
    if (!(lengthSquared >= 1e-30f))
        return float4{0, 0, 0, 1};
    // For (0,0,0,2) the squared length is 4, the factor 0.5 and the result (0,0,0,1).
    return Scale(q, 1.0f / std::sqrt(lengthSquared));
}

// The Hamilton product with w as the real part. The order of the operands matters: the delta
// functions below rely on the reference being on the left and the difference on the right.
float4 QuatMul(const float4& a, const float4& b)
{
    return float4{a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                  a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                  a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
                  a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// This is the inverse only for a quaternion of unit length; no division by the length takes place.
float4 QuatConj(const float4& q) { return float4{-q.x, -q.y, -q.z, q.w}; }

// Takes a part of a rotation by scaling the vector part and normalizing, which scales the tangent
// of the half angle, not the angle. A quarter turn at w 0.5 becomes about 53 degrees, not 45. At w
// 1 the rotation is unchanged and at 0 there is none. q and -q lead to the same rotation, so
// callers need no sign matching.
float4 QuatWeight(const float4& q, float w) { return QuatNormalize(float4{w * q.x, w * q.y, w * q.z, q.w}); }

// ---- creation ---------------------------------------------------------------------

ValueArrayConstant* CreateValueArrayConstant(uint32_t type, uint32_t count, memory::Allocator& allocator)
{
    // Header and entries are two separate allocations, unlike the value sets below, which use one
    // block.
    void* memory = allocator.Allocate(sizeof(ValueArrayConstant), 8);
    if (!memory)
        return nullptr;
    ValueArrayConstant* constant = new (memory) ValueArrayConstant();
    // A constant with no entries owns just its header, and DestroyValueArrayConstant relies on the
    // size to tell.
    if (count == 0)
        return constant;
    ValueConstant* entries = static_cast<ValueConstant*>(allocator.Allocate(sizeof(ValueConstant) * count, 4));
    // The header would be lost if it were not freed before the null return.
    if (!entries)
    {
        allocator.Deallocate(constant);
        return nullptr;
    }
    // Entries share one type and are numbered densely from 0, so entry i names element i of that
    // type's array. Ids stay 0 until the caller sets them.
    for (uint32_t i = 0; i < count; ++i)
        entries[i] = ValueConstant{0, type, i};
    constant->m_ValueArray.count = count;
    constant->m_ValueArray.data.Set(entries);
    return constant;
}

ValueArrayConstant* CloneValueArrayConstant(const ValueArrayConstant& constant, memory::Allocator& allocator)
{
    const uint32_t count = constant.m_ValueArray.Size();
    // The type passed here does not reach the result, because each entry is overwritten from the
    // source below. A failed allocation comes back as null.
    ValueArrayConstant* copy = CreateValueArrayConstant(10, count, allocator);
    if (copy)
        for (uint32_t i = 0; i < count; ++i)
            copy->m_ValueArray.Begin()[i] = constant.m_ValueArray.Begin()[i];
    return copy;
}

// The entries go first, since the pointer to them is stored in the header. The allocator must be
// the one that created the constant.
void DestroyValueArrayConstant(ValueArrayConstant* constant, memory::Allocator& allocator)
{
    if (!constant)
        return;
    if (constant->m_ValueArray.Size())
        allocator.Deallocate(constant->m_ValueArray.Begin());
    allocator.Deallocate(constant);
}

ValueArray* CreateValueArray(const ValueArrayConstant* constant, memory::Allocator& allocator)
{
    return MakeValueArray(CountTypes(constant, false), allocator);
}

// Gives the same float array as CreateValueArray for this constant and leaves the others empty, so
// the functions ending in Floats work on either kind of set.
ValueArray* CreateFloatValueArray(const ValueArrayConstant* constant, memory::Allocator& allocator)
{
    return MakeValueArray(CountTypes(constant, true), allocator);
}

// The typed arrays lie inside the set's own block and must not be freed one by one.
void DestroyValueArray(ValueArray* values, memory::Allocator& allocator)
{
    if (values)
        allocator.Deallocate(values);
}

// Flags start out false, so a new mask selects nothing and, used as a touched mask, marks each
// slot as fresh. Bools get no flags, which is why the masked operations leave them out.
ValueMask* CreateValueMask(const ValueArrayConstant* constant, memory::Allocator& allocator)
{
    const TypeCounts c = CountTypes(constant, false);
    // One byte per flag, so the arrays can follow each other without padding. The order of the sum
    // does not matter, but each type bound below must be counted here.
    const size_t size = AlignUp(sizeof(ValueMask), 8) + c.positions + c.quaternions + c.scales + c.floats + c.ints;
    uint8_t* block = static_cast<uint8_t*>(allocator.Allocate(size, 8));
    if (!block)
        return nullptr;
    memset(block, 0, size);
    ValueMask* mask = new (block) ValueMask();
    size_t offset = AlignUp(sizeof(ValueMask), 8);
    Bind(mask->m_PositionValues, block, offset, c.positions); offset += c.positions;
    Bind(mask->m_QuaternionValues, block, offset, c.quaternions); offset += c.quaternions;
    Bind(mask->m_ScaleValues, block, offset, c.scales); offset += c.scales;
    Bind(mask->m_FloatValues, block, offset, c.floats); offset += c.floats;
    Bind(mask->m_IntValues, block, offset, c.ints);
    return mask;
}

void DestroyValueMask(ValueMask* mask, memory::Allocator& allocator)
{
    if (mask)
        allocator.Deallocate(mask);
}

// Holds one float per value, at the same index as in the value set. Bools have no weight because
// they are not accumulated.
ValueSetWeights* CreateValueSetWeights(const ValueArrayConstant* constant, memory::Allocator& allocator)
{
    const TypeCounts c = CountTypes(constant, false);
    const size_t header = AlignUp(sizeof(ValueSetWeights), 8);
    const size_t size = header + sizeof(float) * (c.positions + c.quaternions + c.scales + c.ints + c.floats);
    uint8_t* block = static_cast<uint8_t*>(allocator.Allocate(size, 8));
    if (!block)
        return nullptr;
    memset(block, 0, size);
    ValueSetWeights* weights = new (block) ValueSetWeights();
    // The arrays consist of floats alone, so steps of four bytes keep each of them aligned. Ints
    // come before floats here, unlike in a value array; access goes through the bound arrays, so
    // that difference is harmless.
    size_t offset = header;
    Bind(weights->m_PositionValues, block, offset, c.positions); offset += 4 * c.positions;
    Bind(weights->m_QuaternionValues, block, offset, c.quaternions); offset += 4 * c.quaternions;
    Bind(weights->m_ScaleValues, block, offset, c.scales); offset += 4 * c.scales;
    Bind(weights->m_IntValues, block, offset, c.ints); offset += 4 * c.ints;
    Bind(weights->m_FloatValues, block, offset, c.floats);
    return weights;
}

void DestroyValueSetWeights(ValueSetWeights* weights, memory::Allocator& allocator)
{
    if (weights)
        allocator.Deallocate(weights);
}

// Here each array is an allocation of its own, so each one present is freed separately. The header
// goes last because the pointers are read from it.
void DestroyTransformValueArrays(TransformValueArrays* arrays, memory::Allocator& allocator)
{
    if (!arrays)
        return;
    if (arrays->m_ScaleValues.Begin())
        allocator.Deallocate(arrays->m_ScaleValues.Begin());
    if (arrays->m_QuaternionValues.Begin())
        allocator.Deallocate(arrays->m_QuaternionValues.Begin());
    if (arrays->m_PositionValues.Begin())
        allocator.Deallocate(arrays->m_PositionValues.Begin());
    allocator.Deallocate(arrays);
}

// ---- lookups --------------------------------------------------------------------

int32_t FindValueIndex(const ValueArrayConstant* constant, uint32_t id)
{
    if (!constant)
        return -1;
    // A linear search in which the first of several equal ids wins. The result is the position of
    // the entry, not the index into a typed array; that one is the entry's m_Index.
    for (uint32_t i = 0; i < constant->m_ValueArray.Size(); ++i)
        if (constant->m_ValueArray.Begin()[i].m_ID == id)
            return static_cast<int32_t>(i);
    return -1;
}

uint32_t GetNamedValueId(int index)
{
    // The first caller computes the CRC-32 of each name, and call_once makes other threads wait
    // until the table is complete. An index out of range gives 0.
    std::call_once(s_NamedValueOnce, [] {
        for (int i = 0; i < kNamedValueCount; ++i)
            s_NamedValueIds[i] = Crc32Finalize(Crc32Update(Crc32Init(), kNamedValueNames[i], strlen(kNamedValueNames[i])));
    });
    return index >= 0 && index < kNamedValueCount ? s_NamedValueIds[index] : 0;
}

const char* GetNamedValueName(int index) { return index >= 0 && index < kNamedValueCount ? kNamedValueNames[index] : ""; }

// ---- copies -----------------------------------------------------------------------

void ValueArrayCopy(const ValueArray& src, ValueArray& dst)
{
    // Values are matched by their place in the typed arrays, not by id, so this makes sense for
    // sets with the same layout. ValueArrayCopyMapped serves sets that differ.
    CopyPrefix(src.m_PositionValues, dst.m_PositionValues);
    CopyPrefix(src.m_QuaternionValues, dst.m_QuaternionValues);
    CopyPrefix(src.m_ScaleValues, dst.m_ScaleValues);
    CopyPrefix(src.m_FloatValues, dst.m_FloatValues);
    CopyPrefix(src.m_IntValues, dst.m_IntValues);
    CopyPrefix(src.m_BoolValues, dst.m_BoolValues);
}

void ValueArrayCopyFloats(const ValueArray& src, ValueArray& dst) { CopyPrefix(src.m_FloatValues, dst.m_FloatValues); }

// Bools and triggers in dst keep their values, since a mask has no flags for them.
void ValueArrayMaskedCopy(const ValueArray& src, ValueArray& dst, const ValueMask& mask)
{
    CopyMasked(src.m_PositionValues, dst.m_PositionValues, mask.m_PositionValues);
    CopyMasked(src.m_QuaternionValues, dst.m_QuaternionValues, mask.m_QuaternionValues);
    CopyMasked(src.m_ScaleValues, dst.m_ScaleValues, mask.m_ScaleValues);
    CopyMasked(src.m_FloatValues, dst.m_FloatValues, mask.m_FloatValues);
    CopyMasked(src.m_IntValues, dst.m_IntValues, mask.m_IntValues);
}

void ValueArrayMaskedCopyFloats(const ValueArray& src, ValueArray& dst, const ValueMask& mask)
{
    CopyMasked(src.m_FloatValues, dst.m_FloatValues, mask.m_FloatValues);
}

// The map has one element per dst entry and names the src entry to read, so it must be at least as
// long as dstConstant. With {2, -1}, dst entry 0 takes src entry 2 and dst entry 1 keeps its
// value.
void ValueArrayCopyMapped(const ValueArrayConstant& srcConstant, const ValueArray& src, const ValueArrayConstant& dstConstant, ValueArray& dst, const int32_t* map)
{
    for (uint32_t i = 0; i < dstConstant.m_ValueArray.Size(); ++i)
    {
        const int32_t s = map[i];
        if (s < 0 || static_cast<uint32_t>(s) >= srcConstant.m_ValueArray.Size())
            continue;
        const ValueConstant& from = srcConstant.m_ValueArray.Begin()[s];
        const ValueConstant& to = dstConstant.m_ValueArray.Begin()[i];
        // m_Index has a meaning only within its type's array, so entries of different types are
        // skipped. A bool and a trigger also count as different here, though they share an array.
        if (from.m_Type == to.m_Type)
            CopyTypedValue(to.m_Type, src, from.m_Index, dst, to.m_Index);
    }
}

// Here the map is indexed by src entry and names the dst entry. A map built to fill set A from set
// B can thus carry values from A back to B. If two src entries name the same dst entry, the later
// one wins.
void ValueArrayCopyMappedReverse(const ValueArrayConstant& srcConstant, const ValueArray& src, const ValueArrayConstant& dstConstant, ValueArray& dst, const int32_t* map)
{
    for (uint32_t i = 0; i < srcConstant.m_ValueArray.Size(); ++i)
    {
        const int32_t d = map[i];
        if (d < 0 || static_cast<uint32_t>(d) >= dstConstant.m_ValueArray.Size())
            continue;
        const ValueConstant& from = srcConstant.m_ValueArray.Begin()[i];
        const ValueConstant& to = dstConstant.m_ValueArray.Begin()[d];
        if (from.m_Type == to.m_Type)
            CopyTypedValue(to.m_Type, src, from.m_Index, dst, to.m_Index);
    }
}

// The indices address the typed arrays directly and must mean the same in both sets. Each part is
// checked by itself, so a transform without a scale index still copies position and rotation.
void ValueArrayCopyTransform(const TransformValueIndices& x, const ValueArray& src, ValueArray& dst)
{
    if (InRange(src.m_PositionValues, x.position) && InRange(dst.m_PositionValues, x.position))
        dst.m_PositionValues.Begin()[x.position] = src.m_PositionValues.Begin()[x.position];
    if (InRange(src.m_QuaternionValues, x.rotation) && InRange(dst.m_QuaternionValues, x.rotation))
        dst.m_QuaternionValues.Begin()[x.rotation] = src.m_QuaternionValues.Begin()[x.rotation];
    if (InRange(src.m_ScaleValues, x.scale) && InRange(dst.m_ScaleValues, x.scale))
        dst.m_ScaleValues.Begin()[x.scale] = src.m_ScaleValues.Begin()[x.scale];
}

// ---- masks ------------------------------------------------------------------------

void ValueMaskFill(ValueMask& mask, bool value)
{
    // Filling a touched mask with false makes the next accumulate call reset each slot it reaches,
    // and makes the next blend start from its base.
    Fill(mask.m_PositionValues, value);
    Fill(mask.m_QuaternionValues, value);
    Fill(mask.m_ScaleValues, value);
    Fill(mask.m_FloatValues, value);
    Fill(mask.m_IntValues, value);
}

void ValueMaskFillFloats(ValueMask& mask, bool value) { Fill(mask.m_FloatValues, value); }

void ValueMaskCopy(const ValueMask& src, ValueMask& dst)
{
    CopyPrefix(src.m_PositionValues, dst.m_PositionValues);
    CopyPrefix(src.m_QuaternionValues, dst.m_QuaternionValues);
    CopyPrefix(src.m_ScaleValues, dst.m_ScaleValues);
    CopyPrefix(src.m_FloatValues, dst.m_FloatValues);
    CopyPrefix(src.m_IntValues, dst.m_IntValues);
}

void ValueMaskCopyFloats(const ValueMask& src, ValueMask& dst) { CopyPrefix(src.m_FloatValues, dst.m_FloatValues); }

void ValueMaskOr(const ValueMask& src, ValueMask& dst)
{
    auto op = [](bool a, bool b) { return a || b; };
    Combine(src.m_PositionValues, dst.m_PositionValues, op);
    Combine(src.m_QuaternionValues, dst.m_QuaternionValues, op);
    Combine(src.m_ScaleValues, dst.m_ScaleValues, op);
    Combine(src.m_FloatValues, dst.m_FloatValues, op);
    Combine(src.m_IntValues, dst.m_IntValues, op);
}

void ValueMaskOrFloats(const ValueMask& src, ValueMask& dst)
{
    Combine(src.m_FloatValues, dst.m_FloatValues, [](bool a, bool b) { return a || b; });
}

// Flags of dst beyond the end of src keep their value and are not cleared, so a shorter src does
// not act as if it were padded with false.
void ValueMaskAnd(const ValueMask& src, ValueMask& dst)
{
    auto op = [](bool a, bool b) { return a && b; };
    Combine(src.m_PositionValues, dst.m_PositionValues, op);
    Combine(src.m_QuaternionValues, dst.m_QuaternionValues, op);
    Combine(src.m_ScaleValues, dst.m_ScaleValues, op);
    Combine(src.m_FloatValues, dst.m_FloatValues, op);
    Combine(src.m_IntValues, dst.m_IntValues, op);
}

void ValueMaskInvert(ValueMask& mask)
{
    for (BlobArray<bool>* a : {&mask.m_PositionValues, &mask.m_QuaternionValues, &mask.m_ScaleValues, &mask.m_FloatValues, &mask.m_IntValues})
        for (uint32_t i = 0; i < a->Size(); ++i)
            a->Begin()[i] = !a->Begin()[i];
}

// Touches at most one flag per type, and an index that is negative or too large leaves that type
// alone.
void ValueMaskSetTransform(const TransformValueIndices& x, ValueMask& mask, bool value)
{
    if (InRange(mask.m_PositionValues, x.position))
        mask.m_PositionValues.Begin()[x.position] = value;
    if (InRange(mask.m_QuaternionValues, x.rotation))
        mask.m_QuaternionValues.Begin()[x.rotation] = value;
    if (InRange(mask.m_ScaleValues, x.scale))
        mask.m_ScaleValues.Begin()[x.scale] = value;
}

void ValueMaskCopyTransform(const TransformValueIndices& x, const ValueMask& src, ValueMask& dst)
{
    if (InRange(src.m_PositionValues, x.position) && InRange(dst.m_PositionValues, x.position))
        dst.m_PositionValues.Begin()[x.position] = src.m_PositionValues.Begin()[x.position];
    if (InRange(src.m_QuaternionValues, x.rotation) && InRange(dst.m_QuaternionValues, x.rotation))
        dst.m_QuaternionValues.Begin()[x.rotation] = src.m_QuaternionValues.Begin()[x.rotation];
    if (InRange(src.m_ScaleValues, x.scale) && InRange(dst.m_ScaleValues, x.scale))
        dst.m_ScaleValues.Begin()[x.scale] = src.m_ScaleValues.Begin()[x.scale];
}

// ---- arithmetic -------------------------------------------------------------------

void ValueArrayAccumulate(const ValueArray& src, const ValueMask& srcMask, ValueArray& acc, ValueMask& touched, ValueSetWeights& weights, float w)
{
    // Call once per input with the same acc, touched and weights, then complete with defaults.
    // Until then the slots hold partial sums, and rotations are not of unit length.
    auto add3 = [](const float3& a, const float3& s, float k) { return Add3(a, Scale3(s, k)); };
    AccumulateLinear(src.m_PositionValues, srcMask.m_PositionValues, acc.m_PositionValues, touched.m_PositionValues, weights.m_PositionValues, w, add3);
    AccumulateLinear(src.m_ScaleValues, srcMask.m_ScaleValues, acc.m_ScaleValues, touched.m_ScaleValues, weights.m_ScaleValues, w, add3);
    AccumulateFloatArray(src, srcMask, acc, touched, weights, w);
    // Each rotation is turned to the sign of the sum so far, so the first input decides the sign
    // that later ones follow.
    AccumulateLinear(src.m_QuaternionValues, srcMask.m_QuaternionValues, acc.m_QuaternionValues, touched.m_QuaternionValues, weights.m_QuaternionValues, w,
                     [](const float4& a, const float4& s, float k) { return Add(a, Scale(SignMatched(a, s), k)); });
    // Ints: the input with the strictly largest weight wins.
    const uint32_t n = std::min({src.m_IntValues.Size(), srcMask.m_IntValues.Size(), acc.m_IntValues.Size(), touched.m_IntValues.Size(), weights.m_IntValues.Size()});
    for (uint32_t i = 0; i < n; ++i)
    {
        if (!srcMask.m_IntValues.Begin()[i])
            continue;
        // For ints this slot keeps the largest weight seen so far, not a sum as for the other
        // types.
        float& weight = weights.m_IntValues.Begin()[i];
        int32_t& value = acc.m_IntValues.Begin()[i];
        if (!touched.m_IntValues.Begin()[i])
        {
            // Starting below zero lets a first input of weight 0 win, so the slot gets a real
            // value and not the 0 set here.
            weight = -1;
            value = 0;
            touched.m_IntValues.Begin()[i] = true;
        }
        // On a tie the earlier input stays: weights 0.4, 0.6 and 0.6 keep the second one's value.
        if (w > weight)
        {
            weight = w;
            value = src.m_IntValues.Begin()[i];
        }
    }
}

void ValueArrayAccumulateFloats(const ValueArray& src, const ValueMask& srcMask, ValueArray& acc, ValueMask& touched, ValueSetWeights& weights, float w)
{
    AccumulateFloatArray(src, srcMask, acc, touched, weights, w);
}

// Gives one transform's slots the same treatment as the full accumulation and shares its touched
// flags and weights. Calling both for the same input would therefore count that transform twice.
void ValueArrayAccumulateTransform(const TransformValueIndices& x, const ValueArray& src, const ValueMask& srcMask, ValueArray& acc, ValueMask& touched,
                                   ValueSetWeights& weights, float w)
{
    auto add3 = [](const float3& a, const float3& s, float k) { return Add3(a, Scale3(s, k)); };
    if (Reaches(x.position, src.m_PositionValues, srcMask.m_PositionValues, acc.m_PositionValues, touched.m_PositionValues, weights.m_PositionValues))
        AccumulateAt(src.m_PositionValues, srcMask.m_PositionValues, acc.m_PositionValues, touched.m_PositionValues, weights.m_PositionValues, w, add3,
                     static_cast<uint32_t>(x.position));
    if (Reaches(x.scale, src.m_ScaleValues, srcMask.m_ScaleValues, acc.m_ScaleValues, touched.m_ScaleValues, weights.m_ScaleValues))
        AccumulateAt(src.m_ScaleValues, srcMask.m_ScaleValues, acc.m_ScaleValues, touched.m_ScaleValues, weights.m_ScaleValues, w, add3,
                     static_cast<uint32_t>(x.scale));
    if (Reaches(x.rotation, src.m_QuaternionValues, srcMask.m_QuaternionValues, acc.m_QuaternionValues, touched.m_QuaternionValues,
                weights.m_QuaternionValues))
        AccumulateAt(
            src.m_QuaternionValues, srcMask.m_QuaternionValues, acc.m_QuaternionValues, touched.m_QuaternionValues, weights.m_QuaternionValues, w,
            [](const float4& a, const float4& s, float k) { return Add(a, Scale(SignMatched(a, s), k)); }, static_cast<uint32_t>(x.rotation));
}

namespace
{
// The sign-aligned completion of one accumulated rotation, made unit.
void CompleteQuaternionAt(const ValueArray* defaults, const ValueMask& mask, const ValueSetWeights& weights, ValueArray& acc, uint32_t i)
{
    // Slots that no input reached are left alone when the touched mask of the accumulation is
    // passed as the mask.
    if (!mask.m_QuaternionValues.Begin()[i])
        return;
    float4& q = acc.m_QuaternionValues.Begin()[i];
    const float weight = weights.m_QuaternionValues.Begin()[i];
    // The default is matched to the sign of the sum before it is added. A sum of (0,0,0,0.25) at
    // weight 0.25 with an identity default gets 0.75 more and ends as (0,0,0,1).
    if (defaults && i < defaults->m_QuaternionValues.Size() && weight < 1)
        q = Add(q, Scale(SignMatched(q, defaults->m_QuaternionValues.Begin()[i]), 1 - weight));
    q = QuatNormalize(q);
}
} // namespace

void ValueArrayCompleteWithDefaults(const ValueArray* defaults, const ValueMask& mask, const ValueSetWeights& weights, ValueArray& acc)
{
    // Null defaults are passed on as null arrays; the address of a member must not be formed from
    // a null set.
    CompleteLinear(defaults ? &defaults->m_PositionValues : nullptr, mask.m_PositionValues, weights.m_PositionValues, acc.m_PositionValues);
    CompleteLinear(defaults ? &defaults->m_ScaleValues : nullptr, mask.m_ScaleValues, weights.m_ScaleValues, acc.m_ScaleValues);
    CompleteFloatArray(defaults, mask, weights, acc);
    // The defaults are left out of this bound on purpose of the normalizing step: rotations must
    // become unit length even where no default exists, and CompleteQuaternionAt checks the
    // default's range itself.
    const uint32_t n = std::min({mask.m_QuaternionValues.Size(), weights.m_QuaternionValues.Size(), acc.m_QuaternionValues.Size()});
    for (uint32_t i = 0; i < n; ++i)
        CompleteQuaternionAt(defaults, mask, weights, acc, i);
}

// Completes one transform, with the same rule that a rotation is normalized even when defaults is
// null. It belongs after the last accumulate call for that transform, because a second completion
// would add the default's share again.
void ValueArrayCompleteWithDefaultsTransform(const TransformValueIndices& x, const ValueArray* defaults, const ValueMask& mask, const ValueSetWeights& weights,
                                             ValueArray& acc)
{
    CompleteVector3At(defaults ? &defaults->m_PositionValues : nullptr, mask.m_PositionValues, weights.m_PositionValues, acc.m_PositionValues, x.position);
    CompleteVector3At(defaults ? &defaults->m_ScaleValues : nullptr, mask.m_ScaleValues, weights.m_ScaleValues, acc.m_ScaleValues, x.scale);
    if (Reaches(x.rotation, mask.m_QuaternionValues, weights.m_QuaternionValues, acc.m_QuaternionValues))
        CompleteQuaternionAt(defaults, mask, weights, acc, static_cast<uint32_t>(x.rotation));
}

void ValueArrayCompleteWithDefaultsFloats(const ValueArray* defaults, const ValueMask& mask, const ValueSetWeights& weights, ValueArray& acc)
{
    CompleteFloatArray(defaults, mask, weights, acc);
}

namespace
{
// The caller must have checked i against the arrays involved. The value below is read before d is
// written, as both can be the same slot.
void BlendQuaternionAt(const ValueArray& base, const ValueArray& src, const ValueMask& layerMask, bool additive, ValueArray& dst, ValueMask& touched, float w,
                       uint32_t i)
{
    if (!layerMask.m_QuaternionValues.Begin()[i])
        return;
    const float4 below = touched.m_QuaternionValues.Begin()[i] ? dst.m_QuaternionValues.Begin()[i] : base.m_QuaternionValues.Begin()[i];
    const float4 s = src.m_QuaternionValues.Begin()[i];
    float4& d = dst.m_QuaternionValues.Begin()[i];
    // An additive source is a rotation difference, applied on the right of what is below to undo
    // the form ValueArraySub produces. Otherwise the components are mixed linearly after sign
    // matching and normalized. At a weight of 1 or more the source is copied without being
    // normalized.
    if (additive)
        d = QuatMul(below, QuatWeight(s, w));
    else if (w < 1)
        d = QuatNormalize(Add(below, Scale(Sub(SignMatched(below, s), below), w)));
    else
        d = s;
    touched.m_QuaternionValues.Begin()[i] = true;
}

// The three value arrays share one type and the two masks another, so a single template serves
// positions, rotations and scales. An index that fails for one array skips that part altogether.
template<class A, class M>
bool AllHold(int32_t index, const A& a, const A& b, const M& mask, const A& c, const M& d)
{
    return index >= 0 && static_cast<uint32_t>(index) < std::min({a.Size(), b.Size(), mask.Size(), c.Size(), d.Size()});
}
} // namespace

// Blends the three parts of one transform independently. It uses the same touched flags as
// ValueArrayBlend, so layers blended by either function build on each other.
void ValueArrayBlendTransform(const TransformValueIndices& x, const ValueArray& base, const ValueArray& src, const ValueMask& layerMask, bool additive,
                              ValueArray& dst, ValueMask& touched, float w)
{
    if (AllHold(x.position, base.m_PositionValues, src.m_PositionValues, layerMask.m_PositionValues, dst.m_PositionValues, touched.m_PositionValues))
        BlendVector3At(base.m_PositionValues, src.m_PositionValues, layerMask.m_PositionValues, additive, dst.m_PositionValues, touched.m_PositionValues, w,
                       static_cast<uint32_t>(x.position));
    if (AllHold(x.rotation, base.m_QuaternionValues, src.m_QuaternionValues, layerMask.m_QuaternionValues, dst.m_QuaternionValues,
                touched.m_QuaternionValues))
        BlendQuaternionAt(base, src, layerMask, additive, dst, touched, w, static_cast<uint32_t>(x.rotation));
    if (AllHold(x.scale, base.m_ScaleValues, src.m_ScaleValues, layerMask.m_ScaleValues, dst.m_ScaleValues, touched.m_ScaleValues))
        BlendVector3At(base.m_ScaleValues, src.m_ScaleValues, layerMask.m_ScaleValues, additive, dst.m_ScaleValues, touched.m_ScaleValues, w,
                       static_cast<uint32_t>(x.scale));
}

// Call once per layer from bottom to top with the same dst and touched mask, since each layer
// starts from the result of the one before. Bools are not blended.
void ValueArrayBlend(const ValueArray& base, const ValueArray& src, const ValueMask& layerMask, bool additive, ValueArray& dst, ValueMask& touched, float w)
{
    BlendVector3Array(base.m_PositionValues, src.m_PositionValues, layerMask.m_PositionValues, additive, dst.m_PositionValues, touched.m_PositionValues, w);
    BlendVector3Array(base.m_ScaleValues, src.m_ScaleValues, layerMask.m_ScaleValues, additive, dst.m_ScaleValues, touched.m_ScaleValues, w);
    BlendFloatArray(base, src, layerMask, additive, dst, touched, w);
    {
        const uint32_t n = std::min({base.m_QuaternionValues.Size(), src.m_QuaternionValues.Size(), layerMask.m_QuaternionValues.Size(),
                                     dst.m_QuaternionValues.Size(), touched.m_QuaternionValues.Size()});
        for (uint32_t i = 0; i < n; ++i)
            BlendQuaternionAt(base, src, layerMask, additive, dst, touched, w, i);
    }
    const uint32_t n = std::min({base.m_IntValues.Size(), src.m_IntValues.Size(), layerMask.m_IntValues.Size(), dst.m_IntValues.Size(), touched.m_IntValues.Size()});
    for (uint32_t i = 0; i < n; ++i)
    {
        if (!layerMask.m_IntValues.Begin()[i])
            continue;
        const int32_t below = touched.m_IntValues.Begin()[i] ? dst.m_IntValues.Begin()[i] : base.m_IntValues.Begin()[i];
        // Ints cannot be mixed, so the weight acts as a switch: at exactly 0.5 the value below
        // stays, and above it the source is taken whole. The additive flag plays no part for ints.
        if (w > 0.5f)
        {
            dst.m_IntValues.Begin()[i] = src.m_IntValues.Begin()[i];
            touched.m_IntValues.Begin()[i] = true;
        }
        else
        {
            dst.m_IntValues.Begin()[i] = below;
            touched.m_IntValues.Begin()[i] = false;
        }
    }
}

void ValueArrayBlendFloats(const ValueArray& base, const ValueArray& src, const ValueMask& layerMask, bool additive, ValueArray& dst, ValueMask& touched, float w)
{
    BlendFloatArray(base, src, layerMask, additive, dst, touched, w);
}

// Turns dst into its difference from the reference, which an additive blend adds back later. A 7
// with reference 5 becomes 2, and blended at 0.5 over 10 that gives 11.
void ValueArraySubFloats(const ValueArray& reference, const ValueMask& mask, ValueArray& dst)
{
    const uint32_t n = std::min({reference.m_FloatValues.Size(), mask.m_FloatValues.Size(), dst.m_FloatValues.Size()});
    for (uint32_t i = 0; i < n; ++i)
        if (mask.m_FloatValues.Begin()[i])
            dst.m_FloatValues.Begin()[i] -= reference.m_FloatValues.Begin()[i];
}

// Makes a full additive set in place. Ints and bools are left alone, as they have no such
// difference here.
void ValueArraySub(const ValueArray& reference, const ValueMask& mask, ValueArray& dst)
{
    auto sub3 = [](const BlobArray<float3>& r, const BlobArray<bool>& m, BlobArray<float3>& d) {
        const uint32_t n = std::min({r.Size(), m.Size(), d.Size()});
        for (uint32_t i = 0; i < n; ++i)
            if (m.Begin()[i])
                d.Begin()[i] = Sub3(d.Begin()[i], r.Begin()[i]);
    };
    sub3(reference.m_PositionValues, mask.m_PositionValues, dst.m_PositionValues);
    sub3(reference.m_ScaleValues, mask.m_ScaleValues, dst.m_ScaleValues);
    ValueArraySubFloats(reference, mask, dst);
    // The difference is conj(reference) * dst, so reference * difference gives dst again. This
    // needs references of unit length, because the conjugate stands in for the inverse.
    const uint32_t n = std::min({reference.m_QuaternionValues.Size(), mask.m_QuaternionValues.Size(), dst.m_QuaternionValues.Size()});
    for (uint32_t i = 0; i < n; ++i)
        if (mask.m_QuaternionValues.Begin()[i])
            dst.m_QuaternionValues.Begin()[i] = QuatNormalize(QuatMul(QuatConj(reference.m_QuaternionValues.Begin()[i]), dst.m_QuaternionValues.Begin()[i]));
}

// Moves dst by a share of the way from b to a: with a 8, b 5 and w 0.5 it gains 1.5. The value
// already in dst is kept as the starting point.
void ValueArrayAddDeltaFloats(const ValueArray& a, const ValueArray& b, const ValueMask& mask, ValueArray& dst, float w)
{
    const uint32_t n = std::min({a.m_FloatValues.Size(), b.m_FloatValues.Size(), mask.m_FloatValues.Size(), dst.m_FloatValues.Size()});
    for (uint32_t i = 0; i < n; ++i)
        if (mask.m_FloatValues.Begin()[i])
            dst.m_FloatValues.Begin()[i] += w * (a.m_FloatValues.Begin()[i] - b.m_FloatValues.Begin()[i]);
}

// Adds the weighted change from b to a on top of dst. Where a and b are equal, positions, scales
// and floats stay as they are, whatever the weight.
void ValueArrayAddDelta(const ValueArray& a, const ValueArray& b, const ValueMask& mask, ValueArray& dst, float w)
{
    auto add3 = [w](const BlobArray<float3>& x, const BlobArray<float3>& y, const BlobArray<bool>& m, BlobArray<float3>& d) {
        const uint32_t n = std::min({x.Size(), y.Size(), m.Size(), d.Size()});
        for (uint32_t i = 0; i < n; ++i)
            if (m.Begin()[i])
                d.Begin()[i] = Add3(d.Begin()[i], Scale3(Sub3(x.Begin()[i], y.Begin()[i]), w));
    };
    add3(a.m_PositionValues, b.m_PositionValues, mask.m_PositionValues, dst.m_PositionValues);
    add3(a.m_ScaleValues, b.m_ScaleValues, mask.m_ScaleValues, dst.m_ScaleValues);
    ValueArrayAddDeltaFloats(a, b, mask, dst, w);
    const uint32_t n = std::min({a.m_QuaternionValues.Size(), b.m_QuaternionValues.Size(), mask.m_QuaternionValues.Size(), dst.m_QuaternionValues.Size()});
    for (uint32_t i = 0; i < n; ++i)
        if (mask.m_QuaternionValues.Begin()[i])
        {
            // For unit rotations, b * delta gives a. If dst equals b and w is 1, the next line
            // therefore ends at a. The factors may not be swapped, as the delta is expressed
            // relative to b.
            const float4 delta = QuatMul(QuatConj(b.m_QuaternionValues.Begin()[i]), a.m_QuaternionValues.Begin()[i]);
            dst.m_QuaternionValues.Begin()[i] = QuatNormalize(QuatMul(dst.m_QuaternionValues.Begin()[i], QuatWeight(delta, w)));
        }
}

// The same differences as ValueArraySub, but for one transform whose reference comes as an xform.
// No mask is consulted; the range of each index alone decides whether a part is changed.
void ValueArraySubTransform(const TransformValueIndices& x, const xform& reference, ValueArray& dst)
{
    if (InRange(dst.m_PositionValues, x.position))
        dst.m_PositionValues.Begin()[x.position] = Sub3(dst.m_PositionValues.Begin()[x.position], reference.t);
    if (InRange(dst.m_QuaternionValues, x.rotation))
        dst.m_QuaternionValues.Begin()[x.rotation] = QuatNormalize(QuatMul(QuatConj(reference.q), dst.m_QuaternionValues.Begin()[x.rotation]));
    if (InRange(dst.m_ScaleValues, x.scale))
        dst.m_ScaleValues.Begin()[x.scale] = Sub3(dst.m_ScaleValues.Begin()[x.scale], reference.s);
}

// The one-transform form of ValueArrayAddDelta, with both ends of the change given as xforms. An
// absent index leaves that part of dst as it was.
void ValueArrayAddDeltaTransform(const TransformValueIndices& x, const xform& a, const xform& b, ValueArray& dst, float w)
{
    if (InRange(dst.m_PositionValues, x.position))
        dst.m_PositionValues.Begin()[x.position] = Add3(dst.m_PositionValues.Begin()[x.position], Scale3(Sub3(a.t, b.t), w));
    // The change conj(b) * a is weighted first and then applied on the right of dst. Normalizing
    // keeps rounding errors from building up over repeated calls.
    if (InRange(dst.m_QuaternionValues, x.rotation))
        dst.m_QuaternionValues.Begin()[x.rotation] = QuatNormalize(QuatMul(dst.m_QuaternionValues.Begin()[x.rotation], QuatWeight(QuatMul(QuatConj(b.q), a.q), w)));
    if (InRange(dst.m_ScaleValues, x.scale))
        dst.m_ScaleValues.Begin()[x.scale] = Add3(dst.m_ScaleValues.Begin()[x.scale], Scale3(Sub3(a.s, b.s), w));
}
} // namespace kinetra
