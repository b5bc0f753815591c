#pragma once
// Applying blend-shape channel weights to vertices, and expanding one frame
// into dense offset arrays.

#include <cstddef>
#include <cstdint>

struct BlendShapeData;
struct MeshBlendShape;
struct BlendShapeVertex;
struct Vector3f;
class Mesh;

// What the weighted offsets are applied to: interleaved vertices with the
// position at offset 0.
struct BlendShapeSkinInput
{
    const void* sourceVertices = nullptr;
    uint32_t vertexCount = 0;
    uint32_t stride = 0;
    uint32_t normalOffset = 0;
    uint32_t tangentOffset = 0;
    bool hasNormals = false;
    bool hasTangents = false;
    const float* weights = nullptr;
    int weightCount = 0;
    const BlendShapeData* shapes = nullptr;
};

// Copies the source vertices to the destination, then adds every channel
// whose weight is above 0.0001, in channel order.
void ApplyBlendShapes(const BlendShapeSkinInput& input, void* destination);
void ApplyBlendShapeFrame(const MeshBlendShape& frame, const BlendShapeData& data, const BlendShapeSkinInput& input,
                          void* destination, float weight);
// Four vertices held as x of the four, then y, then z; normals may be null.
void ApplyBlendShapesToFourVertices(const BlendShapeSkinInput& input, const uint32_t indices[4], float positions[12],
                                    float* normals);
void ExtractBlendShapeFrameVertices(Vector3f* deltaVertices, Vector3f* deltaNormals, Vector3f* deltaTangents,
                                    const BlendShapeData& data, const MeshBlendShape& frame, uint32_t vertexCount);
// Null on success, else the message the scripting layer raises.
const char* GetBlendShapeFrameVertices(const Mesh& mesh, int shapeIndex, int frameIndex, Vector3f* deltaVertices,
                                       size_t verticesLength, Vector3f* deltaNormals, size_t normalsLength,
                                       Vector3f* deltaTangents, size_t tangentsLength);
// The CRC-32 of a channel name (zlib's).
uint32_t BlendShapeNameHash(const char* name);
