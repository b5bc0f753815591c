/*
 * Holds a sprite's geometry as a CPU mesh and as device buffers, each counted by reference so that
 * render nodes can go on using them while the sprite changes. Writers first detach from shared
 * data: the mesh is copied, the buffer record is replaced by an empty one. Two flags drive the
 * work: uvsDirty makes GenerateUVs rewrite the texture coordinates, and buffersDirty makes
 * UploadDeviceBuffers rebuild the buffers. Coordinates have to be generated before the upload,
 * because writing them marks the buffers dirty again. Loading goes through Transfer, and
 * ValidateAfterLoad then drops submeshes that don't fit their buffers.
 */
#include "Runtime/Graphics/Sprites/SpriteRenderData.h"

#include <cstring>
#include <type_traits>

#include "Runtime/Camera/CameraTypes.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/Serialize/SwapEndianBytes.h"
#include "Runtime/Serialize/TransferInstantiation.h"
#include "Runtime/Serialize/TypeTreeReader.h"

namespace
{
// Takes the pointer by reference so that the owner's field is cleared too, even when the device
// has already gone and nothing can be deleted.
void DeleteBuffer(GfxBuffer*& buffer)
{
    if (buffer != nullptr && HasGfxDevice())
        GetGfxDevice().DeleteBuffer(buffer);
    buffer = nullptr;
}

// Needs an existing device, which the caller checks. Returns null if creation fails, so the result
// must be tested before its stride is relied on.
GfxBuffer* CreateFilledBuffer(uint32_t target, uint32_t stride, const void* data, size_t size, const char* name)
{
    GfxBufferDesc desc;
    desc.size = size;
    desc.stride = stride;
    desc.target = target;
    GfxDevice& device = GetGfxDevice();
    GfxBuffer* buffer = device.CreateBuffer(desc, data);
    if (buffer != nullptr)
        device.SetBufferName(buffer, name);
    return buffer;
}

// The old stored vertex: position and texture coordinate.
struct SpriteVertex
{
    Vector3f pos = Vector3f(0, 0, 0);
    Vector2f uv = Vector2f(0, 0);

    static const char* GetTypeString() { return "SpriteVertex"; }
    static constexpr bool MightContainPPtr() { return false; }
    // Counts the three position floats only, because the coordinate is absent from newer entries.
    static constexpr size_t GetMinimumSerializedSize() { return 12; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(pos, "pos");
        // Only version 1 entries carry a coordinate; for later ones uv keeps its zero default.
        if (transfer.IsOldVersion(1))
            transfer.Transfer(uv, "uv");
    }
};
}

// Empties the record but keeps it and its count. Call it after UnshareDeviceBuffers when replacing
// geometry, or other holders lose the buffers they draw from. The format is merely forgotten,
// since it comes from the shared format manager.
void ClearSpriteDeviceBuffers(MeshDeviceBuffers& buffers)
{
    DeleteBuffer(buffers.indexBuffer);
    for (int s = 0; s < kMaxVertexStreamsMesh; ++s)
    {
        DeleteBuffer(buffers.vertexBuffers[s]);
        buffers.strides[s] = 0;
    }
    buffers.format = nullptr;
}

