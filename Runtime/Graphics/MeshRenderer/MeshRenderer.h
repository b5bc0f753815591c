#pragma once
// Draws a game object's mesh (given by its mesh filter) with the
// renderer's materials, material i on submesh i; an optional second mesh
// adds vertex streams drawn with the first mesh's.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Graphics/Mesh/Mesh.h"

class GfxDevice;
class Material;
class RenderNodeQueue;
struct LinearPageBuffer;
struct MeshRenderingData;
struct ShaderPassContext;

class MeshRenderer : public Renderer
{
    DECLARE_OBJECT_CLASS(MeshRenderer, Renderer)
    DECLARE_OBJECT_SERIALIZE()
public:
    MeshRenderer(MemLabelId label, ObjectCreationMode mode);
    ~MeshRenderer() override;

    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void CleanupBeforeDestroy() override;

    void SetSharedMesh(int32_t meshID);
    int32_t GetCachedMeshID() const { return m_CachedMeshID; }
    Mesh* GetCachedMesh() const { return m_CachedMesh; }
    Mesh* GetCachedAdditionalMesh() const { return m_CachedAdditionalMesh; }
    void SetAdditionalVertexStreams(int32_t meshID);
    int32_t GetAdditionalVertexStreamsID() const { return m_AdditionalVertexStreams.GetInstanceID(); }

    // Follows the cached mesh reference and the additional-streams mesh
    // into the meshes' user lists, then recomputes the local bounds.
    void UpdateCachedMesh();
    void UpdateLocalBounds();
    // The message handlers of the meshes' changes.
    void OnMeshDeleted();

    int32_t GetStaticBatchMeshID() const override;

    // Uploads pending mesh changes and fills a rendering record for the
    // cached meshes; false without a cached mesh.
    bool PrepareRenderingData(MeshRenderingData& out);
    // Draws every material's submesh with the material's first pass, the
    // renderer's world matrix and property sheet on the device (a single
    // renderer outside the render loops).
    int DrawDirect(GfxDevice& device, ShaderPassContext& context);

    // The transform job's work for this renderer.
    void UpdateTransform(int32_t frameIndex);

    // One node for this renderer outside culling; -1 without a mesh.
    int32_t AddAsRenderNode(RenderNodeQueue& queue, LinearPageBuffer& buffer);

    static void InitializeClass();
    static void CleanupClass();

private:
    Mesh* m_CachedMesh;
    Mesh* m_CachedAdditionalMesh;
    MeshUserLink m_MeshUser;
    MeshUserLink m_AdditionalMeshUser;
    int32_t m_CachedMeshID;
    PPtr<Mesh> m_AdditionalVertexStreams;
};

// Registers MeshFilter and MeshRenderer with the type registry.
void RegisterMeshRendererClasses();
