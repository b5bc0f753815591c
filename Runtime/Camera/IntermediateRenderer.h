#pragma once
// Renderers that live for one frame without a game object: a draw request
// made during the frame (a mesh with a material and a matrix) joins culling
// and the render loops like any other renderer. Each goes into the global
// list, drawn by every camera, or into the list of one camera; the lists
// are emptied once the frame has been rendered.

#include <atomic>
#include <cstdint>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/HashMap.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxBuffer;
class Mesh;
class MeshVertexFormat;
struct LinearPageBuffer;

class IntermediateRenderer : public BaseRenderer
{
public:
    IntermediateRenderer();
    ~IntermediateRenderer() override;
    IntermediateRenderer(const IntermediateRenderer&) = delete;
    IntermediateRenderer& operator=(const IntermediateRenderer&) = delete;

    int GetLayer() const override { return m_Layer; }
    int GetMaterialCount() const override { return 1; }
    int32_t GetMaterial(int) const override { return m_Material; }
    virtual uint32_t GetLayerMask() const { return 1u << (m_Layer & 31); }
    virtual uint64_t GetSceneCullMask() const { return m_SceneCullMask; }

    // Material, layer (32 or more becomes 0), shadow flags, matrix and
    // bounds; marks the renderer visible.
    void Initialize(const Matrix4x4f& matrix, const AABB& localBounds, int32_t material, int layer, uint64_t sceneCullMask,
                    int castShadows, bool receiveShadows);
    // Copies the sheet unless the custom properties already hold the same
    // values (same hash); they become the sheet the loops read.
    void SetPropertyBlock(ShaderPropertySheet& sheet);
    // Copy-on-write access to the custom properties.
    ShaderPropertySheet& GetWritableProperties();
    const ShaderPropertySheet* GetCustomProperties() const { return m_CustomProperties; }
    // Probe use of a draw request (Graphics.DrawMesh's anchor and light-probe
    // options).
    void SetReflectionProbeUsage(uint32_t usage)
    {
        m_Data.flags = (m_Data.flags & ~RendererFlagBits::kReflectionProbeMask) |
                       ((usage << RendererFlagBits::kReflectionProbeShift) & RendererFlagBits::kReflectionProbeMask);
    }
    void SetLightProbeUsage(uint32_t usage)
    {
        m_Data.flags = (m_Data.flags & ~RendererFlagBits::kLightProbeMask) |
                       ((usage << RendererFlagBits::kLightProbeShift) & RendererFlagBits::kLightProbeMask);
    }
    void SetProbeAnchor(int32_t anchorInstanceID) { m_ProbeAnchor = anchorInstanceID; }

    // Destroys the renderer and gives its block back to where it came from.
    virtual void Destroy() = 0;
    // Fills one node in place (base, material, the kind's draw data); false
    // with no references kept when the renderer makes no node.
    virtual bool FillIntermediateNode(RenderNode& node, LinearPageBuffer& buffer, float lodFade, bool fillProbes) = 0;
    int32_t FillRenderNode(RenderNodeQueue& queue, const RenderNodeFillArgs& args) override;

protected:
    int32_t m_Material;
    ShaderPropertySheet* m_CustomProperties;
    int32_t m_Layer;
    uint64_t m_SceneCullMask;
};

// Draws one submesh of a mesh. The mesh is held by instance id, so a mesh
// destroyed before the frame is rendered makes no node.
class MeshIntermediateRenderer : public IntermediateRenderer
{
public:
    MeshIntermediateRenderer();
    ~MeshIntermediateRenderer() override;

    bool FillIntermediateNode(RenderNode& node, LinearPageBuffer& buffer, float lodFade, bool fillProbes) override;
    int GetSubsetIndex(int) const override { return m_SubMeshIndex; }
    void Destroy() override;

