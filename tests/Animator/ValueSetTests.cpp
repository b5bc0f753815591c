// Value-set arithmetic: mixer accumulation with completion by defaults,
// layer blends in both modes, ints by the largest weight, and the guard
// against rotations of zero length.

#include <gtest/gtest.h>

#include <new>
#include <vector>

#include "Runtime/Animation/ValueSet.h"

using namespace kinetra;

namespace
{
// A value set of one position, one rotation, one float and one int, with its
// mask and weights, in the engine heap.
struct Values
{
    memory::OrvaneAllocator allocator{kMemTempAlloc};
    ValueArrayConstant* constant = nullptr;
    ValueArray* defaults = nullptr;

    Values()
    {
        constant = CreateValueArrayConstant(10, 4, allocator);
        const uint32_t types[4] = {kValueTypePosition, kValueTypeQuaternion, kValueTypeFloat, kValueTypeInt};
        for (uint32_t i = 0; i < 4; ++i)
        {
            constant->m_ValueArray.Begin()[i].m_Type = types[i];
            // m_Index counts within the array of the value's own type; with one value of each type
            // all four are 0.
            constant->m_ValueArray.Begin()[i].m_Index = 0;
            constant->m_ValueArray.Begin()[i].m_ID = 100 + i;
        }
        // Comes after the loop, as CreateValueArray takes the layout from the constant's entries.
        // The array is also in made, so it is freed with the rest and not on its own.
        defaults = New();
        defaults->m_FloatValues.Begin()[0] = 10;
        defaults->m_PositionValues.Begin()[0] = float3{1, 2, 3};
    }
    ~Values()
    {
        for (ValueArray* v : made)
            DestroyValueArray(v, allocator);
        for (ValueMask* m : masks)
            DestroyValueMask(m, allocator);
        for (ValueSetWeights* w : weights)
            DestroyValueSetWeights(w, allocator);
        // Arrays, masks and weights were made from the constant, so it is destroyed last.
        DestroyValueArrayConstant(constant, allocator);
    }
    ValueArray* New()
    {
        made.push_back(CreateValueArray(constant, allocator));
        return made.back();
    }
    ValueMask* Mask(bool value)
    {
        masks.push_back(CreateValueMask(constant, allocator));
        ValueMaskFill(*masks.back(), value);
        return masks.back();
    }
    ValueSetWeights* Weights()
    {
        weights.push_back(CreateValueSetWeights(constant, allocator));
        return weights.back();
    }
    static float& F(ValueArray& v) { return v.m_FloatValues.Begin()[0]; }
    static int32_t& I(ValueArray& v) { return v.m_IntValues.Begin()[0]; }
    static float4& Q(ValueArray& v) { return v.m_QuaternionValues.Begin()[0]; }

    std::vector<ValueArray*> made;
    std::vector<ValueMask*> masks;
    std::vector<ValueSetWeights*> weights;
};

TEST(ValueSet, CreationGivesIdentityDefaultsAndLookupsFindTheFirstId)
{
    Values v;
    ValueArray* values = v.New();
    EXPECT_EQ(values->m_QuaternionValues.Begin()[0].w, 1.0f);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(values) % 64, 0u);
    // The result is the position in the constant: 102 is entry 2, though its m_Index is 0.
    EXPECT_EQ(FindValueIndex(v.constant, 102), 2);
    EXPECT_EQ(FindValueIndex(v.constant, 7), -1);
    EXPECT_EQ(FindValueIndex(nullptr, 102), -1);
    EXPECT_EQ(GetNamedValueId(kGravityWeightNamedValue), 0x7D7FBE84u);
}

struct MixCase
{
    float w0, w1;
    float expectedFloat;
};

