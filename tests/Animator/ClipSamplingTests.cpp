// Sampling damaged clip data: a streamed key naming a curve the clip does
// not have is skipped, a stream cut short inside a frame stops at the end of
// its words, a dense part without frames gives zeros, and reference rows
// outside the remap table read 0.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "Runtime/Animation/ClipSampling.h"
#include "Runtime/Animation/ValueSet.h"

using namespace kinetra;

namespace
{
uint32_t Word(float f)
{
    uint32_t w;
    memcpy(&w, &f, 4);
    return w;
}

// A key of a curve: its index and cubic coefficients c0..c3 in the time
// since its frame (value = ((c0 u + c1) u + c2) u + c3).
void Key(std::vector<uint32_t>& data, uint32_t curve, float slope, float value)
{
    for (uint32_t w : {curve, Word(0), Word(0), Word(slope), Word(value)})
        data.push_back(w);
}
} // namespace

TEST(ClipSampling, DamagedStreamsAndEmptyDenseDataReadOnlyWhatTheyHold)
{
    memory::OrvaneAllocator allocator(kMemAnimation);
    std::vector<uint32_t> data = {Word(0), 3};
    Key(data, 0, 1, 0);
    Key(data, 7, 5, 5); // no curve 7: skipped
    Key(data, 1, 0, 2);
    // A frame at 0.5 that claims four keys but holds one, without the end.
    data.insert(data.end(), {Word(0.5f), 4});
    Key(data, 0, 0, 9);

    Clip clip;
    clip.m_StreamedClip.curveCount = 2;
    clip.m_StreamedClip.data.data.Set(data.data());
    clip.m_StreamedClip.data.count = static_cast<uint32_t>(data.size());
    clip.m_DenseClip.m_CurveCount = 2; // with no frames and no samples
    ClipSamplingMemory* memory = MakeClipSamplingMemory(clip, 4, allocator);
    ClipCurveOutput* out = MakeCurveOutputOfSize(4, allocator);
    ASSERT_TRUE(memory && out);

    struct Case
    {
        float time;
        float expected[4];
    };
    const Case cases[] = {{0.25f, {0.25f, 2, 0, 0}}, {0.45f, {0.45f, 2, 0, 0}}, {3.0f, {3.0f, 2, 0, 0}}};
    for (const Case& c : cases)
    {
        SampleClip(clip, c.time, *memory, *out);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(out->values[i], c.expected[i]) << "t " << c.time << " curve " << i;
    }
    FreeCurveOutput(out, allocator);
    FreeClipSamplingMemory(memory, allocator);
}

// A reference curve's value picks a row of the remap table; values that are
// not a row (NaN, negative, past the table) read 0 instead of any memory.
TEST(ClipSampling, ReferenceRowsOutsideTheTableReadZero)
{
    memory::OrvaneAllocator allocator(kMemAnimation);
    ValueArrayConstant* constant = CreateValueArrayConstant(kValueTypeInt, 1, allocator);
    ValueArray* defaults = CreateValueArray(constant, allocator);
    ValueArray* out = CreateValueArray(constant, allocator);
    ValueMask* mask = CreateValueMask(constant, allocator);
    ASSERT_TRUE(constant && defaults && out && mask);
    const int32_t table[2] = {111, 222};
    int16_t discretes[1] = {0};
    int16_t isReference[1] = {1};
    ClipCurveMap map;
    map.discretes = discretes;
    map.discreteIsReference = isReference;
    float value = 0;
    ClipCurveOutput curves;
    curves.values = &value;
    curves.count = 1;
    for (auto [row, expected] : {std::pair{1.0f, 222}, std::pair{0.0f, 111}, std::pair{std::nanf(""), 0}, std::pair{-1.0f, 0}, std::pair{2.0f, 0}})
    {
        value = row;
        SampleClipValues(*defaults, curves, map, table, 2, sizeof(int32_t), *out, *mask, false, nullptr);
        EXPECT_EQ(out->m_IntValues.Begin()[0], expected) << "row " << row;
    }
    DestroyValueMask(mask, allocator);
    DestroyValueArray(out, allocator);
    DestroyValueArray(defaults, allocator);
    DestroyValueArrayConstant(constant, allocator);
}

