#pragma once
// Renderers that live for one frame without a game object: a draw request
// made during the frame (a mesh with a material and a matrix) joins culling
// and the render loops like any other renderer. Each goes into the global
// list, drawn by every camera, or into the list of one camera; the lists
// are emptied once the frame has been rendered.

#include <cstdint>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Containers/DynamicArray.h"

class Mesh;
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
// The list of one camera, made on first use.
IntermediateRendererList& GetPerCameraIntermediateRenderers(int32_t cameraID);
// The camera's list, or null when it has none.
IntermediateRendererList* FindPerCameraIntermediateRenderers(int32_t cameraID);
// Empties and frees a camera's list (the camera goes away).
void ReleasePerCameraIntermediateRenderers(int32_t cameraID);
// Destroys a camera's requests, keeping its list (after an explicit render).
void DropPerCameraIntermediateRenderers(int32_t cameraID);
// Empties the global list and every camera's list (end of frame).
void ClearIntermediateRenderers();

// Local bounds from the mesh (empty without one); the renderer goes into
// the camera's list, or the global list for camera id 0.
MeshIntermediateRenderer* CreateMeshIntermediateRenderer(const Matrix4x4f& matrix, Mesh* mesh, int32_t material, int layer,
                                                         int castShadows, bool receiveShadows, int subMeshIndex,
                                                         uint64_t sceneCullMask, int32_t cameraID);

// The mesh library fills a mesh's draw data and callbacks into a node whose
// base and material are in; false when it cannot.
typedef bool (*MeshIntermediateNodeFill)(Mesh& mesh, LinearPageBuffer& buffer, RenderNode& node);
void SetMeshIntermediateNodeFill(MeshIntermediateNodeFill fill);
MeshIntermediateNodeFill GetMeshIntermediateNodeFill();

// The render-node extractor of the intermediate kind (main thread).
void RegisterIntermediateRendererNodeExtractor();
void UnregisterIntermediateRendererNodeExtractor();
