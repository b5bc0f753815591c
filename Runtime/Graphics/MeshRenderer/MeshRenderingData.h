#pragma once
// What a mesh render node draws from: counted references to a mesh's CPU
// record and device buffers (and those of an additional-streams mesh), so
// that the node stays drawable while the renderer or the mesh changes.

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/Mesh/Mesh.h"

class GfxBuffer;
class GfxDevice;
class RenderNodeReferenceReserve;

struct MeshRenderingData
{
    MeshSharedData* sharedData;
    MeshSharedData* additionalSharedData;
    MeshDeviceBuffers* deviceBuffers;
    MeshDeviceBuffers* additionalDeviceBuffers;
    int32_t rendererInstanceID;
    // Takes the place of stream 0 (skinned vertices); null for mesh renderers.
    GfxBuffer* replacementVertexBuffer;
    // An extra normals stream; null for mesh renderers.
    GfxBuffer* extraStreamVertexBuffer;

    // Fills the record, acquiring references on both meshes' records (from
    // the extraction job's reserve when one is given).
    void Init(Mesh& mesh, Mesh* additional, int32_t rendererID, GfxBuffer* replacement, GfxBuffer* extraStream,
              RenderNodeReferenceReserve* reserve = nullptr);
    // Drops every reference the record holds.
    void Release();

    // The buffers and declaration a draw binds for the requested channels;
    // false (and an empty output) for a mesh without vertices or format.
    bool GetMeshBuffers(uint32_t channelMask, MeshBuffers& out, bool skipIndexBuffer, bool addExtraStream) const;
    // The buffers and the draw range of one submesh (clamped to the last);
    // Quads and strips draw their converted triangles.
    bool GetDrawInfo(uint32_t channelMask, int subMesh, MeshBuffers& out, DrawBuffersRange& range,
                     bool skipIndexBuffer) const;
};

// Draws one submesh of the record with whatever pass and world matrix the
// device holds; nothing for a record without buffers or submeshes.
void DrawMeshRenderingData(GfxDevice& device, const MeshRenderingData& data, uint32_t channelMask, int subMesh);

// The fixed vertex format of the normal channel alone, for the extra stream.
const MeshVertexFormat* GetNormalOnlyVertexFormat();
void RegisterMeshRenderingVertexFormats();
