#pragma once
// Sampling a muscle clip: the streamed part through a forward cursor, the
// dense part by frame interpolation and the constant part by copy, into one
// flat curve output; then the curve output into typed values through the
// clip's value bindings (with Euler curves turned into rotations); a clip's
// start, stop and reference values; and transforms moved between a value
// set and a skeleton pose through a per-node map of value indices.

#include <cstdint>

#include "Runtime/Animation/BlobAllocator.h"
#include "Runtime/Animation/ClipMuscle.h"
#include "Runtime/Animation/ClipSetBindings.h"
#include "Runtime/Animation/ControllerConstant.h"
#include "Runtime/Animation/Skeleton.h"

namespace kinetra
{
struct ValueMask;
struct TransformValueIndices;

struct StreamedClipCursor
{
    float* segments = nullptr; // five floats per curve: start time, c0..c3
    uint32_t curveCount = 0;
    float time = 0;
    uint32_t position = 0; // byte offset in the stream of the next frame not yet read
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
// A fresh cursor over as many curves as the source: nothing of what the
// source has read is copied.
bool CloneStreamedClipCursor(const StreamedClipCursor& source, StreamedClipCursor& cursor, memory::Allocator& allocator);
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

// The storage of a clip binding set: the header (no value constant, both
// special indices -1, no root motion) and `clipCount` zeroed entries (none
// for 0); null without memory. The free releases every entry's index
// arrays, the entries, the value constant with its values and the header;
// null is ignored.
ClipSetConstant* MakeClipBindingSet(uint32_t clipCount, memory::Allocator& allocator);
void FreeClipBindingSet(ClipSetConstant* set, memory::Allocator& allocator);

// The typed values a clip gives through its map in a binding set. Values the
// clip does not animate get the default and `unboundFlag` in the out mask.
// The remap table holds `remapCount` rows of `stride` bytes.
void SampleClipValues(const ValueArray& defaults, const ClipCurveOutput& curves, const ClipCurveMap& map, const void* remapTable,
                      uint32_t remapCount, uint32_t stride, ValueArray& out, ValueMask& outMask, bool unboundFlag, const ValueMask* inMask);
// The floats alone, under the same rules.
void SampleClipFloats(const ValueArray& defaults, const ClipCurveOutput& curves, const ClipCurveMap& map, ValueArray& out, ValueMask& outMask,
                      bool unboundFlag, const ValueMask* inMask);
// The three values of the root transform alone; an index of -1 is skipped.
void SampleRootValues(const TransformValueIndices& root, const ValueArray& defaults, const ClipCurveOutput& curves, const ClipCurveMap& map, ValueArray& out,
                      ValueMask& outMask, bool unboundFlag);

// The clip's values at its start and stop and in its reference pose (the
// start without one), for the values the mask marks and the clip binds;
// others are left as they are.
void ClipEndValues(const ClipMuscleConstant& clip, const ClipCurveMap& map, const ValueMask& mask, ValueArray& start, ValueArray& stop, ValueArray& reference);
void ClipEndFloats(const ClipMuscleConstant& clip, const ClipCurveMap& map, const ValueMask& mask, ValueArray& start, ValueArray& stop, ValueArray& reference);
// The same for the root transform; a part not bound or not marked is the identity.
void ClipRootEndValues(const TransformValueIndices& root, const ClipMuscleConstant& clip, const ClipCurveMap& map, const ValueMask& mask, xform& start,
                       xform& stop, xform& reference);
// Skeleton map: per skeleton node the value indices of its transform's
// position, rotation and scale (-1 for a part no value drives).
// Writes the nodes from `first` on whose skip entry is -1 (every node
// without a skip list); an undriven part takes the default pose's.
void ValuesToSkeletonPose(const Skeleton& skeleton, const SkeletonPose& defaultPose, const ValueArray& values, const TransformValueIndices* map,
                          SkeletonPose& out, const int32_t* skip, int first);
// The driven parts of the first `count` transforms into the values.
void SkeletonPoseToValues(uint32_t count, const SkeletonPose& pose, const TransformValueIndices* map, ValueArray& values);
// The same along the chain from `node` up to, not including, `stop` (or the
// root), root-most first; node a uses map entry nodeMap[a].
void ValuesToPoseChain(const Skeleton& skeleton, const SkeletonPose& defaultPose, const ValueArray& values, const TransformValueIndices* map,
                       const int32_t* nodeMap, SkeletonPose& out, int node, int stop);
void PoseChainToValues(const Skeleton& skeleton, const SkeletonPose& pose, const TransformValueIndices* map, const int32_t* nodeMap, ValueArray& values,
                       int node, int stop);
} // namespace kinetra