TEST(ValueSet, AMixerAddsTheDefaultsShareBelowAWeightOfOne)
{
    // The defaults' float is 10 and gets what the weights leave up to 1. For 0.3 twice that is 0.6
    // + 1.2 + 0.4 * 10 = 5.8. Weights of 0.5 and 0.5 leave nothing: 1 + 2 = 3. Weights that add up
    // to 2 are not scaled back: 2 + 4 = 6.
    const MixCase cases[] = {{0.25f, 0.25f, 0.25f * 2 + 0.25f * 4 + 0.5f * 10}, {0.3f, 0.3f, 0.3f * 2 + 0.3f * 4 + 0.4f * 10}, {0.5f, 0.5f, 3}, {1, 1, 6}};
    for (const MixCase& c : cases)
    {
        // acc, touched and weights carry over from call to call, so each case needs a set of its
        // own.
        Values v;
        ValueArray *a = v.New(), *b = v.New(), *acc = v.New();
        Values::F(*a) = 2;
        Values::F(*b) = 4;
        ValueMask *all = v.Mask(true), *touched = v.Mask(false);
        ValueSetWeights* weights = v.Weights();
        ValueArrayAccumulate(*a, *all, *acc, *touched, *weights, c.w0);
        ValueArrayAccumulate(*b, *all, *acc, *touched, *weights, c.w1);
        // Runs once, after the last input: only then is the total weight known from which the
        // defaults' share follows.
        ValueArrayCompleteWithDefaults(v.defaults, *touched, *weights, *acc);
        EXPECT_NEAR(Values::F(*acc), c.expectedFloat, 1e-5f) << c.w0 << " " << c.w1;
    }
}

TEST(ValueSet, OppositeRotationsAccumulateAsOneAndIntsKeepTheHeaviestInput)
{
    Values v;
    ValueArray *a = v.New(), *b = v.New(), *acc = v.New();
    Values::Q(*a) = float4{0, 0.6f, 0, 0.8f};
    // The negated quaternion is the same rotation. Added as it stands it would cancel the first to
    // zero, so the accumulation turns its sign: y is 0.36 + 0.36 = 0.72 and w is 0.48 + 0.48 =
    // 0.96.
    Values::Q(*b) = float4{0, -0.6f, 0, -0.8f};
    Values::I(*a) = 1;
    Values::I(*b) = 2;
    ValueMask *all = v.Mask(true), *touched = v.Mask(false);
    ValueSetWeights* weights = v.Weights();
    ValueArrayAccumulate(*a, *all, *acc, *touched, *weights, 0.6f);
    ValueArrayAccumulate(*b, *all, *acc, *touched, *weights, 0.6f);
    EXPECT_NEAR(Values::Q(*acc).y, 2 * 0.6f * 0.6f, 1e-6f);
    EXPECT_NEAR(Values::Q(*acc).w, 2 * 0.6f * 0.8f, 1e-6f);
    EXPECT_EQ(Values::I(*acc), 1) << "equal weights keep the first input";
    // Null defaults add no share, but the normalising still happens: the length of (0.72, 0.96) is
    // 1.2, and 0.96 / 1.2 = 0.8.
    ValueArrayCompleteWithDefaults(nullptr, *touched, *weights, *acc);
    EXPECT_NEAR(Values::Q(*acc).w, 0.8f, 1e-6f) << "completion normalises without defaults";
}

TEST(ValueSet, ZeroLengthRotationsBecomeIdentity)
{
    // 1e-20 is not zero, but its square is below the smallest normal float, so a length worked out
    // from it is no sound divisor.
    for (float4 q : {float4{0, 0, 0, 0}, float4{1e-20f, 0, 0, 0}})
    {
        const float4 n = QuatNormalize(q);
        EXPECT_EQ(n.w, 1.0f);
        EXPECT_EQ(n.x, 0.0f);
    }
    const float4 n = QuatNormalize(float4{0, 0, 0, 2});
    EXPECT_EQ(n.w, 1.0f);
    Values v;
    ValueArray* acc = v.New();
    Values::Q(*acc) = float4{0, 0, 0, 0};
    ValueMask* all = v.Mask(true);
    ValueSetWeights* weights = v.Weights();
    ValueArrayCompleteWithDefaults(nullptr, *all, *weights, *acc);
    EXPECT_EQ(Values::Q(*acc).w, 1.0f);
}

struct BlendCase
{
    bool additive;
    float weight;
    float expectedFloat;
    int expectedInt;
};

