/*
 * Turns channel weights into vertex offsets. A channel names a run of frames, each with a full
 * weight and a sparse list of per-vertex offsets; the weight picks one frame or blends two
 * neighbours, and their scaled offsets are added to the output. The same selection serves whole
 * interleaved buffers and groups of four vertices, while extraction skips it and writes one
 * frame's unscaled offsets into dense arrays. Frame and channel ranges are checked against the
 * shared arrays before they are used as indices.
 */
#include "Runtime/Graphics/Mesh/BlendShapes.h"

#include <cstring>
#include <zlib.h>

#include "Runtime/Graphics/Mesh/Mesh.h"

namespace
{
// Serves both as the cutoff for a channel weight, on the scale of the full weights, and for a
// frame's 0 to 1 share.
const float kMinimumWeight = 0.0001f;

void AddScaled(uint8_t* at, const Vector3f& offset, float weight)
{
    // Going through a local copy avoids assuming that the vertex bytes are aligned for float.
    // Exactly 12 bytes are written back, so whatever follows the three floats stays as it was.
    float v[3];
    memcpy(v, at, 12);
    v[0] += weight * offset.x;
    v[1] += weight * offset.y;
    v[2] += weight * offset.z;
    memcpy(at, v, 12);
}

// Calls apply(frame, weight) for the frames a channel weight selects.
template<class Apply>
void ForEachWeightedFrame(const BlendShapeData& data, const MeshBlendShapeChannel& channel, float weight, Apply apply)
{
    const int n = channel.frameCount;
    if (n <= 0 || weight <= kMinimumWeight)
        return;
    const float* full = data.fullWeights.data() + channel.frameIndex;
    const MeshBlendShape* frames = data.shapes.data() + channel.frameIndex;
    // Below the first full weight the shape fades in from the base mesh: with full weights 50 and
    // 100, weight 25 applies frame 0 at 0.5. A single frame always lands here, so weight 150 over
    // full weight 100 passes 1.5, which the callers clamp to 1.
    if (weight < full[0] || n == 1)
    {
        // A full weight of 0 (or below) applies the first frame fully.
        apply(frames[0], full[0] > 0.0f ? weight / full[0] : 1.0f);
        return;
    }
    if (weight >= full[n - 1])
    {
        apply(frames[n - 1], 1.0f);
        return;
    }
    // The last full weight is above the weight here, so the scan stops by n - 2 and c + 1 is a
    // valid frame. With full weights 50 and 100, weight 75 gives c = 0 and t = 0.5, half of each
    // frame.
    int c = 0;
    while (c < n - 1 && full[c + 1] < weight)
        ++c;
    const float span = full[c + 1] - full[c];
    // Equal neighbouring full weights leave no span to divide by; the later frame is then taken
    // whole.
    const float t = span > 0.0f ? (weight - full[c]) / span : 1.0f;
    if (1.0f - t > kMinimumWeight)
        apply(frames[c], 1.0f - t);
    if (t > kMinimumWeight)
        apply(frames[c + 1], t);
}

bool FrameFits(const BlendShapeData& data, const MeshBlendShape& frame)
{
    // The sum is formed in 64 bits so that a large firstVertex cannot wrap around and pass.
    return (uint64_t)frame.firstVertex + frame.vertexCount <= data.vertices.size();
}

bool ChannelFits(const BlendShapeData& data, const MeshBlendShapeChannel& channel)
{
    // Signs are tested before the casts, which would turn a negative value into a huge one. Both
    // arrays are checked because frameIndex addresses shapes and fullWeights in parallel.
    return channel.frameIndex >= 0 && channel.frameCount >= 0 &&
           (uint64_t)channel.frameIndex + (uint64_t)channel.frameCount <= data.shapes.size() &&
           (uint64_t)channel.frameIndex + (uint64_t)channel.frameCount <= data.fullWeights.size();
}
} // namespace

void ApplyBlendShapeFrame(const MeshBlendShape& frame, const BlendShapeData& data, const BlendShapeSkinInput& input,
                          void* destination, float weight)
{
    if (weight <= kMinimumWeight || !FrameFits(data, frame))
        return;
    weight = weight > 1.0f ? 1.0f : weight;
    uint8_t* out = static_cast<uint8_t*>(destination);
    for (uint32_t i = 0; i < frame.vertexCount; ++i)
    {
        const BlendShapeVertex& entry = data.vertices[frame.firstVertex + i];
        // Entries pointing past the input's vertices are skipped one by one, so the rest of the
        // frame still applies.
        if (entry.index >= input.vertexCount)
            continue;
        uint8_t* vertex = out + (size_t)entry.index * input.stride;
        AddScaled(vertex, entry.vertex, weight);
        if (input.hasNormals && frame.hasNormals)
            AddScaled(vertex + input.normalOffset, entry.normal, weight);
        // Tangents move only when normals are present too, in both the input and the frame.
        if (input.hasNormals && input.hasTangents && frame.hasNormals && frame.hasTangents)
            AddScaled(vertex + input.tangentOffset, entry.tangent, weight);
    }
}