// Dense frames blend between the two frames around the time; past either
// end they hold the end frame, and within the first frame before the
// beginning they extend frames 0 and 1 backwards.
TEST(ClipSampling, DenseFramesBlendAndHoldTheirEnds)
{
    float samples[3 * 2] = {0, 100, 10, 200, 30, 400};
    DenseClip dense;
    dense.m_FrameCount = 3;
    dense.m_CurveCount = 2;
    dense.m_SampleRate = 4;
    dense.m_BeginTime = 1;
    dense.m_SampleArray.count = 6;
    dense.m_SampleArray.data.Set(samples);
    struct Case
    {
        float frames; // time past the beginning, in frames
        float first, second;
    };
    for (const Case c : {Case{0, 0, 100}, Case{1.5f, 20, 300}, Case{2, 30, 400}, Case{12, 30, 400}, Case{-2, 0, 100}, Case{-0.5f, -5, 50}})
    {
        float out[2] = {-1, -1};
        SampleDenseClip(dense, out, dense.m_BeginTime + c.frames / dense.m_SampleRate);
        EXPECT_FLOAT_EQ(out[0], c.first) << c.frames;
        EXPECT_FLOAT_EQ(out[1], c.second) << c.frames;
    }
}

// Euler curves become quaternions in the value's rotation order; quaternion
// curves are normalised, a zero one reads as the identity.
TEST(ClipSampling, RotationCurvesBecomeUnitQuaternions)
{
    const float h = std::sqrt(0.5f);
    for (int order = 0; order < 6; ++order)
    {
        const float4 q = EulerToQuaternion(float3{90, 0, 0}, order);
        EXPECT_NEAR(q.x, h, 1e-4f) << order;
        EXPECT_NEAR(q.y, 0, 1e-4f) << order;
        EXPECT_NEAR(q.z, 0, 1e-4f) << order;
        EXPECT_NEAR(q.w, h, 1e-4f) << order;
    }
    // Z then Y then X against X then Y then Z.
    const float4 xyz = EulerToQuaternion(float3{90, 90, 0}, 0), zyx = EulerToQuaternion(float3{90, 90, 0}, 5);
    EXPECT_NEAR(xyz.x, 0.5f, 1e-4f);
    EXPECT_NEAR(xyz.z, -0.5f, 1e-4f);
    EXPECT_NEAR(zyx.z, 0.5f, 1e-4f);

    memory::OrvaneAllocator allocator(kMemAnimation);
    ValueArrayConstant* constant = CreateValueArrayConstant(kValueTypeQuaternion, 3, allocator);
    ValueConstant* v = constant->m_ValueArray.Begin();
    v[1].m_Index = 1;
    v[2] = ValueConstant{0, kValueTypeInt, 0};
    ValueArray* defaults = CreateValueArray(constant, allocator);
    ValueArray* out = CreateValueArray(constant, allocator);
    ValueMask* mask = CreateValueMask(constant, allocator);
    ValueMask* none = CreateValueMask(constant, allocator);
    ASSERT_TRUE(defaults && out && mask && none);
    ASSERT_EQ(out->m_QuaternionValues.Size(), 2u);
    ValueMaskFill(*none, false);
    float slots[9] = {0, 0, 0, 0, 0, 0, 0, 2, 7.9f};
    int16_t rotations[2] = {0, 4}, discretes[1] = {8};
    ClipCurveMap map;
    map.rotations = rotations;
    map.discretes = discretes;
    ClipCurveOutput curves{slots, 9};
    SampleClipValues(*defaults, curves, map, nullptr, 0, 4, *out, *mask, false, nullptr);
    for (int i = 0; i < 2; ++i)
    {
        const float4 q = out->m_QuaternionValues.Begin()[i];
        EXPECT_TRUE(q.x == 0 && q.y == 0 && q.z == 0 && q.w == 1) << i;
        EXPECT_TRUE(mask->m_QuaternionValues.Begin()[i]) << i;
    }
    EXPECT_EQ(out->m_IntValues.Begin()[0], 7);

    // A mask that selects nothing leaves all but the ints as they were.
    slots[4] = 1;
    slots[7] = 0;
    slots[8] = -3.5f;
    SampleClipValues(*defaults, curves, map, nullptr, 0, 4, *out, *mask, false, none);
    EXPECT_EQ(out->m_QuaternionValues.Begin()[1].w, 1.0f);
    EXPECT_EQ(out->m_IntValues.Begin()[0], -3);
    DestroyValueMask(none, allocator);
    DestroyValueMask(mask, allocator);
    DestroyValueArray(out, allocator);
    DestroyValueArray(defaults, allocator);
    DestroyValueArrayConstant(constant, allocator);
}