TEST(ValueSet, LayersBlendOverWhatLiesBelow)
{
    // Below: float 2, int 1; layer: float 4, int 5.
    const BlendCase cases[] = {{false, 0.25f, 2.5f, 1}, {false, 1, 4, 5}, {false, 0.5f, 3, 1}, {false, 0.51f, 3.02f, 5}, {true, 0.5f, 4, 1}, {true, 0, 2, 1}};
    for (const BlendCase& c : cases)
    {
        Values v;
        ValueArray *base = v.New(), *src = v.New(), *dst = v.New();
        Values::F(*dst) = 2;
        Values::I(*dst) = 1;
        Values::F(*src) = 4;
        Values::I(*src) = 5;
        Values::Q(*dst) = float4{0, 0.6f, 0, 0.8f};
        Values::Q(*src) = float4{0, 0, 0.6f, -0.8f};
        ValueMask *all = v.Mask(true), *touched = v.Mask(true);
        // Without additive the float moves towards the layer, 2 + 0.25 * (4 - 2) = 2.5; with it
        // the weighted layer is added, 2 + 0.5 * 4 = 4. An int is not mixed: the layer's is taken
        // above a weight of 0.5, so at 0.5 the 1 below stays and at 0.51 it becomes 5. The
        // additive cases leave the int alone.
        ValueArrayBlend(*base, *src, *all, c.additive, *dst, *touched, c.weight);
        EXPECT_NEAR(Values::F(*dst), c.expectedFloat, 1e-5f) << c.additive << " " << c.weight;
        EXPECT_EQ(Values::I(*dst), c.expectedInt) << c.additive << " " << c.weight;
        // A weight of 0 leaves the rotation as it was but may turn the sign of all its components,
        // so results are to be compared as rotations and not component by component.
        if (c.additive && c.weight == 0)
        {
            // The same rotation, negated by the layer's negative w.
            EXPECT_NEAR(Values::Q(*dst).y, -0.6f, 1e-6f);
            EXPECT_NEAR(Values::Q(*dst).w, -0.8f, 1e-6f);
        }
    }
}

TEST(ValueSet, CopiesTakeTheCommonPrefixAndMasksSelect)
{
    Values v;
    ValueArray *a = v.New(), *b = v.New();
    Values::F(*a) = 3;
    ValueMask* none = v.Mask(false);
    ValueArrayMaskedCopy(*a, *b, *none);
    EXPECT_EQ(Values::F(*b), 0);
    ValueMask* floats = v.Mask(false);
    ValueMaskFillFloats(*floats, true);
    ValueArrayMaskedCopy(*a, *b, *floats);
    EXPECT_EQ(Values::F(*b), 3);
    // Inversion reaches the other types as well, so the int, not selected before, is now on while
    // the float goes off.
    ValueMaskInvert(*floats);
    EXPECT_FALSE(floats->m_FloatValues.Begin()[0]);
    EXPECT_TRUE(floats->m_IntValues.Begin()[0]);
}
} // namespace

namespace
{
// Records what it frees, in order, over the engine heap.
class FreeLog : public memory::Allocator
{
public:
    void* Allocate(size_t size, size_t alignment) override { return heap.Allocate(size, alignment); }
    void Deallocate(void* p) override
    {
        freed.push_back(p);
        heap.Deallocate(p);
    }
    memory::OrvaneAllocator heap{kMemTempAlloc};
    std::vector<void*> freed;
};
} // namespace

TEST(ValueSet, TransformArraysAreFreedScalesFirstAndTheRecordLast)
{
    FreeLog log;
    DestroyTransformValueArrays(nullptr, log);
    EXPECT_TRUE(log.freed.empty());

    // The record and its arrays all come from log, because the destroy call gives them back to the
    // one allocator it is passed.
    auto* arrays = new (log.Allocate(sizeof(TransformValueArrays), 8)) TransformValueArrays();
    auto* positions = static_cast<float3*>(log.Allocate(sizeof(float3) * 2, 16));
    auto* scales = static_cast<float3*>(log.Allocate(sizeof(float3) * 2, 16));
    arrays->m_PositionValues.count = 2;
    arrays->m_PositionValues.data.Set(positions);
    arrays->m_ScaleValues.count = 2;
    arrays->m_ScaleValues.data.Set(scales);
    // No rotations: the absent array is not freed.
    DestroyTransformValueArrays(arrays, log);
    // The record goes last, as it holds the pointers through which the arrays are found. The
    // blocks are gone by now, so only their addresses are compared.
    EXPECT_EQ(log.freed, (std::vector<void*>{scales, positions, arrays}));
}
