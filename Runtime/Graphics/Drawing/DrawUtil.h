#pragma once
// Drawing meshes at once (one submesh or all of them, with a temporary
// world matrix), UI meshes through the dynamic vertex buffer, and
// procedural draws without vertex buffers.

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Matrix4x4.h"

class GfxDevice;
class Mesh;
class MeshVertexFormat;
struct MeshRenderingData;

// One submesh from prepared buffers; the index is clamped to the mesh's
// submeshes.
void DrawMeshSubMesh(GfxDevice& device, const MeshRenderingData& buffers, uint32_t channelMask, int subMesh);
// Prepares the mesh's buffers (and those of the extra-streams mesh), then
// draws the submesh.
void DrawMeshRaw(uint32_t channelMask, Mesh& mesh, int subMesh, Mesh* extraStreams = nullptr);
// Draws with a temporary world matrix and transform type; subMesh -1 draws
// every submesh in order. The device's world matrix is restored.
void DrawMeshNow(uint32_t channelMask, Mesh& mesh, int subMesh, const Matrix4x4f& matrix, int transformType);
void DrawMeshNow(uint32_t channelMask, Mesh& mesh, const Matrix4x4f& matrix, int subMesh);
// A UI mesh: copied into a dynamic-buffer chunk on the renderers that need
// it (Metal), else drawn from its own buffers.
void DrawCanvasMesh(uint32_t channelMask, Mesh& mesh, MeshVertexFormat& format);

// Procedural draws; refused (logged) without instancing for more than one
// instance, or without compute and indirect draws for the indirect form.
void DrawProcedural(int topology, int vertexCount, int instanceCount);
void DrawProceduralIndirect(int topology, ComputeBufferID argsBuffer, uint32_t argsOffset);
