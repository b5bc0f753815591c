#pragma once
// MeshBaker: covers a body with small repeated shapes (tufts, spikes,
// spots): one copy of the chosen variant mesh on every vertex of the
// target's mesh, turned by the vertex's tangent and normal and sized by the
// red of its colour, none inside the exclusion volumes, all baked into one
// mesh on a child of the target. A skinned body gives a skinned bake on the
// same bones, so the copies move with it.
//
// A bake makes one mesh per copy and the combined mesh; the copies and the
// previous combined mesh are destroyed with it, so shape changes leak no
// meshes.

#include <cstdint>

#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/VelmoEngine/Mesh.h"
#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class GameObject;
class Material;
class Renderer;
class SkinnedMeshRenderer;
class Transform;
} // namespace VelmoEngine

namespace Game
{
class BakeExclusion : public XentraObject
{
public:
    VelmoEngine::Transform* center = nullptr;
    float sqrRadius = 0.0f;
    bool squashed = false;
    VelmoEngine::Vector3 localCenter{};

    // Whether a point local to the target lies inside the volume.
    bool Contains(VelmoEngine::Vector3 p) const;
};

class MeshBaker : public VelmoEngine::MonoBehaviour
{
public:
    XentraListRef<VelmoEngine::Mesh*> variants;
    VelmoEngine::GameObject* target = nullptr;
    float weight = 1.0f;
    float randomScale = 0.0f;
    float scale = 1.0f;
    int32_t variantIndex = 0;
    int32_t blendShapeIndex = -1;
    VelmoEngine::SkinnedMeshRenderer* skinnedSource = nullptr;
    VelmoEngine::Renderer* outputRenderer = nullptr;
    VelmoEngine::GameObject* outputObject = nullptr;
    XentraListRef<BakeExclusion*> exclusions;
    // The last bake's combined mesh, destroyed when the next replaces it.
    VelmoEngine::Mesh* bakedMesh = nullptr;
    int32_t lastCopyCount = 0;

    static constexpr const char* kOutputName = "Baked Copies";

    void Ctor();
    void CacheTarget();
    void RebuildFromMessage() { Rebuild(); }
    VelmoEngine::Mesh* GetBaseMesh();
    VelmoEngine::Material* GetBaseMaterial();
    void Rebuild();
    void OnDestroyed();

private:
    void ShowBake(VelmoEngine::Mesh* combined, VelmoEngine::Mesh* base, XentraListRef<VelmoEngine::BoneWeight> weights);
};

void RegisterMeshBakerClasses(XentraImage* image);
} // namespace Game