void ReleaseSpriteDeviceBuffers(MeshDeviceBuffers* buffers)
{
    // fetch_sub returns the count before the decrement, so 1 marks the last holder: with two
    // holders the first sees 2 and leaves, the second sees 1 and deletes.
    if (buffers == nullptr || buffers->refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    ClearSpriteDeviceBuffers(*buffers);
    // The label is copied out first because it lives in the record that is being deleted.
    const MemLabelId label = buffers->label;
    VELMO_DELETE(buffers, label);
}

// Gives the mesh the sprite's vertex layout and the wanted count: absent channels are added,
// channels outside kSpriteVertexChannels are removed, and everything ends up in stream 0.
void ResizeSpriteVertices(MeshSharedData& mesh, uint32_t count)
{
    VertexData& data = mesh.m_VertexData;
    const uint32_t present = data.GetChannelMask();
    uint32_t add = kSpriteVertexChannels & ~present;
    // Channels of other formats are converted to the sprite's floats.
    const VertexChannelFormats& defaults = GetDefaultChannelFormats();
    for (int channel : {(int)kShaderChannelVertex, (int)kShaderChannelTexCoord0})
    {
        const ChannelInfo& info = data.GetChannel(channel);
        // Naming a channel that already exists as one to add makes Resize lay it out again in the
        // default format.
        if (data.HasChannel(channel) &&
            (info.format != defaults[channel].format || info.dimension != defaults[channel].dimension || info.stream != 0))
            add |= 1u << channel;
    }
    // Skips the reallocation only if count, channel set and formats all match already.
    if (count == data.GetVertexCount() && add == 0 && present == kSpriteVertexChannels)
        return;
    const VertexStreamMasks streams = {kVertexChannelsAll, 0, 0, 0};
    data.Resize(count, add, present & ~kSpriteVertexChannels, streams, defaults);
}

void ResizeSpriteIndices(MeshSharedData& mesh, uint32_t count)
{
    mesh.m_IndexFormat = kIndexFormat16;
    // Indices take two bytes each, so 6 indices need 12 bytes. Added bytes are initialized.
    mesh.m_IndexBuffer.resize_initialized(static_cast<size_t>(count) * 2);
}

void GenerateSpriteUVs(const uint8_t* positions, uint32_t positionStride, uint8_t* uvs, uint32_t uvStride, uint32_t count,
                       int textureWidth, int textureHeight, const Vector2f& pivot, const Rectf& rect,
                       const Vector4f& uvTransform, const Rectf& textureRect, float factor, const Vector2f& extraOffset,
                       uint32_t rotation)
{
    // A rotation above the last handled value leaves the existing coordinates untouched, as do
    // null arrays. The size test also prevents a division by zero.
    if (rotation > kSpritePackingRotation180 || positions == nullptr || uvs == nullptr || textureWidth <= 0 ||
        textureHeight <= 0)
        return;
    const float w = static_cast<float>(textureWidth), h = static_cast<float>(textureHeight);
    // The edges of the sprite's area in texture pixels; they are used only for mirroring below.
    const float left = extraOffset.x + uvTransform.y - rect.width * pivot.x;
    const float right = left + textureRect.width;
    const float bottom = extraOffset.y + uvTransform.w - rect.height * pivot.y;
    const float top = bottom + textureRect.height;
    for (uint32_t i = 0; i < count; ++i)
    {
        float p[2];
        // Copies x and y only; a z component is not needed for the coordinate.
        memcpy(p, positions + static_cast<size_t>(i) * positionStride, 8);
        float u = (p[0] * uvTransform.x + uvTransform.y) / w;
        float v = (p[1] * uvTransform.z + uvTransform.w) / h;
        // Mirrors about the middle of the area: with edges 10 and 30, pixel 12 becomes 40 - 12 =
        // 28. A half turn is both mirrorings together, which is why it appears in both tests.
        if (rotation == kSpritePackingRotationFlipHorizontal || rotation == kSpritePackingRotation180)
            u = (left + right) / w - u;
        if (rotation == kSpritePackingRotationFlipVertical || rotation == kSpritePackingRotation180)
            v = (bottom + top) / h - v;
        // The factor is applied after mirroring, because the edges are in unscaled pixels.
        const float out[2] = {u * factor, v * factor};
        memcpy(uvs + static_cast<size_t>(i) * uvStride, out, 8);
    }
}

// ---- SpriteRenderData

SpriteRenderData::SpriteRenderData()
    : textureRect(0, 0, 0, 0), textureRectOffset(0, 0), atlasRectOffset(-1, -1), uvTransform(1, 0, 1, 0),
      downscaleMultiplier(1.0f), settingsRaw(0), uvsDirty(true), buffersDirty(true),
      m_SharedMesh(VELMO_NEW(MeshSharedData, kMemSprites, kMemSprites)),
      m_DeviceBuffers(VELMO_NEW(MeshDeviceBuffers, kMemSprites, kMemSprites))
{
}

SpriteRenderData::~SpriteRenderData()
{
    Cleanup();
}

// The pointers are cleared so that the destructor can run this again after an explicit call. Most
// other methods dereference them without a test, so the object can't be used for geometry
// afterwards.
void SpriteRenderData::Cleanup()
{
    if (m_DeviceBuffers != nullptr)
        ClearSpriteDeviceBuffers(*m_DeviceBuffers);
    if (m_SharedMesh != nullptr)
        m_SharedMesh->Release();
    m_SharedMesh = nullptr;
    ReleaseSpriteDeviceBuffers(m_DeviceBuffers);
    m_DeviceBuffers = nullptr;
}

// The caller owns the added reference and must call Release on it.
MeshSharedData* SpriteRenderData::AcquireSharedMeshData()
{
    AddRefMeshData(m_SharedMesh);
    return m_SharedMesh;
}

// Makes the mesh writable without disturbing other holders: a count of 1 means that it is already
// private. Otherwise it is copied, and only then is the old reference dropped, because the other
// holders could let go at any time and the source must exist during the copy.
void SpriteRenderData::UnshareSharedMeshData()
{
    if (m_SharedMesh->refCount.load(std::memory_order_acquire) == 1)
        return;
    MeshSharedData* copy = VELMO_NEW(MeshSharedData, kMemSprites, *m_SharedMesh, kMemSprites);
    m_SharedMesh->Release();
    m_SharedMesh = copy;
}

// After this the count is 2, this object's and the caller's. Until the caller releases its
// reference, another unshare would make a further copy.
MeshSharedData* SpriteRenderData::AcquireUniqueSharedMeshData()
{
    UnshareSharedMeshData();
    return AcquireSharedMeshData();
}

// Unlike the mesh, the buffers are not copied: a shared record is exchanged for an empty one,
// which UploadDeviceBuffers has to fill.
void SpriteRenderData::UnshareDeviceBuffers()
{
    if (m_DeviceBuffers->refCount.load(std::memory_order_acquire) == 1)
        return;
    MeshDeviceBuffers* fresh = VELMO_NEW(MeshDeviceBuffers, kMemVertexData, kMemVertexData);
    // The holders of the old record keep drawing from it; the last of them
    // deletes its buffers.
    ReleaseSpriteDeviceBuffers(m_DeviceBuffers);
    m_DeviceBuffers = fresh;
}

void SpriteRenderData::OnGeometryChanged()
{
    // Has to come before the clear, which would otherwise delete buffers that queued render nodes
    // still hold.
    UnshareDeviceBuffers();
    ClearSpriteDeviceBuffers(*m_DeviceBuffers);
    uvsDirty = true;
    buffersDirty = true;
}

Texture2D* SpriteRenderData::GetTexture() const
{
    return texture.Dereference();
}

// Asks for exactly one submesh, at least one 16-bit index and at least one vertex. SpriteMask
// makes no nodes when this is false.
bool SpriteRenderData::HasDrawableGeometry() const
{
    const MeshSharedData& mesh = *m_SharedMesh;
    return mesh.m_SubMeshes.size() == 1 && mesh.m_IndexBuffer.size() >= 2 && mesh.m_VertexData.GetVertexCount() > 0;
}

namespace
{
// A submesh of a known topology whose indices lie in the index buffer and
// name vertices that exist.
bool SubMeshFitsItsBuffers(const MeshSharedData& mesh, const SubMesh& sub)
{
    const size_t bytes = mesh.m_IndexBuffer.size();
    const uint32_t vertexCount = mesh.m_VertexData.GetVertexCount();
    // The end is computed in 64 bits: first byte 0xFFFFFFFE with 2 indices would wrap to 2 in 32
    // bits and seem to fit. In a buffer of 12 bytes, first byte 6 with 3 indices ends at 12 and
    // passes, while 4 indices end at 14 and fail.
    if (sub.topology < kMeshTopologyTriangles || sub.topology > kMeshTopologyPoints || sub.firstByte % 2 != 0 ||
        static_cast<uint64_t>(sub.firstByte) + static_cast<uint64_t>(sub.indexCount) * 2 > bytes)
        return false;
    for (uint32_t i = 0; i < sub.indexCount; ++i)
    {
        uint16_t index;
        std::memcpy(&index, mesh.m_IndexBuffer.data() + sub.firstByte + static_cast<size_t>(i) * 2, sizeof(index));
        // The base vertex counts too: index 3 with base 2 names vertex 5, so at least 6 vertices
        // are needed.
        if (static_cast<uint64_t>(index) + sub.baseVertex >= vertexCount)
            return false;
    }
    return true;
}
} // namespace

// Checks every submesh first without writing, so intact geometry is never copied. If all of them
// are dropped, HasDrawableGeometry becomes false and the sprite is not drawn.
void SpriteRenderData::ValidateAfterLoad(const char* spriteName)
{
    if (m_SharedMesh == nullptr)
        return;
    bool allValid = true;
    for (const SubMesh& sub : m_SharedMesh->m_SubMeshes)
        allValid = allValid && SubMeshFitsItsBuffers(*m_SharedMesh, sub);
    if (allValid)
        return;
    // Other holders may be reading the shared mesh, so the list is changed in a private copy.
    UnshareSharedMeshData();
    MeshSharedData& unique = *m_SharedMesh;
    dynamic_array<SubMesh> kept(kMemTempAlloc);
    for (const SubMesh& sub : unique.m_SubMeshes)
    {
        if (SubMeshFitsItsBuffers(unique, sub))
            kept.push_back(sub);
        else
            ErrorString(FormatString("Sprite '%s': a submesh lies outside the index buffer or references vertices that "
                                     "do not exist; it is dropped",
                                     spriteName)
                            .c_str());
    }
    // Cleared only after the kept entries have been gathered in the temporary list, because the
    // loop above reads from this one.
    unique.m_SubMeshes.clear();
    for (const SubMesh& sub : kept)
        unique.m_SubMeshes.push_back(sub);
}

bool SpriteRenderData::GenerateUVs(const Vector2f& pivot, const Rectf& rect)
{
    if (!uvsDirty)
        return true;
    Texture2D* tex = GetTexture();
    // uvsDirty stays set, so a later call tries again once the texture is there.
    if (tex == nullptr)
        return false;
    // The coordinates are written in place, which must not reach render nodes that hold the same
    // mesh.
    UnshareSharedMeshData();
    // A reference of its own keeps the mesh alive while the raw channel pointers are in use; it is
    // released after the write.
    MeshSharedData* mesh = AcquireSharedMeshData();
    VertexData& data = mesh->m_VertexData;
    uint32_t positionStride = 0, uvStride = 0;
    const uint8_t* positions = data.GetChannelData(kShaderChannelVertex, 0, positionStride);
    uint8_t* uvs = data.GetChannelData(kShaderChannelTexCoord0, 0, uvStride);
    const ChannelInfo& uv = data.GetChannel(kShaderChannelTexCoord0);
    const ChannelInfo& pos = data.GetChannel(kShaderChannelVertex);
    // Only float positions and two-float coordinates are written.
    if (positions != nullptr && uvs != nullptr && pos.format == kVertexFormatFloat && pos.dimension >= 2 &&
        uv.format == kVertexFormatFloat && uv.dimension >= 2)
        GenerateSpriteUVs(positions, positionStride, uvs, uvStride, data.GetVertexCount(), tex->GetWidth(), tex->GetHeight(),
                          pivot, rect, uvTransform, textureRect, downscaleMultiplier, textureRectOffset, GetPackingRotation());
    mesh->Release();
    uvsDirty = false;
    // The device copy still has the old coordinates, so the next upload must rebuild it.
    buffersDirty = true;
    return true;
}

void SpriteRenderData::UploadDeviceBuffers()
{
    if (!buffersDirty)
        return;
    // The flag stays set without a device, so the upload happens on a later call.
    if (!HasGfxDevice())
        return;
    // Nodes already queued keep the old record; without this step the clear below would take their
    // buffers away.
    UnshareDeviceBuffers();
    MeshDeviceBuffers& buffers = *m_DeviceBuffers;
    ClearSpriteDeviceBuffers(buffers);
    MeshSharedData* mesh = AcquireSharedMeshData();
    const VertexData& vertices = mesh->m_VertexData;
    for (int s = 0; s < kMaxVertexStreamsMesh; ++s)
    {
        const VertexStreamInfo& stream = vertices.GetStream(s);
        // Streams without channels or data keep a null buffer and a zero stride from the clear.
        if (vertices.GetVertexCount() == 0 || stream.channelMask == 0 || vertices.GetDataPtr() == nullptr)
            continue;
        const size_t size = static_cast<size_t>(vertices.GetVertexCount()) * stream.stride;
        // The size is the vertex count times the stride: 4 vertices of 20 bytes make 80.
        buffers.vertexBuffers[s] =
            CreateFilledBuffer(kGfxBufferTargetVertex, stream.stride, vertices.GetStreamData(s), size, "Sprite-Mesh-VB");
        // A buffer that could not be created gets stride 0, so the record never gives a stride for
        // a null buffer.
        buffers.strides[s] = buffers.vertexBuffers[s] != nullptr ? stream.stride : 0;
    }
    VertexChannelsLayout layout;
    memcpy(&layout, vertices.GetChannels(), sizeof(layout));
    buffers.format = GetMeshVertexFormatManager().GetMeshVertexFormat(layout);
    // Counts whole indices only: 13 stored bytes give 6 indices, and 12 bytes are uploaded.
    const size_t indexCount = mesh->m_IndexBuffer.size() / 2;
    if (indexCount != 0)
        buffers.indexBuffer =
            CreateFilledBuffer(kGfxBufferTargetIndex, 2, mesh->m_IndexBuffer.data(), indexCount * 2, "Sprite-Mesh-IB");
    mesh->Release();
    buffersDirty = false;
}

// ---- Stored form

template<class TransferFunction>
void SpriteRenderData::TransferMesh(TransferFunction& transfer)
{
    // Reading overwrites the mesh in place, so it must be private before the first transfer.
    UnshareSharedMeshData();
    MeshSharedData& mesh = *m_SharedMesh;
    transfer.Transfer(mesh.m_SubMeshes, "m_SubMeshes", kHideInEditorMask);
    transfer.Align();
    bool current = true;
    // Only the type tree reader can meet the old layout. Data marked as version 1 still counts as
    // current if m_SubMeshes was found in it; otherwise the plain arrays below are read.
    if constexpr (std::is_same<TransferFunction, TypeTreeReader>::value)
        current = !transfer.IsOldVersion(1) || transfer.DidReadLastProperty();
    if (current)
    {
        transfer.Transfer(mesh.m_IndexBuffer, "m_IndexBuffer", kHideInEditorMask);
        transfer.Align();
        transfer.Transfer(mesh.m_VertexData, "m_VertexData", kHideInEditorMask);
        transfer.Align();
        if (transfer.IsReading())
        {
            mesh.m_IndexFormat = kIndexFormat16;
            // The index buffer is transferred as bytes, which carry no element size, so its 16-bit
            // values have to be swapped here: 0x0100 becomes 0x0001. The vertex data likewise
            // swaps itself by channel.
            if (transfer.ConvertEndianess())
            {
                uint16_t* indices = reinterpret_cast<uint16_t*>(mesh.m_IndexBuffer.data());
                for (size_t i = 0; i < mesh.m_IndexBuffer.size() / 2; ++i)
                    SwapEndianBytes(indices[i]);
                mesh.m_VertexData.SwapEndianess();
            }
        }
        return;
    }
    // Version 1: vertices and indices as plain arrays.
    dynamic_array<SpriteVertex> vertices(kMemTempAlloc);
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    transfer.Transfer(vertices, "vertices");
    transfer.Transfer(indices, "indices");
    // With either array empty the mesh is left without converted geometry, and no submesh is
    // added.
    if (vertices.empty() || indices.empty())
        return;
    mesh.m_IndexFormat = kIndexFormat16;
    mesh.m_IndexBuffer.resize_uninitialized(indices.size() * 2);
    memcpy(mesh.m_IndexBuffer.data(), indices.data(), indices.size() * 2);
    // Sets up position and coordinate as floats first; the pointers fetched below and the fixed
    // copy sizes rely on that layout.
    ResizeSpriteVertices(mesh, static_cast<uint32_t>(vertices.size()));
    uint32_t ps = 0, us = 0;
    uint8_t* p = mesh.m_VertexData.GetChannelData(kShaderChannelVertex, 0, ps);
    uint8_t* u = mesh.m_VertexData.GetChannelData(kShaderChannelTexCoord0, 0, us);
    for (size_t i = 0; p != nullptr && u != nullptr && i < vertices.size(); ++i)
    {
        // Copies three position floats and two coordinate floats, each at its own stride.
        memcpy(p + i * ps, &vertices[i].pos, 12);
        memcpy(u + i * us, &vertices[i].uv, 8);
    }
    // The old form had no submeshes, so one covering all indices and vertices is made;
    // HasDrawableGeometry asks for exactly one.
    mesh.m_SubMeshes.clear();
    SubMesh sub;
    sub.indexCount = static_cast<uint32_t>(indices.size());
    sub.vertexCount = static_cast<uint32_t>(vertices.size());
    mesh.m_SubMeshes.push_back(sub);
}

template<class TransferFunction>
void SpriteRenderData::Transfer(TransferFunction& transfer)
{
    // Version 2 is written now; TransferMesh tests for version 1, so this must be set before it is
    // called.
    transfer.SetVersion(2);
    transfer.Transfer(texture, "texture");
    transfer.Transfer(alphaTexture, "alphaTexture");
    TransferMesh(transfer);
    transfer.Transfer(textureRect, "textureRect");
    transfer.Transfer(textureRectOffset, "textureRectOffset", kTransferAsValueType);
    transfer.Transfer(atlasRectOffset, "atlasRectOffset", kTransferAsValueType);
    transfer.Transfer(settingsRaw, "settingsRaw");
    transfer.Transfer(uvTransform, "uvTransform");
    transfer.Transfer(downscaleMultiplier, "downscaleMultiplier");
}

// Visits the two texture references and skips the geometry, so remapping neither copies a shared
// mesh nor walks its arrays.
template<>
void SpriteRenderData::Transfer(PPtrRemapper& transfer)
{
    transfer.Transfer(texture, "texture");
    transfer.Transfer(alphaTexture, "alphaTexture");
}

// The template bodies are in this source file, so each transfer type used elsewhere needs its
// instantiation here, or linking fails.
template void SpriteRenderData::Transfer(TypeTreeBuilder&);
template void SpriteRenderData::Transfer(BinaryStreamReader&);
template void SpriteRenderData::Transfer(SwappedBinaryStreamReader&);
template void SpriteRenderData::Transfer(BinaryStreamWriter&);
template void SpriteRenderData::Transfer(TypeTreeReader&);
