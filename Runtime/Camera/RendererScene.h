#pragma once
// One node per active renderer with parallel bounds and visibility arrays;
// a renderer's scene handle is its node index. Culling reads the arrays
// directly. While the scene is locked (scripts running inside culling and
// rendering), registrations and removals wait in pending lists.

#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Geometry/AABB.h"

class BaseRenderer;
class Renderer;

struct RenderSceneNode
{
    uint64_t sceneCullMask = 1ull << 63;
    BaseRenderer* renderer = nullptr;
    int32_t layer = 0;
    int32_t staticIndex = -1;
    uint16_t lodDataIndex = 0;
    uint8_t occludee = 1;
    uint8_t lodMask = 0;
    uint32_t flags = 0;

    enum : uint32_t
    {
        kLODGroupMask = 0x0FFFFFFFu,
        kWillRenderObject = 1u << 28,
        kRemovedWhileLocked = 1u << 29,
        kShadowCastingShift = 30
    };
    int GetShadowCastingMode() const { return static_cast<int>(flags >> kShadowCastingShift); }
};

enum RendererVisibilityBits : uint8_t
{
    kVisibleThisFrame = 1,
    kVisibleLastFrame = 2,
    kBecameVisibleSent = 4
};

class RendererScene
{
public:
    RendererScene();
    ~RendererScene();

    // The node's handle, or -1 when the scene is locked (the renderer then
    // waits among the pending updates).
    int32_t AddRenderer(Renderer& renderer);
    // The removed node's renderer, or null for an invalid handle.
    BaseRenderer* RemoveNode(int32_t handle);
    void CancelPendingUpdate(Renderer& renderer);
    void SetLocked(bool locked) { m_LockCount += locked ? 1 : -1; }
    bool IsLocked() const { return m_LockCount > 0; }
    void ApplyPendingChanges();
    void PrepareForCamera() { ApplyPendingChanges(); }

    int GetNodeCount() const { return static_cast<int>(m_Nodes.size()); }
    int GetStaticNodeCount() const { return 0; }
    int GetDynamicNodeCount() const { return GetNodeCount() - GetStaticNodeCount(); }
    RenderSceneNode* GetNodes() { return m_Nodes.data(); }
    RenderSceneNode& GetNode(int32_t handle) { return m_Nodes[static_cast<size_t>(handle)]; }
    AABB* GetBounds() { return m_Bounds.data(); }
    uint8_t* GetVisibility() { return m_Visibility.data(); }

    // Sends the became-visible notifications to the listed nodes (index
    // plus `offset`) that culling marked visible and that were not seen
    // last frame (scene locked).
    void SendBecameVisible(const int32_t* indices, int count, int offset);
    // Once per frame: became-invisible for nodes seen last frame only, then
    // the bits move one frame on.
    void UpdateVisibilityTransitions();

private:
    static bool IsLiveNode(const RenderSceneNode& node);
    struct PendingUpdate
    {
        Renderer* renderer;
        uint8_t readd;
    };
    dynamic_array<PendingUpdate> m_PendingUpdates;
    dynamic_array<int32_t> m_PendingRemovals;
    dynamic_array<RenderSceneNode> m_Nodes;
    dynamic_array<AABB> m_Bounds;
    dynamic_array<uint8_t> m_Visibility;
    int32_t m_LockCount;
};

RendererScene& GetRendererScene();
RendererScene* GetRendererScenePtr();
