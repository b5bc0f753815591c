#pragma once
// Arithmetic on value sets: the positions, rotations, scales, floats, ints
// and bools an animation graph produces for generic properties, described by
// a ValueArrayConstant. Creation with defaults, masks and per-value weights;
// copies; weighted accumulation and completion with defaults in a mixer;
// layer blending in override and additive mode; reference subtraction and
// additive deltas; and the table of well-known value names.

#include <cstdint>

#include "Runtime/Animation/BlobAllocator.h"
#include "Runtime/Animation/ControllerConstant.h"

namespace kinetra
{
struct ValueMask
{
    BlobArray<bool> m_PositionValues;
    BlobArray<bool> m_QuaternionValues;
    BlobArray<bool> m_ScaleValues;
    BlobArray<bool> m_FloatValues;
    BlobArray<bool> m_IntValues;
};

// Ints before floats, unlike the value array.
struct ValueSetWeights
{
    BlobArray<float> m_PositionValues;
    BlobArray<float> m_QuaternionValues;
    BlobArray<float> m_ScaleValues;
    BlobArray<float> m_IntValues;
    BlobArray<float> m_FloatValues;
};

// The three entries of one transform inside a value set; -1 skips one.
struct TransformValueIndices
{
    int32_t position = -1;
    int32_t rotation = -1;
    int32_t scale = -1;
};

// The positions, rotations and scales of transforms, each array allocated on
// its own.
struct TransformValueArrays
{
    BlobArray<float3> m_PositionValues;
    BlobArray<float4> m_QuaternionValues;
    BlobArray<float3> m_ScaleValues;
};

ValueArrayConstant* CreateValueArrayConstant(uint32_t type, uint32_t count, memory::Allocator& allocator);
ValueArrayConstant* CloneValueArrayConstant(const ValueArrayConstant& constant, memory::Allocator& allocator);
void DestroyValueArrayConstant(ValueArrayConstant* constant, memory::Allocator& allocator);

ValueArray* CreateValueArray(const ValueArrayConstant* constant, memory::Allocator& allocator);
ValueArray* CreateFloatValueArray(const ValueArrayConstant* constant, memory::Allocator& allocator);
void DestroyValueArray(ValueArray* values, memory::Allocator& allocator);
ValueMask* CreateValueMask(const ValueArrayConstant* constant, memory::Allocator& allocator);
void DestroyValueMask(ValueMask* mask, memory::Allocator& allocator);
ValueSetWeights* CreateValueSetWeights(const ValueArrayConstant* constant, memory::Allocator& allocator);
void DestroyValueSetWeights(ValueSetWeights* weights, memory::Allocator& allocator);
// Frees the scale, rotation and position arrays that are present, then the
// record; null is ignored.
void DestroyTransformValueArrays(TransformValueArrays* arrays, memory::Allocator& allocator);

int32_t FindValueIndex(const ValueArrayConstant* constant, uint32_t id);
enum { kNamedValueCount = 103, kGravityWeightNamedValue = 43 };
uint32_t GetNamedValueId(int index);
const char* GetNamedValueName(int index);

void ValueArrayCopy(const ValueArray& src, ValueArray& dst);
void ValueArrayCopyFloats(const ValueArray& src, ValueArray& dst);
void ValueArrayMaskedCopy(const ValueArray& src, ValueArray& dst, const ValueMask& mask);
void ValueArrayMaskedCopyFloats(const ValueArray& src, ValueArray& dst, const ValueMask& mask);
void ValueArrayCopyMapped(const ValueArrayConstant& srcConstant, const ValueArray& src, const ValueArrayConstant& dstConstant, ValueArray& dst, const int32_t* map);
void ValueArrayCopyMappedReverse(const ValueArrayConstant& srcConstant, const ValueArray& src, const ValueArrayConstant& dstConstant, ValueArray& dst, const int32_t* map);
void ValueArrayCopyTransform(const TransformValueIndices& indices, const ValueArray& src, ValueArray& dst);

void ValueMaskFill(ValueMask& mask, bool value);
inline void ValueMaskClear(ValueMask& mask) { ValueMaskFill(mask, false); }
void ValueMaskFillFloats(ValueMask& mask, bool value);
inline void ValueMaskClearFloats(ValueMask& mask) { ValueMaskFillFloats(mask, false); }
void ValueMaskCopy(const ValueMask& src, ValueMask& dst);
void ValueMaskCopyFloats(const ValueMask& src, ValueMask& dst);
void ValueMaskOr(const ValueMask& src, ValueMask& dst);
void ValueMaskOrFloats(const ValueMask& src, ValueMask& dst);
void ValueMaskAnd(const ValueMask& src, ValueMask& dst);
void ValueMaskInvert(ValueMask& mask);
void ValueMaskSetTransform(const TransformValueIndices& indices, ValueMask& mask, bool value);
inline void ValueMaskClearTransform(const TransformValueIndices& indices, ValueMask& mask) { ValueMaskSetTransform(indices, mask, false); }
void ValueMaskCopyTransform(const TransformValueIndices& indices, const ValueMask& src, ValueMask& dst);

// One mixer input of weight w into the accumulator.
void ValueArrayAccumulate(const ValueArray& src, const ValueMask& srcMask, ValueArray& acc, ValueMask& touched, ValueSetWeights& weights, float w);
void ValueArrayAccumulateFloats(const ValueArray& src, const ValueMask& srcMask, ValueArray& acc, ValueMask& touched, ValueSetWeights& weights, float w);
// The three values of a transform alone (an index of -1 is skipped).
void ValueArrayAccumulateTransform(const TransformValueIndices& indices, const ValueArray& src, const ValueMask& srcMask, ValueArray& acc, ValueMask& touched,
                                   ValueSetWeights& weights, float w);
// After all inputs: the default's share where the weights sum below 1, and
// every masked rotation normalised.
void ValueArrayCompleteWithDefaults(const ValueArray* defaults, const ValueMask& mask, const ValueSetWeights& weights, ValueArray& acc);
void ValueArrayCompleteWithDefaultsFloats(const ValueArray* defaults, const ValueMask& mask, const ValueSetWeights& weights, ValueArray& acc);
void ValueArrayCompleteWithDefaultsTransform(const TransformValueIndices& indices, const ValueArray* defaults, const ValueMask& mask,
                                             const ValueSetWeights& weights, ValueArray& acc);
// One layer over what lies below it.
void ValueArrayBlend(const ValueArray& base, const ValueArray& src, const ValueMask& layerMask, bool additive, ValueArray& dst, ValueMask& touched, float w);
void ValueArrayBlendFloats(const ValueArray& base, const ValueArray& src, const ValueMask& layerMask, bool additive, ValueArray& dst, ValueMask& touched, float w);
void ValueArrayBlendTransform(const TransformValueIndices& indices, const ValueArray& base, const ValueArray& src, const ValueMask& layerMask, bool additive,
                              ValueArray& dst, ValueMask& touched, float w);
void ValueArraySub(const ValueArray& reference, const ValueMask& mask, ValueArray& dst);
void ValueArraySubFloats(const ValueArray& reference, const ValueMask& mask, ValueArray& dst);
void ValueArrayAddDelta(const ValueArray& a, const ValueArray& b, const ValueMask& mask, ValueArray& dst, float w);
void ValueArrayAddDeltaFloats(const ValueArray& a, const ValueArray& b, const ValueMask& mask, ValueArray& dst, float w);
void ValueArraySubTransform(const TransformValueIndices& indices, const xform& reference, ValueArray& dst);
void ValueArrayAddDeltaTransform(const TransformValueIndices& indices, const xform& a, const xform& b, ValueArray& dst, float w);

// Quaternion helpers of the value arithmetic. A rotation shorter than
// 1e-30 normalises to identity.
float4 QuatNormalize(const float4& q);
float4 QuatMul(const float4& a, const float4& b);
float4 QuatConj(const float4& q);
float4 QuatWeight(const float4& q, float w);
} // namespace kinetra
