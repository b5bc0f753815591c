#pragma once
// Building one mesh out of submeshes of several meshes, each optionally
// placed by a matrix.

#include <cstdint>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Containers/DynamicArray.h"

class Mesh;

struct CombineInstance
{
    Mesh* mesh = nullptr;
    // Same vertex count as mesh; its channels, where present, win.
    Mesh* vertexStreamMesh = nullptr;
    int32_t subMeshIndex = 0;
    Matrix4x4f transform = Matrix4x4f(Matrix4x4f::kIdentity);
    Vector4f lightmapScaleOffset = Vector4f(1, 1, 0, 0);
    Vector4f realtimeLightmapScaleOffset = Vector4f(1, 1, 0, 0);
    int32_t vertexOffset = 0;
};

typedef dynamic_array<CombineInstance> CombineInstances;

bool IsValidCombineInstance(const CombineInstance& instance);
// The mesh a channel of the instance is read from (the vertex-stream mesh
// when it has the channel); usable tells whether the instance is.
const Mesh* GetCombineChannelSource(const CombineInstance& instance, int channel, bool& usable);

void CombineMeshes(const CombineInstances& instances, Mesh& output, bool mergeSubMeshes, bool useMatrices);
void CombineMeshVertices(const CombineInstances& usable, const char* outputName, Mesh& output, bool useMatrices);
void CombineMeshIndices(const CombineInstances& usable, Mesh& output, bool mergeSubMeshes);
