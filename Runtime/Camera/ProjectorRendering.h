#pragma once
// Projectors throw a material onto the scene through their own frustum:
// every visible node inside that frustum is drawn again with the projector's
// material, which receives matrices from the object's vertices into the
// projector's texture space. Each projector becomes one extra render node
// that draws all its receivers.

#include <cstdint>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Math/Matrix4x4.h"

class Camera;
class Material;
class RenderNodeQueue;
class SharedMaterialData;
class Transform;
struct LinearPageBuffer;
struct RenderNode;

// A projector's settings as its render node needs them.
struct Projector
{
    Transform* transform = nullptr; // none: at the origin, unrotated
    uint32_t layer = 0;
    float nearClip = 0.1f;
    float farClip = 100.0f;
    float fieldOfView = 60.0f;
    float aspectRatio = 1.0f;
    bool orthographic = false;
    float orthographicSize = 10.0f;
    uint32_t ignoreLayers = 0;
    Material* material = nullptr;
};

struct ProjectorMatrices
{
    Matrix4x4f projector;      // into texture space (0..1 across the frustum)
    Matrix4x4f distance;       // x: the distance along the projector's axis over far
    Matrix4x4f clip;           // x: 0 at near, 1 at far
    Matrix4x4f viewProjection; // for culling
};

struct ProjectorNodeData
{
    SharedMaterialData* sharedMaterial; // one reference, dropped by the release callback
    ProjectorMatrices matrices;
    Material* material;
    int32_t subShaderIndex;
    int32_t passCount;
    uint32_t receiverCount;
    uint32_t* receivers; // node indices, in the page buffer
};

// Fills the matrices and the material fields; false without a usable
// material (its shared data is then not taken).
bool CalculateProjectorMatrices(const Projector& projector, Material* material, ProjectorNodeData& out);
// Turns the projector into the node at nodeIndex when it has a material, the
// camera renders its layer without a replacement shader, and a node of the
// first receiverLimit nodes lies in its frustum outside the ignored layers.
bool AddProjectorRenderNode(uint32_t projectorKey, uint32_t nodeIndex, const Projector& projector, RenderNode* nodes,
                            uint32_t receiverLimit, LinearPageBuffer& pageBuffer, const Camera& camera);
// The render queue a projection node draws at: its material's; other nodes
// answer 0.
int GetProjectorNodeQueue(const RenderNode& node);
void DrawProjectorNode(const RenderNodeQueue& queue, uint32_t nodeIndex, int32_t passState, uint32_t subMesh);
void ReleaseProjectorNode(RenderNodeQueue& queue, uint32_t nodeIndex);

struct ProjectorDrawStats
{
    int receiversDrawn;
    int subMeshesDrawn;
    int subMeshesSkipped; // their material's shader ignores projectors
};
const ProjectorDrawStats& GetProjectorDrawStats();
void ResetProjectorDrawStats();

// The projector component: its settings as stored, and while it is enabled
// and active an entry of the projection map the cameras' node queues turn
// into projection nodes.
class ProjectorComponent : public Behaviour
{
    DECLARE_OBJECT_CLASS(ProjectorComponent, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    ProjectorComponent(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}

    void AddToManager() override;
    void RemoveFromManager() override;
    void CheckConsistency() override;
    // The settings the projection node reads (material resolved, or null).
    Projector GetSettings() const;

    float m_NearClipPlane = 0.1f;
    float m_FarClipPlane = 100.0f;
    float m_FieldOfView = 60.0f;
    float m_AspectRatio = 1.0f;
    bool m_Orthographic = false;
    float m_OrthographicSize = 10.0f;
    PPtr<Material> m_Material;
    uint32_t m_IgnoreLayers = 0;
};

// Registers the component and installs the projection map as the node
// queues' projection source.
void RegisterProjectorClass();
int GetEnabledProjectorCount();
