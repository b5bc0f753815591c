/*
 * Turns a blend tree and the current parameter values into a list of weighted leaf clips and one
 * blended duration. WeighBlendTree gives the root weight 1 and walks the node array once, and at
 * each inner node BlendNodeWeights picks the function that splits the weight among the children.
 * Results and scratch arrays are allocated beforehand with a fixed capacity and reused between
 * evaluations, so the walk itself allocates nothing. The remaining functions free a tree built
 * from separate allocations, inner arrays before the records that hold them.
 */
#include "Runtime/Animation/BlendTree.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/ValueSet.h"

namespace kinetra
{
namespace
{
template<class T>
T* AllocateArray(memory::Allocator& allocator, uint32_t count, size_t alignment)
{
    return memory::AllocateZeroed<T>(allocator, count, alignment);
}

bool IsOrigin(const Vector2f& p) { return p.x == 0 && p.y == 0; }

// Looks the id up in the value table, whose entry gives the position in the float array. On false
// the output is left untouched, so a caller that goes on regardless must set it beforehand.
bool FindParameter(const BlendArgs& args, uint32_t id, float& value)
{
    if (id == kNoneIndex || !args.parameters)
        return false;
    const int32_t index = FindValueIndex(args.values, id);
    if (index < 0)
        return false;
    const ValueConstant& entry = args.values->m_ValueArray.Begin()[index];
    if (entry.m_Index >= args.parameters->m_FloatValues.Size())
        return false;
    value = args.parameters->m_FloatValues.Begin()[entry.m_Index];
    return true;
}
} // namespace

BlendArgs* MakeBlendArgs(memory::Allocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(BlendArgs), 8);
    return memory ? new (memory) BlendArgs() : nullptr;
}

void FreeBlendArgs(BlendArgs* args, memory::Allocator& allocator)
{
    if (args)
        allocator.Deallocate(args);
}

BlendResult* MakeBlendResult(uint32_t capacity, memory::Allocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(BlendResult), 8);
    if (!memory)
        return nullptr;
    // With capacity 0 the result is still valid and has no leaf array; WeighBlendTree then
    // computes only the duration.
    BlendResult* result = new (memory) BlendResult();
    if (capacity)
    {
        result->leaves = static_cast<LeafMotion*>(allocator.Allocate(sizeof(LeafMotion) * capacity, 4));
        if (!result->leaves)
        {
            allocator.Deallocate(result);
            return nullptr;
        }
        for (uint32_t i = 0; i < capacity; ++i)
            new (result->leaves + i) LeafMotion();
        // Set only once the array exists, so capacity does not promise entries that are missing.
        result->capacity = capacity;
    }
    return result;
}

void FreeBlendResult(BlendResult* result, memory::Allocator& allocator)
{
    if (!result)
        return;
    if (result->leaves)
        allocator.Deallocate(result->leaves);
    allocator.Deallocate(result);
}

BlendScratch* MakeBlendScratch(uint32_t capacity, memory::Allocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(BlendScratch), 8);
    if (!memory)
        return nullptr;
    BlendScratch* scratch = new (memory) BlendScratch();
    if (capacity == 0)
        return scratch;
    scratch->nodeWeights = AllocateArray<float>(allocator, capacity, 4);
    scratch->childWeights = AllocateArray<float>(allocator, capacity, 4);
    scratch->neighbors = AllocateArray<int32_t>(allocator, capacity, 4);
    scratch->points = AllocateArray<Vector2f>(allocator, capacity, 4);
    // A partly filled scratch can go to FreeBlendScratch, which skips the arrays that are null.
    if (!scratch->nodeWeights || !scratch->childWeights || !scratch->neighbors || !scratch->points)
    {
        FreeBlendScratch(scratch, allocator);
        return nullptr;
    }
    scratch->capacity = capacity;
    return scratch;
}