void ApplyBlendShapes(const BlendShapeSkinInput& input, void* destination)
{
    // The copy must come first, since frames add onto the destination and channels accumulate
    // there. Without shape data the result is the plain source. The two buffers must not overlap.
    memcpy(destination, input.sourceVertices, (size_t)input.vertexCount * input.stride);
    if (input.shapes == nullptr)
        return;
    const BlendShapeData& data = *input.shapes;
    for (int c = 0; c < input.weightCount && c < (int)data.channels.size(); ++c)
    {
        if (!ChannelFits(data, data.channels[c]))
            continue;
        ForEachWeightedFrame(data, data.channels[c], input.weights[c], [&](const MeshBlendShape& frame, float w) {
            ApplyBlendShapeFrame(frame, data, input, destination, w);
        });
    }
}

// Adds in place and copies nothing, so the caller must have loaded the base positions, and normals
// if given, beforehand.
void ApplyBlendShapesToFourVertices(const BlendShapeSkinInput& input, const uint32_t indices[4], float positions[12],
                                    float* normals)
{
    if (input.shapes == nullptr)
        return;
    const BlendShapeData& data = *input.shapes;
    for (int c = 0; c < input.weightCount && c < (int)data.channels.size(); ++c)
    {
        if (!ChannelFits(data, data.channels[c]))
            continue;
        ForEachWeightedFrame(data, data.channels[c], input.weights[c], [&](const MeshBlendShape& frame, float w) {
            if (!FrameFits(data, frame))
                return;
            w = w > 1.0f ? 1.0f : w;
            const BlendShapeVertex* entries = data.vertices.data() + frame.firstVertex;
            for (int k = 0; k < 4; ++k)
            {
                // Entries are sorted by vertex index.
                uint32_t lo = 0, hi = frame.vertexCount;
                // Lower-bound search: lo ends at the first entry whose index is not below the
                // wanted one, or at vertexCount when there is none. A vertex the frame doesn't
                // move therefore fails the test below and keeps its values.
                while (lo < hi)
                {
                    const uint32_t mid = (lo + hi) / 2;
                    if (entries[mid].index < indices[k])
                        lo = mid + 1;
                    else
                        hi = mid;
                }
                if (lo >= frame.vertexCount || entries[lo].index != indices[k])
                    continue;
                const BlendShapeVertex& e = entries[lo];
                positions[k] += w * e.vertex.x;
                positions[4 + k] += w * e.vertex.y;
                positions[8 + k] += w * e.vertex.z;
                if (normals != nullptr && frame.hasNormals)
                {
                    normals[k] += w * e.normal.x;
                    normals[4 + k] += w * e.normal.y;
                    normals[8 + k] += w * e.normal.z;
                }
            }
        });
    }
}

void ExtractBlendShapeFrameVertices(Vector3f* deltaVertices, Vector3f* deltaNormals, Vector3f* deltaTangents,
                                    const BlendShapeData& data, const MeshBlendShape& frame, uint32_t vertexCount)
{
    // Frames list only some vertices, so zeroing gives the others a zero offset. It precedes the
    // range check, leaving defined output even when the frame is rejected.
    for (Vector3f* array : {deltaVertices, deltaNormals, deltaTangents})
        if (array != nullptr)
            memset(static_cast<void*>(array), 0, (size_t)vertexCount * 12);
    if (!FrameFits(data, frame))
        return;
    for (uint32_t i = 0; i < frame.vertexCount; ++i)
    {
        const BlendShapeVertex& entry = data.vertices[frame.firstVertex + i];
        if (entry.index >= vertexCount)
            continue;
        if (deltaVertices != nullptr)
            deltaVertices[entry.index] = entry.vertex;
        if (deltaNormals != nullptr && frame.hasNormals)
            deltaNormals[entry.index] = entry.normal;
        if (deltaTangents != nullptr && frame.hasTangents)
            deltaTangents[entry.index] = entry.tangent;
    }
}

const char* GetBlendShapeFrameVertices(const Mesh& mesh, int shapeIndex, int frameIndex, Vector3f* deltaVertices,
                                       size_t verticesLength, Vector3f* deltaNormals, size_t normalsLength,
                                       Vector3f* deltaTangents, size_t tangentsLength)
{
    const BlendShapeData& data = mesh.GetBlendShapeData();
    if (shapeIndex < 0 || shapeIndex >= (int)data.channels.size())
        return "Blend shape index out of range.";
    const MeshBlendShapeChannel& channel = data.channels[shapeIndex];
    // The frame index is relative to the channel: frame 2 of a channel starting at 5 reads
    // shapes[7]. ChannelFits has to pass before that lookup.
    if (frameIndex < 0 || frameIndex >= channel.frameCount || !ChannelFits(data, channel))
        return "Blend shape frame index out of range.";
    const size_t count = mesh.GetVertexCount();
    // The optional arrays are checked only when supplied, but verticesLength must always match.
    if (verticesLength != count || (deltaNormals != nullptr && normalsLength != count) ||
        (deltaTangents != nullptr && tangentsLength != count))
        return "GetBlendShapeFrameVertices() output arrays size must match mesh vertex count";
    ExtractBlendShapeFrameVertices(deltaVertices, deltaNormals, deltaTangents, data,
                                   data.shapes[channel.frameIndex + frameIndex], (uint32_t)count);
    return nullptr;
}

uint32_t BlendShapeNameHash(const char* name)
{
    // The terminating zero is not hashed. Different names can share a hash.
    return (uint32_t)crc32(0L, reinterpret_cast<const Bytef*>(name), (uInt)strlen(name));
}
