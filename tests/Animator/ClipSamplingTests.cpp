// Sampling damaged clip data: a streamed key naming a curve the clip does
// not have is skipped, a stream cut short inside a frame stops at the end of
// its words, a dense part without frames gives zeros, and reference rows
// outside the remap table read 0.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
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