void FreeBlendScratch(BlendScratch* scratch, memory::Allocator& allocator)
{
    if (!scratch)
        return;
    for (void* p : {static_cast<void*>(scratch->nodeWeights), static_cast<void*>(scratch->childWeights), static_cast<void*>(scratch->neighbors),
                    static_cast<void*>(scratch->points)})
        if (p)
            allocator.Deallocate(p);
    allocator.Deallocate(scratch);
}

// An id out of range, an empty table entry and a clip without muscle data all give length 0, so
// such a leaf adds nothing to the blended duration.
float GetBlendClipLength(const BlendClipTable& clips, uint32_t clipID)
{
    if (clipID >= clips.count || !clips.clips[clipID])
        return 0;
    const ClipMuscleConstant* muscle = clips.clips[clipID]->GetMuscleClip();
    return muscle ? muscle->m_StopTime - muscle->m_StartTime : 0;
}

void Weights1D(const float* t, float* weights, uint32_t n, float x)
{
    if (n == 0)
        return;
    // Clamping gives the first or last child the full weight when x is outside the range.
    x = std::min(std::max(x, t[0]), t[n - 1]);
    for (uint32_t i = 0; i < n; ++i)
    {
        const float v = t[i];
        float b;
        if (x >= v)
        {
            if (i == n - 1)
            {
                weights[i] = 1;
                continue;
            }
            b = t[i + 1];
            if (x > b)
            {
                weights[i] = 0;
                continue;
            }
        }
        else
        {
            if (i == 0)
            {
                weights[i] = 1;
                continue;
            }
            b = t[i - 1];
            if (x < b)
            {
                weights[i] = 0;
                continue;
            }
        }
        // Equal neighbouring thresholds would divide by zero here.
        weights[i] = v == b ? 1.0f : (x - b) / (v - b);
    }
}

// Blends the child nearest in angle on either side of the input direction with the child at the
// origin. If no child is there, the origin's share is spread evenly over all children.
void WeightsSimpleDirectional(const Vector2f* p, float* weights, int32_t*, uint32_t n, float x, float y)
{
    for (uint32_t i = 0; i < n; ++i)
        weights[i] = 0;
    if (n == 0)
        return;
    if (n == 1)
    {
        weights[0] = 1;
        return;
    }
    // A zero input has no direction to compare. A child at the origin takes everything, and
    // without one all children share evenly.
    if (x == 0 && y == 0)
    {
        for (uint32_t i = 0; i < n; ++i)
            if (IsOrigin(p[i]))
            {
                weights[i] = 1;
                return;
            }
        for (uint32_t i = 0; i < n; ++i)
            weights[i] = 1.0f / static_cast<float>(n);
        return;
    }
    int32_t centre = -1, left = -1, right = -1;
    float leftDot = -100000.0f, rightDot = -100000.0f;
    for (uint32_t i = 0; i < n; ++i)
    {
        if (IsOrigin(p[i]))
        {
            if (centre >= 0)
                return; // two centres: no weights
            centre = static_cast<int32_t>(i);
            continue;
        }
        // Only the child's direction is normalised. The input's length scales every dot product
        // alike, so it does not change which child is nearest.
        const float length = std::sqrt(p[i].x * p[i].x + p[i].y * p[i].y);
        const float dx = p[i].x / length, dy = p[i].y / length;
        const float dot = dx * x + dy * y;
        // The sign of the cross product tells on which side of the input the child lies, and the
        // largest dot product then finds the closest in angle on that side. A child exactly in
        // line with the input has cross product 0 and falls into the second group.
        if (dx * y - dy * x > 0)
        {
            if (dot > leftDot)
            {
                leftDot = dot;
                left = static_cast<int32_t>(i);
            }
        }
        else if (dot > rightDot)
        {
            rightDot = dot;
            right = static_cast<int32_t>(i);
        }
    }
    // Starts at the full weight, so when no usable pair is found all of it goes to the centre or
    // to the even share.
    float c = 1;
    // Opposite neighbours span no area around the input: as without a pair.
    const float det = left >= 0 && right >= 0 ? p[left].x * p[right].y - p[left].y * p[right].x : 0;
    if (det != 0)
    {
        const Vector2f A = p[left], B = p[right];
        // Solves input = a * A + b * B; the rest up to 1 belongs to the origin. For A = (1, 0), B
        // = (0, 1) and input (0.25, 0.5) this gives a = 0.25, b = 0.5 and c = 0.25.
        float a = (B.y * x - B.x * y) / det;
        float b = (A.x * y - A.y * x) / det;
        c = 1 - a - b;
        if (c < 0)
        {
            // The input lies beyond the line through A and B, so the origin gets nothing and the
            // pair is scaled to sum to 1. With the same A and B, input (1, 1) gives a = b = 1,
            // then 0.5 each.
            c = 0;
            const float sum = a + b;
            a /= sum;
            b /= sum;
        }
        else if (c > 1)
        {
            // A negative a + b means the pair faces away from the input, as with children (-1, 1)
            // and (1, 1) and input (0, -1), where both come out as -0.5. The pair then gets
            // nothing.
            c = 1;
            a = b = 0;
        }
        weights[left] = a;
        weights[right] = b;
    }
    if (centre >= 0)
        weights[centre] = c;
    else
        for (uint32_t i = 0; i < n; ++i)
            weights[i] += c / static_cast<float>(n);
}

