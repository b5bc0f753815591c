// Sampling damaged clip data: a streamed key naming a curve the clip does
// not have is skipped, a stream cut short inside a frame stops at the end of
// its words, and a dense part without frames gives zeros.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Animation/ClipSampling.h"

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
    memory::LabelAllocator allocator(kMemAnimation);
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
