#pragma once
// The render geometry of a sprite: the texture it samples, where its image
// lies in that texture, its triangle mesh (positions and one set of texture
// coordinates, 16-bit indices, one triangle submesh) and the device buffers
// drawn from. Mesh and buffers are reference-counted records that render
// nodes and the sliced-geometry job hold too; every write goes through the
// copy-on-write steps first.

#include <cstdint>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Serialize/SerializeUtility.h"

class Texture2D;

enum SpritePackingSettingsBits : uint32_t
{
    kSpritePacked = 1u << 0,
    kSpritePackingModeRectangle = 1u << 1,
    kSpritePackingRotationShift = 2,
    kSpritePackingRotationMask = 0xFu << 2
};

enum SpritePackingRotation
{
    kSpritePackingRotationNone = 0,
    kSpritePackingRotationFlipHorizontal = 1,
    kSpritePackingRotationFlipVertical = 2,
    kSpritePackingRotation180 = 3
};

// The device-buffer record's last release deletes its buffers too.
void ReleaseSpriteDeviceBuffers(MeshDeviceBuffers* buffers);
// Deletes the buffers of the record (the record stays, empty).
void ClearSpriteDeviceBuffers(MeshDeviceBuffers& buffers);
inline void AddRefDeviceBuffers(MeshDeviceBuffers* buffers) { buffers->refCount.fetch_add(1, std::memory_order_relaxed); }
inline void AddRefMeshData(MeshSharedData* data) { data->refCount.fetch_add(1, std::memory_order_relaxed); }

// Texture coordinates of `count` vertices from their positions: u = (x sx +
// ox) / texture width, v = (y sy + oy) / texture height, mirrored inside the
// sprite's texture rectangle for the packing rotations 1 to 3 (above 3
// nothing is written), then times the factor.
void GenerateSpriteUVs(const uint8_t* positions, uint32_t positionStride, uint8_t* uvs, uint32_t uvStride, uint32_t count,
                       int textureWidth, int textureHeight, const Vector2f& pivot, const Rectf& rect,
                       const Vector4f& uvTransform, const Rectf& textureRect, float factor, const Vector2f& extraOffset,
                       uint32_t rotation);

class SpriteRenderData
{
public:
    SpriteRenderData();
    ~SpriteRenderData();
    SpriteRenderData(const SpriteRenderData&) = delete;
    SpriteRenderData& operator=(const SpriteRenderData&) = delete;

    // Deletes the device buffers of the current record (also when others
    // hold it) and drops both records; the render data is empty afterwards.
    void Cleanup();

    MeshSharedData* AcquireSharedMeshData();
    void UnshareSharedMeshData();
    MeshSharedData* AcquireUniqueSharedMeshData();
    void UnshareDeviceBuffers();
    void OnGeometryChanged();
    bool GenerateUVs(const Vector2f& pivot, const Rectf& rect);
    void UploadDeviceBuffers();
    Texture2D* GetTexture() const;

    MeshSharedData& GetMeshData() { return *m_SharedMesh; }
    const MeshSharedData& GetMeshData() const { return *m_SharedMesh; }
    MeshDeviceBuffers* GetDeviceBuffers() const { return m_DeviceBuffers; }
    uint32_t GetPackingRotation() const { return (settingsRaw & kSpritePackingRotationMask) >> kSpritePackingRotationShift; }
    bool IsReadyForDrawing() const { return m_DeviceBuffers != nullptr && !uvsDirty && !buffersDirty; }
    void MarkDirty() { uvsDirty = buffersDirty = true; }
    // Exactly one submesh, at least one index and one vertex.
    bool HasDrawableGeometry() const;
    // Drops loaded submeshes whose 16-bit index range leaves the index
    // buffer or whose indices (with the base vertex) leave the vertices,
    // with an error naming the sprite; such a sprite draws nothing.
    void ValidateAfterLoad(const char* spriteName);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    static const char* GetTypeString() { return "SpriteRenderData"; }
    static constexpr bool MightContainPPtr() { return true; }

    PPtr<Texture2D> texture;
    PPtr<Texture2D> alphaTexture;
    Rectf textureRect;
    Vector2f textureRectOffset;
    Vector2f atlasRectOffset;
    Vector4f uvTransform;
    float downscaleMultiplier;
    uint32_t settingsRaw;
    bool uvsDirty;
    bool buffersDirty;

private:
    template<class TransferFunction>
    void TransferMesh(TransferFunction& transfer);

    MeshSharedData* m_SharedMesh;
    MeshDeviceBuffers* m_DeviceBuffers;
};

// The sprite mesh layout: Vertex (3 floats) and TexCoord0 (2 floats) in
// stream 0.
enum { kSpriteVertexChannels = (1u << kShaderChannelVertex) | (1u << kShaderChannelTexCoord0) };
// Reshapes the vertex data to exactly the sprite channels and `count`
// vertices (contents of kept vertices stay).
void ResizeSpriteVertices(MeshSharedData& mesh, uint32_t count);
// A 16-bit index buffer of `count` entries.
void ResizeSpriteIndices(MeshSharedData& mesh, uint32_t count);