// How much child j leaves of child i's weight: 1 when the input is at i, falling linearly as it
// moves along the pair's vector towards j. A pair vector (1, 0) and a point (0.25, 0) give 1 -
// 0.25 = 0.75. The pair tables are indexed by i + j * n, so swapping i and j reads another entry.
float DirectionalPairWeight(const Blend2dDataConstant& data, const Vector2f* points, uint32_t n, uint32_t i, uint32_t j, const Vector2f& input)
{
    const uint32_t k = i + j * n;
    const Vector2f pair = data.m_ChildPairVectorArray.Begin()[k];
    float c = pair.x;
    const float d = pair.y;
    const float f = data.m_ChildPairAvgMagInvArray.Begin()[k];
    float g = points[i].x;
    const float e = points[i].y;
    const Vector2f* positions = data.m_ChildPositionArray.Begin();
    // A child at the origin or a zero input has no direction, so the stored or computed angular
    // term is replaced in these cases.
    if (IsOrigin(positions[i]))
        c = points[j].x;
    else if (IsOrigin(positions[j]))
        c = g;
    else if (c == 0 || IsOrigin(input))
        g = c;
    const float denominator = d * d + c * c;
    // A pair with no distance between its children cannot limit the weight, and dividing would
    // fail.
    if (denominator == 0)
        return 1;
    return 1 - (d * e * f + c * g) / denominator;
}

// Works on polar differences: each point holds the signed angle from the child to the input and
// the difference of their magnitudes. A child's weight is the smallest pair value over its
// neighbour list, and the weights are then scaled to sum to 1. The neighbour indices must be below
// n, as they index both the points and the pair tables.
void WeightsFreeformDirectional(const Blend2dDataConstant& data, float* weights, Vector2f* points, uint32_t n, float x, float y)
{
    const Vector2f* p = data.m_ChildPositionArray.Begin();
    const float* magnitudes = data.m_ChildMagnitudeArray.Begin();
    const float m = std::sqrt(x * x + y * y);
    const Vector2f input(x, y);
    for (uint32_t i = 0; i < n; ++i)
    {
        if (IsOrigin(input) || IsOrigin(p[i]))
        {
            points[i] = Vector2f(0, m - magnitudes[i]);
            continue;
        }
        const float pl = std::sqrt(p[i].x * p[i].x + p[i].y * p[i].y);
        float cosine = (p[i].x * x + p[i].y * y) / (m * pl);
        // Rounding can push the quotient slightly past 1 or -1, where acos returns NaN.
        cosine = std::min(std::max(cosine, -1.0f), 1.0f);
        float theta = std::acos(cosine);
        // acos gives only the size of the angle; the cross product supplies its sign.
        if (p[i].x * y - p[i].y * x < 0)
            theta = -theta;
        points[i] = Vector2f(theta, m - magnitudes[i]);
    }
    float sum = 0;
    for (uint32_t i = 0; i < n; ++i)
    {
        // The starting value falls with the angle: 1 for a child in line with the input, about 0
        // for one directly opposite, whose angle is about 3.14159. Neighbours can only lower it.
        float w = 1 - std::fabs(points[i].x) * 0.31830987f;
        const BlobArray<uint32_t>& neighbors = data.m_ChildNeighborListArray.Begin()[i].m_NeighborArray;
        for (uint32_t k = 0; k < neighbors.Size(); ++k)
        {
            const float h = DirectionalPairWeight(data, points, n, i, neighbors.Begin()[k], input);
            // One neighbour that claims the input completely rules the child out, so the others
            // need no test.
            if (h <= 0)
            {
                w = 0;
                break;
            }
            w = std::min(w, h);
        }
        weights[i] = w;
        sum += w;
    }
    for (uint32_t i = 0; i < n; ++i)
        weights[i] = sum > 0 ? weights[i] * (1.0f / sum) : 1.0f / static_cast<float>(n);
}

