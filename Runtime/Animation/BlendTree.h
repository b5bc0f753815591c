#pragma once
// Blend-tree evaluation: the float parameters weigh each node from the root
// down, by one parameter (1D), two (three 2D kinds) or one per child
// (direct), and the weighted leaves become the clips a state mixes.

#include <cstdint>

#include "Runtime/Animation/BlobAllocator.h"
#include "Runtime/Animation/ControllerConstant.h"

class AnimationClip;

namespace kinetra
{
struct BlendArgs
{
    const ValueArrayConstant* values = nullptr;
    const ValueArray* parameters = nullptr;
};

struct LeafMotion
{
    float weight = 0;
    uint32_t clipID = 0;
    float reciprocalDuration = 1;
    bool mirror = false;
    float cycleOffset = 0;
    uint32_t leafIndex = 0;
};

struct BlendResult
{
    LeafMotion* leaves = nullptr;
    uint32_t capacity = 0;
    float duration = 0;
};

struct BlendScratch
{
    uint32_t capacity = 0;
    float* nodeWeights = nullptr;
    float* childWeights = nullptr;
    int32_t* neighbors = nullptr;
    Vector2f* points = nullptr;
};

BlendArgs* MakeBlendArgs(memory::Allocator& allocator);
void FreeBlendArgs(BlendArgs* args, memory::Allocator& allocator);
BlendResult* MakeBlendResult(uint32_t capacity, memory::Allocator& allocator);
void FreeBlendResult(BlendResult* result, memory::Allocator& allocator);
BlendScratch* MakeBlendScratch(uint32_t capacity, memory::Allocator& allocator);
void FreeBlendScratch(BlendScratch* scratch, memory::Allocator& allocator);

// The clip table: element i is the clip of clip id i (null when none).
struct BlendClipTable
{
    AnimationClip* const* clips = nullptr;
    uint32_t count = 0;
};

// Fills the result from the tree's leaves. The scratch and result are sized
// for the tree's node count (checked when the controller loads); a smaller
// one drops the nodes that do not fit.
void WeighBlendTree(const BlendTreeConstant& tree, const BlendArgs& args, BlendResult& result, BlendScratch& scratch, const BlendClipTable& clips);
// The child weights of one node of type 0 to 3; type 4 gets zeros.
void BlendNodeWeights(const BlendTreeNodeConstant& node, BlendScratch& scratch, float* childWeights, float x, float y);

void Weights1D(const float* thresholds, float* weights, uint32_t count, float x);
void WeightsSimpleDirectional(const Vector2f* positions, float* weights, int32_t* scratchIndices, uint32_t count, float x, float y);
void WeightsFreeformDirectional(const Blend2dDataConstant& data, float* weights, Vector2f* points, uint32_t count, float x, float y);
void WeightsFreeformCartesian(const Blend2dDataConstant& data, float* weights, Vector2f* points, uint32_t count, float x, float y);
float DirectionalPairWeight(const Blend2dDataConstant& data, const Vector2f* points, uint32_t count, uint32_t i, uint32_t j, const Vector2f& input);

// Length of a clip as the blend tree counts it (stop - start of its muscle clip).
float GetBlendClipLength(const BlendClipTable& clips, uint32_t clipID);

// Releases of constants built at run time piece by piece from an allocator
// (not of loaded blobs, whose allocator frees them whole). A node goes with
// its arrays and its 1D, 2D and direct data; a tree with its nodes; the
// controller shell frees only its layer and state-machine arrays and itself,
// the caller having freed what they point to. Null does nothing.
void FreeBlendTreeNodeConstant(BlendTreeNodeConstant* node, memory::Allocator& allocator);
void FreeBlendTreeConstantArray(BlendTreeConstant* tree, memory::Allocator& allocator);
void FreeControllerConstantShell(ControllerConstant* controller, memory::Allocator& allocator);
} // namespace kinetra
