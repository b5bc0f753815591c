#pragma once
// Blob shadows under movable objects.
//
// DropShadowManager keeps a pool of shadow objects made from one prefab and
// updates every active shadow once per frame ("LateUpdate", after the
// objects moved). A DropShadow follows its target's horizontal position at
// the floor height, is sized from the target's renderer bounds (or a given
// size), shrinks from full size 1 unit above the floor to 10% at 3 units,
// vanishes 0.1 below the floor, fades in over 0.5 s when asked, and can be
// pinned to shrink away where it is. In the mesh-draw mode the shadows are
// submitted as mesh draws with shared materials instead of their renderers.
// A renderers array that is set but empty counts as none (the size comes
// from the given size).

#include <cstdint>

#include "Managed/Game/Framework/GameRoot.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class Material;
class Mesh;
class MeshFilter;
class Renderer;
} // namespace VelmoEngine

namespace Game
{
class DropShadowManager;

struct DropShadowMeshEntry
{
    int32_t id;
    VelmoEngine::Mesh* mesh;
};

class DropShadow : public XentraObject
{
public:
    VelmoEngine::GameObject* target = nullptr;
    VelmoEngine::GameObject* shadowObject = nullptr;
    VelmoEngine::Transform* shadowTransform = nullptr;
    DropShadowManager* manager = nullptr;
    VelmoEngine::Mesh* defaultMesh = nullptr;
    VelmoEngine::Renderer* renderer = nullptr;
    VelmoEngine::MeshFilter* meshFilter = nullptr;
    XentraArrayRef<VelmoEngine::Renderer*> renderers;
    VelmoEngine::Vector3 sizeScale = {1.0f, 1.0f, 1.0f};
    VelmoEngine::Material* defaultMaterial = nullptr;
    VelmoEngine::Vector3 size = {};
    VelmoEngine::Vector3 offset = {};
    float scaleMultiplier = 1.0f;
    bool pinned = false;
    VelmoEngine::Vector3 pinnedPosition = {};
    float floorHeight = -1.0f;
    bool floorSet = false;
    float fadeTimer = -1.0f;

    void SetFloorHeight(bool overrideMode, float height);
    // Null gives all renderers in the target and its children.
    void SetRenderers(XentraArrayRef<VelmoEngine::Renderer*> list);
    void SetSizeScale(VelmoEngine::Vector3 v) { sizeScale = v; }
    void SetOffset(VelmoEngine::Vector3 v) { offset = v; }
    void SetScaleMultiplier(float m) { scaleMultiplier = m; }
    void StartFadeIn() { fadeTimer = 0.0f; }
    void PinPosition();
    void Collapse();
    void Release();
    // An owner letting go of its shadow: pinned where it lies or released,
    // and the owner's reference cleared. A missing shadow is left alone.
    static void LetGo(DropShadow*& shadow, bool pin);
    void SetMaterial(VelmoEngine::Material* material);
    void SetMesh(VelmoEngine::Mesh* mesh);
    // Whether the shadow stays active.
    bool Step();
};

class DropShadowManager : public Singleton<DropShadowManager>
{
public:
    bool drawMeshMode = false;
    bool twoPass = false;
    XentraArrayRef<DropShadowMeshEntry> meshes;
    bool useFloorHeight = false;
    float floorHeight = 0.0f;
    XentraListRef<DropShadow*> active;
    XentraListRef<DropShadow*> pool;
    VelmoEngine::GameObject* prefab = nullptr;
    VelmoEngine::Material* material = nullptr;
    VelmoEngine::Material* drawMaterial = nullptr;
    VelmoEngine::Material* passMaterialA = nullptr;
    VelmoEngine::Material* passMaterialB = nullptr;

    void Awake();
    void LateUpdate();
    VelmoEngine::Mesh* MeshOfId(int32_t id);
};

// A shadow for the target, from the pool or new; null without a manager.
DropShadow* DropShadowSpawn(VelmoEngine::GameObject* target, int32_t meshId, VelmoEngine::Vector3 size, float thickness);

void RegisterDropShadowClasses(XentraImage* image);
} // namespace Game