// The cursor reads forward: a frame is read from its own time on, a later
// key of a curve replaces the earlier one, going back in time restarts the
// stream (a curve without a key yet keeps its last segment), and a cloned memory starts from the beginning whatever its source
// had read.
TEST(ClipSampling, TheStreamedCursorReadsForwardAndRestartsWhenTimeGoesBack)
{
    memory::OrvaneAllocator allocator(kMemAnimation);
    std::vector<uint32_t> data = {Word(0), 1};
    Key(data, 0, 1, 0); // curve 0: t
    data.insert(data.end(), {Word(1), 2});
    Key(data, 0, 0, 10); // curve 0 from 1 on: 10
    Key(data, 1, 2, 0); // curve 1 from 1 on: 2 (t - 1)
    data.insert(data.end(), {Word(std::numeric_limits<float>::infinity()), 0});
    Clip clip;
    clip.m_StreamedClip.curveCount = 2;
    clip.m_StreamedClip.data.data.Set(data.data());
    clip.m_StreamedClip.data.count = static_cast<uint32_t>(data.size());
    ClipSamplingMemory* memory = MakeClipSamplingMemory(clip, 2, allocator);
    ClipCurveOutput* out = MakeCurveOutputOfSize(2, allocator);
    ASSERT_TRUE(memory && out);
    // The position is the byte offset of the next unread frame: a frame is
    // 8 bytes and 20 per key, so 28 past the first, 76 past the second.
    struct Case
    {
        float time, first, second;
        uint32_t position;
    };
    for (const Case c : {Case{0.5f, 0.5f, 0, 28}, Case{1, 10, 0, 76}, Case{1.5f, 10, 1, 76}, Case{1.5f, 10, 1, 76}, Case{0.25f, 0.25f, -1.5f, 28},
                         Case{1.5f, 10, 1, 76}})
    {
        SampleClip(clip, c.time, *memory, *out);
        EXPECT_FLOAT_EQ(out->values[0], c.first) << c.time;
        EXPECT_FLOAT_EQ(out->values[1], c.second) << c.time;
        EXPECT_EQ(memory->cursor.position, c.position) << c.time;
    }
    ClipSamplingMemory* clone = CloneClipSamplingMemory(*memory, allocator);
    ASSERT_NE(clone, nullptr);
    SampleClip(clip, 0.5f, *clone, *out);
    EXPECT_FLOAT_EQ(out->values[0], 0.5f);
    EXPECT_FLOAT_EQ(out->values[1], 0.0f);
    FreeClipSamplingMemory(clone, allocator);
    FreeCurveOutput(out, allocator);
    FreeClipSamplingMemory(memory, allocator);
}

// One output holds the streamed curves, then the dense ones, then as many
// constants as the caller uses; constants past the used count stay 0.
TEST(ClipSampling, TheOutputHoldsStreamedDenseThenTheUsedConstants)
{
    memory::OrvaneAllocator allocator(kMemAnimation);
    std::vector<uint32_t> data = {Word(0), 1};
    Key(data, 0, 2, 1); // 2t + 1
    data.insert(data.end(), {Word(std::numeric_limits<float>::infinity()), 0});
    float samples[2] = {10, 20};
    float constants[5] = {1, 2, 3, 4, 5};
    Clip clip;
    clip.m_StreamedClip.curveCount = 1;
    clip.m_StreamedClip.data.data.Set(data.data());
    clip.m_StreamedClip.data.count = static_cast<uint32_t>(data.size());
    clip.m_DenseClip.m_FrameCount = 2;
    clip.m_DenseClip.m_CurveCount = 1;
    clip.m_DenseClip.m_SampleRate = 1;
    clip.m_DenseClip.m_SampleArray.count = 2;
    clip.m_DenseClip.m_SampleArray.data.Set(samples);
    clip.m_ConstantClip.data.count = 5;
    clip.m_ConstantClip.data.data.Set(constants);

    struct Case
    {
        uint32_t used;
        float expected[7];
    };
    const Case cases[] = {{5, {2, 15, 1, 2, 3, 0, 0}}, {7, {2, 15, 1, 2, 3, 4, 5}}, {1, {2, 15, 0, 0, 0, 0, 0}}};
    for (const Case& c : cases)
    {
        ClipSamplingMemory* memory = MakeClipSamplingMemory(clip, c.used, allocator);
        ClipCurveOutput* out = MakeCurveOutput(clip, allocator);
        ASSERT_TRUE(memory && out);
        ASSERT_EQ(out->count, 7u);
        SampleClip(clip, 0.5f, *memory, *out);
        for (int i = 0; i < 7; ++i)
            EXPECT_FLOAT_EQ(out->values[i], c.expected[i]) << "used " << c.used << " slot " << i;
        FreeCurveOutput(out, allocator);
        FreeClipSamplingMemory(memory, allocator);
    }
}