// The same neighbour scheme as the directional form, but on plain offsets from each child to the
// input. With an offset (1, 0), a pair vector (2, 0) and a table factor of 0.25, the pair value is
// 1 - 2 * 0.25 = 0.5.
void WeightsFreeformCartesian(const Blend2dDataConstant& data, float* weights, Vector2f* points, uint32_t n, float x, float y)
{
    const Vector2f* p = data.m_ChildPositionArray.Begin();
    for (uint32_t i = 0; i < n; ++i)
        points[i] = Vector2f(x - p[i].x, y - p[i].y);
    float sum = 0;
    for (uint32_t i = 0; i < n; ++i)
    {
        float w = 1;
        const BlobArray<uint32_t>& neighbors = data.m_ChildNeighborListArray.Begin()[i].m_NeighborArray;
        for (uint32_t k = 0; k < neighbors.Size(); ++k)
        {
            const uint32_t j = neighbors.Begin()[k];
            if (j == i)
                continue;
            const uint32_t pair = i + j * n;
            const Vector2f v = data.m_ChildPairVectorArray.Begin()[pair];
            const float value = 1 - (points[i].x * v.x + points[i].y * v.y) * data.m_ChildPairAvgMagInvArray.Begin()[pair];
            if (value < 0)
            {
                w = 0;
                break;
            }
            w = std::min(w, value);
        }
        weights[i] = w;
        sum += w;
    }
    // No child positive (tables that leave a gap): an even share, as the
    // directional form gives.
    for (uint32_t i = 0; i < n; ++i)
        weights[i] = sum > 0 ? weights[i] * (1.0f / sum) : 1.0f / static_cast<float>(n);
}

// Writes one weight for each of the node's children, so childWeights needs room for them all, as
// does scratch.points for the freeform types. An unknown type gives every child 0.
void BlendNodeWeights(const BlendTreeNodeConstant& node, BlendScratch& scratch, float* childWeights, float x, float y)
{
    const uint32_t n = node.m_ChildIndices.Size();
    switch (node.m_BlendType)
    {
        case kBlendSimple1D:
            if (const Blend1dDataConstant* data = node.m_Blend1dData.Get())
                Weights1D(data->m_ChildThresholdArray.Begin(), childWeights, n, x);
            break;
        case kBlendSimpleDirectional2D:
            if (const Blend2dDataConstant* data = node.m_Blend2dData.Get())
                WeightsSimpleDirectional(data->m_ChildPositionArray.Begin(), childWeights, scratch.neighbors, n, x, y);
            break;
        case kBlendFreeformDirectional2D:
            if (const Blend2dDataConstant* data = node.m_Blend2dData.Get())
                WeightsFreeformDirectional(*data, childWeights, scratch.points, n, x, y);
            break;
        case kBlendFreeformCartesian2D:
            if (const Blend2dDataConstant* data = node.m_Blend2dData.Get())
                WeightsFreeformCartesian(*data, childWeights, scratch.points, n, x, y);
            break;
        default:
            for (uint32_t j = 0; j < n; ++j)
                childWeights[j] = 0;
            break;
    }
}