    // Keeps the submesh index when the mesh has it, else 0.
    void SetMesh(Mesh* mesh, int subMeshIndex);
    Mesh* GetMesh() const;
    int32_t GetMeshID() const { return m_MeshID; }

private:
    int32_t m_MeshID;
    int32_t m_SubMeshIndex;
};

// The shared GPU geometry of a canvas: one vertex buffer and one 16-bit index
// buffer, counted; the last reference deletes the device buffers.
struct CanvasBatchGeometry
{
    MemLabelId label;
    std::atomic<int32_t> refCount;
    GfxBuffer* vertexBuffer = nullptr;
    GfxBuffer* indexBuffer = nullptr;

    explicit CanvasBatchGeometry(MemLabelId l) : label(l), refCount(1) {}
    void Retain() { refCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();
};

// One draw of a canvas batch: its range in the canvas geometry and the
// counted property sheet of its textures and clipping (may be null).
struct CanvasSubBatch
{
    DrawBuffersRange range;
    ShaderPropertySheet* properties = nullptr;
};
static_assert(sizeof(CanvasSubBatch) == 40, "sub-batches are 40 bytes");

class CanvasBatchIntermediateRenderer;

// A canvas's renderers of the current frame; a canvas that goes first
// unlinks them, and each stops referring to the canvas's geometry.
class CanvasBatchUsers
{
public:
    CanvasBatchUsers() = default;
    ~CanvasBatchUsers() { ReleaseAll(); }
    CanvasBatchUsers(const CanvasBatchUsers&) = delete;
    CanvasBatchUsers& operator=(const CanvasBatchUsers&) = delete;
    void ReleaseAll();
    CanvasBatchIntermediateRenderer* GetFirst() const { return m_First; }

private:
    friend class CanvasBatchIntermediateRenderer;
    CanvasBatchIntermediateRenderer* m_First = nullptr;
};

// Draws one batch of UI canvas geometry: its sub-batches from the canvas's
// shared buffers, each with its own property sheet.
class CanvasBatchIntermediateRenderer : public IntermediateRenderer
{
public:
    CanvasBatchIntermediateRenderer();
    ~CanvasBatchIntermediateRenderer() override;

    bool FillIntermediateNode(RenderNode& node, LinearPageBuffer& buffer, float lodFade, bool fillProbes) override;
    void Destroy() override;

    // Joins the canvas's users and holds a reference on the geometry.
    void Attach(CanvasBatchUsers& users, CanvasBatchGeometry* geometry, MeshVertexFormat* format, uint32_t stride,
                int16_t sortingValue, bool clip);
    // Appends a draw and holds a reference on its sheet.
    void AddSubBatch(const DrawBuffersRange& range, ShaderPropertySheet* properties);
    // Drops the sheets and the geometry and leaves the canvas's users (the
    // canvas or the renderer goes away).
    void ReleaseBatchData();

    int GetSubBatchCount() const { return static_cast<int>(m_SubBatches.size()); }
    const CanvasSubBatch& GetSubBatch(int index) const { return m_SubBatches[static_cast<size_t>(index)]; }
    int16_t GetSortingValue() const { return m_SortingValue; }
    bool GetClip() const { return m_Clip; }
    const CanvasBatchGeometry* GetGeometry() const { return m_Geometry; }
    const CanvasBatchUsers* GetUsers() const { return m_Users; }

private:
    void Unlink();

    CanvasBatchUsers* m_Users;
    CanvasBatchIntermediateRenderer* m_Previous;
    CanvasBatchIntermediateRenderer* m_Next;
    CanvasBatchGeometry* m_Geometry;
    MeshVertexFormat* m_Format;
    uint32_t m_Stride;
    int16_t m_SortingValue;
    bool m_Clip;
    dynamic_array<CanvasSubBatch> m_SubBatches;

    friend class CanvasBatchUsers;
};

// Node scene records and world bounds in step, as culling reads them.
class IntermediateRendererList
{
public:
    IntermediateRendererList();
    ~IntermediateRendererList();
    IntermediateRendererList(const IntermediateRendererList&) = delete;
    IntermediateRendererList& operator=(const IntermediateRendererList&) = delete;

