#pragma once
// Sampling a muscle clip: the streamed part through a forward cursor, the
// dense part by frame interpolation and the constant part by copy, into one
// flat curve output; then the curve output into typed values through the
// clip's value bindings (with Euler curves turned into rotations).

#include <cstdint>

#include "Runtime/Animation/BlobAllocator.h"
#include "Runtime/Animation/ClipMuscle.h"
#include "Runtime/Animation/ClipSetBindings.h"
#include "Runtime/Animation/ControllerConstant.h"

namespace kinetra
{
struct ValueMask;

struct StreamedClipCursor
{
    float* segments = nullptr; // five floats per curve: start time, c0..c3
    uint32_t curveCount = 0;
    float time = 0;
    uint32_t position = 0; // in words
};

struct ClipSamplingMemory
{
    StreamedClipCursor cursor;
    uint32_t constantCount = 0;
};

struct ClipCurveOutput
{
    float* values = nullptr;
    uint32_t count = 0;
};

bool CreateStreamedClipCursor(const StreamedClip& clip, StreamedClipCursor& cursor, memory::Allocator& allocator);
void FreeStreamedClipCursor(StreamedClipCursor& cursor, memory::Allocator& allocator);
void SeekStreamedClip(const StreamedClip& clip, StreamedClipCursor& cursor, float time);
void SampleStreamedClip(const StreamedClip& clip, StreamedClipCursor& cursor, float* output, float time);

// Used curve count: how many of the clip's curves the caller reads.
ClipSamplingMemory* MakeClipSamplingMemory(const Clip& clip, uint32_t usedCurveCount, memory::Allocator& allocator);
ClipSamplingMemory* CloneClipSamplingMemory(const ClipSamplingMemory& memory, memory::Allocator& allocator);
void FreeClipSamplingMemory(ClipSamplingMemory* memory, memory::Allocator& allocator);
ClipCurveOutput* MakeCurveOutput(const Clip& clip, memory::Allocator& allocator);
ClipCurveOutput* MakeCurveOutputOfSize(uint32_t count, memory::Allocator& allocator);
void FreeCurveOutput(ClipCurveOutput* output, memory::Allocator& allocator);

void DenseFramePair(const DenseClip& dense, float time, int32_t& a, int32_t& b, float& fraction);
void SampleDenseClip(const DenseClip& dense, float* output, float time);
void SampleClip(const Clip& clip, float time, ClipSamplingMemory& memory, ClipCurveOutput& output);

float4 EulerToQuaternion(const float3& degrees, int order);

// The typed values a clip gives through its map in a binding set. Values the
// clip does not animate get the default and `unboundFlag` in the out mask.
// The remap table holds `remapCount` rows of `stride` bytes.
void SampleClipValues(const ValueArray& defaults, const ClipCurveOutput& curves, const ClipCurveMap& map, const void* remapTable,
                      uint32_t remapCount, uint32_t stride, ValueArray& out, ValueMask& outMask, bool unboundFlag, const ValueMask* inMask);
} // namespace kinetra