void WeighBlendTree(const BlendTreeConstant& tree, const BlendArgs& args, BlendResult& result, BlendScratch& scratch, const BlendClipTable& clips)
{
    // Only the clip id is reset, so an entry's other fields mean something only when its id is not
    // kNoneIndex.
    for (uint32_t i = 0; i < result.capacity; ++i)
        result.leaves[i].clipID = kNoneIndex;
    result.duration = 0;
    const uint32_t nodeCount = std::min(tree.m_NodeArray.Size(), scratch.capacity);
    if (nodeCount == 0)
    {
        // An empty tree still gets a duration of 1, so the result does not report a zero length.
        result.duration = 1;
        return;
    }
    for (uint32_t i = 0; i < nodeCount; ++i)
        scratch.nodeWeights[i] = 0;
    scratch.nodeWeights[0] = 1;
    uint32_t leaf = 0, entries = 0;
    float sum = 0;
    // One forward pass is enough only if every parent comes before its children in the array,
    // because a node's weight must be final when it is reached.
    for (uint32_t i = 0; i < nodeCount; ++i)
    {
        const BlendTreeNodeConstant& node = *tree.m_NodeArray.Begin()[i].Get();
        const float w = scratch.nodeWeights[i];
        if (node.m_ClipID != kNoneIndex)
        {
            // Leaves without weight are not stored, but they still advance the leaf counter. With
            // leaf weights 0, 0.4 and 0.6, the two stored entries have leafIndex 1 and 2, so the
            // index names the same leaf whatever the weights are.
            if (w > 0 && entries < result.capacity)
            {
                LeafMotion& entry = result.leaves[entries++];
                entry.weight = w;
                entry.clipID = node.m_ClipID;
                entry.reciprocalDuration = node.m_Duration == 0 ? 1.0f : 1.0f / node.m_Duration;
                entry.mirror = node.m_Mirror;
                entry.cycleOffset = node.m_CycleOffset;
                entry.leafIndex = leaf;
                // The absolute value lets a negative duration factor add a positive length.
                // Lengths 2 and 1 at weights 0.25 and 0.75 add up to 0.5 + 0.75 = 1.25.
                result.duration += std::fabs(GetBlendClipLength(clips, node.m_ClipID) * node.m_Duration) * w;
                sum += w;
            }
            ++leaf;
            continue;
        }
        const uint32_t n = std::min(node.m_ChildIndices.Size(), scratch.capacity);
        if (n == 0)
            continue;
        float* child = scratch.childWeights;
        bool computed = false;
        if (node.m_BlendType == kBlendSimple1D)
        {
            float x;
            if (FindParameter(args, node.m_BlendEventID, x))
            {
                BlendNodeWeights(node, scratch, child, x, 0);
                computed = true;
            }
        }
        else if (node.m_BlendType <= kBlendFreeformCartesian2D)
        {
            float x, y;
            // Both parameters must be found; with only one, the children stay at weight 0.
            if (FindParameter(args, node.m_BlendEventID, x) && FindParameter(args, node.m_BlendEventYID, y))
            {
                BlendNodeWeights(node, scratch, child, x, y);
                computed = true;
            }
        }
        else if (const BlendDirectDataConstant* direct = node.m_BlendDirectData.Get())
        {
            float total = 0;
            for (uint32_t j = 0; j < n; ++j)
            {
                // Set to 0 because FindParameter leaves it alone on failure, so in a direct blend
                // a missing parameter silences only its own child.
                float value = 0;
                FindParameter(args, direct->m_ChildBlendEventIDArray.Begin()[j], value);
                child[j] = std::max(value, 0.0f);
                total += value;
            }
            // Scales down only. Values 0.5 and 1.5 total 2 and become 0.25 and 0.75, while totals
            // up to 1 are kept and may leave the leaf weights summing to less than 1.
            if (total > 1 && direct->m_NormalizedBlendValues)
                for (uint32_t j = 0; j < n; ++j)
                    child[j] /= total;
            computed = true;
        }
        // Without the parameter the children keep the weight the walk
        // started them at, 0: a missing parameter never lets the weights of
        // an earlier node or an earlier evaluation leak into this one.
        if (!computed)
            continue;
        for (uint32_t j = 0; j < n; ++j)
        {
            const uint32_t c = node.m_ChildIndices.Begin()[j];
            // Assigned, not added, so a node is expected to have one parent; a second one would
            // replace the first one's weight. Indices beyond the scratch capacity are dropped.
            if (c < nodeCount)
                scratch.nodeWeights[c] = child[j] * w;
        }
    }
    // Undoes a weight sum below 1: one leaf of length 2 at weight 0.5 has added 1, and 1 / 0.5
    // restores 2. With no weight at all there is nothing to average, so the duration is 1.
    if (sum == 0)
        result.duration = 1;
    else if (sum < 1)
        result.duration /= sum;
}