    void Add(IntermediateRenderer& renderer);
    // Destroys every renderer from index n on.
    void Resize(int n);
    int GetCount() const { return static_cast<int>(m_Nodes.size()); }
    const RenderSceneNode* GetNodes() const { return m_Nodes.data(); }
    const AABB* GetBounds() const { return m_Bounds.data(); }
    IntermediateRenderer* GetRenderer(int index) const { return static_cast<IntermediateRenderer*>(m_Nodes[static_cast<size_t>(index)].renderer); }

private:
    dynamic_array<RenderSceneNode> m_Nodes;
    dynamic_array<AABB> m_Bounds;
};

IntermediateRendererList& GetGlobalIntermediateRenderers();

// The process-wide map from camera instance id to the camera's list of
// camera-bound requests. It holds one index of the renderer handle
// allocator for its whole life.
struct PerCameraIntermediateRenderers
{
    PerCameraIntermediateRenderers() : lists(kMemRenderer) {}
    HashMap<int32_t, IntermediateRendererList*> lists;
    uint32_t handleIndex = 0;
};

// Start-up and shut-down of the map (the shut-down frees every list).
void CreatePerCameraIntermediateRenderers();
void DestroyPerCameraIntermediateRenderers();
// The map, or null outside start-up and shut-down; never creates it.
PerCameraIntermediateRenderers* GetPerCameraIntermediateRenderers();
// The list of one camera, made on first use.
IntermediateRendererList& GetOrCreatePerCameraList(int32_t cameraID);
// The camera's list, or null when it has none.
IntermediateRendererList* FindPerCameraIntermediateRenderers(int32_t cameraID);
// Destroys the camera's requests from index n on, keeping its list.
void ClearPerCameraList(int32_t cameraID, int firstIndex);
// Empties every camera's list; the cameras keep their entries.
void ClearAllPerCameraLists();
// Empties and frees a camera's list (the camera goes away).
void ErasePerCameraList(int32_t cameraID);
// Empties the global list and every camera's list (end of frame).
void ClearIntermediateRenderers();
// Empties the global list alone.
void ClearGlobalIntermediateRenderers();

// Local bounds from the mesh (empty without one); the renderer goes into
// the camera's list, or the global list for camera id 0.
MeshIntermediateRenderer* CreateMeshIntermediateRenderer(const Matrix4x4f& matrix, Mesh* mesh, int32_t material, int layer,
                                                         int castShadows, bool receiveShadows, int subMeshIndex,
                                                         uint64_t sceneCullMask, int32_t cameraID);

// A canvas batch for the camera's list (the global list for camera id 0),
// with the scene cull mask of bit 63; null when the pool is exhausted.
CanvasBatchIntermediateRenderer* CreateCanvasBatchIntermediateRenderer(CanvasBatchUsers& users, CanvasBatchGeometry* geometry,
                                                                       MeshVertexFormat* format, uint32_t stride,
                                                                       const Matrix4x4f& matrix, int16_t sortingValue,
                                                                       const AABB& bounds, int32_t material, int layer,
                                                                       int castShadows, bool receiveShadows, bool clip,
                                                                       int32_t cameraID);

// The mesh library fills a mesh's draw data and callbacks into a node whose
// base and material are in; false when it cannot.
typedef bool (*MeshIntermediateNodeFill)(Mesh& mesh, LinearPageBuffer& buffer, RenderNode& node);
void SetMeshIntermediateNodeFill(MeshIntermediateNodeFill fill);
MeshIntermediateNodeFill GetMeshIntermediateNodeFill();

// The render-node extractor of the intermediate kind (main thread).
void RegisterIntermediateRendererNodeExtractor();
void UnregisterIntermediateRendererNodeExtractor();