namespace
{
// Clears the pointer after freeing, so the node holds no reference to released memory.
template<class T>
void FreeRecord(OffsetPtr<T>& pointer, memory::Allocator& allocator)
{
    if (T* record = pointer.Get())
        allocator.Deallocate(record);
    pointer.Set(nullptr);
}
} // namespace

void FreeBlendTreeNodeConstant(BlendTreeNodeConstant* node, memory::Allocator& allocator)
{
    if (!node)
        return;
    // The arrays are reached through the data records, so they are released first and the records
    // after them.
    memory::ReleaseArray(node->m_ChildIndices, allocator);
    if (Blend1dDataConstant* data = node->m_Blend1dData.Get())
        memory::ReleaseArray(data->m_ChildThresholdArray, allocator);
    if (BlendDirectDataConstant* data = node->m_BlendDirectData.Get())
        memory::ReleaseArray(data->m_ChildBlendEventIDArray, allocator);
    if (Blend2dDataConstant* data = node->m_Blend2dData.Get())
    {
        memory::ReleaseArray(data->m_ChildPositionArray, allocator);
        memory::ReleaseArray(data->m_ChildMagnitudeArray, allocator);
        memory::ReleaseArray(data->m_ChildPairVectorArray, allocator);
        memory::ReleaseArray(data->m_ChildPairAvgMagInvArray, allocator);
        // The neighbour arrays hang off the entries of the list, so they must go before the list
        // itself.
        for (uint32_t i = 0; i < data->m_ChildNeighborListArray.Size(); ++i)
            memory::ReleaseArray(data->m_ChildNeighborListArray.Begin()[i].m_NeighborArray, allocator);
        memory::ReleaseArray(data->m_ChildNeighborListArray, allocator);
    }
    FreeRecord(node->m_Blend1dData, allocator);
    FreeRecord(node->m_Blend2dData, allocator);
    FreeRecord(node->m_BlendDirectData, allocator);
    allocator.Deallocate(node);
}

void FreeBlendTreeConstantArray(BlendTreeConstant* tree, memory::Allocator& allocator)
{
    if (!tree)
        return;
    // Each node is a separate allocation known only to this array, so the nodes are freed before
    // it.
    for (uint32_t i = 0; i < tree->m_NodeArray.Size(); ++i)
        FreeBlendTreeNodeConstant(tree->m_NodeArray.Begin()[i].Get(), allocator);
    memory::ReleaseArray(tree->m_NodeArray, allocator);
    allocator.Deallocate(tree);
}

// Releases the two arrays and the record itself. Unlike FreeBlendTreeConstantArray it does not go
// through the entries, so whatever they refer to must be dealt with before this call, while they
// can still be reached.
void FreeControllerConstantShell(ControllerConstant* controller, memory::Allocator& allocator)
{
    if (!controller)
        return;
    memory::ReleaseArray(controller->m_LayerArray, allocator);
    memory::ReleaseArray(controller->m_StateMachineArray, allocator);
    allocator.Deallocate(controller);
}
} // namespace kinetra
