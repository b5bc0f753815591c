/*
 * Keeps registered renderers in three parallel arrays of nodes, bounds and visibility bits, where
 * a renderer's handle is its index in all three. While the scene is locked, adds and removals are
 * only queued, so indices stay valid during callbacks; ApplyPendingChanges carries them out after
 * the lock. Culling marks the visibility bits, SendBecameVisible reports newly seen nodes, and
 * UpdateVisibilityTransitions reports lost ones and ages the bits.
 */
#include "Runtime/Camera/RendererScene.h"

#include <algorithm>

#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
RendererScene* s_Scene = nullptr;

void CreateScene(void*)
{
    // GetRendererScene may have created the scene already; a second one would orphan the nodes
    // registered in it.
    if (s_Scene == nullptr)
        s_Scene = VELMO_NEW(RendererScene, kMemRenderer);
}

void DestroyScene(void*)
{
    VELMO_DELETE(s_Scene, kMemRenderer);
    s_Scene = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_SceneLifetime(&CreateScene, &DestroyScene, 0);
}

RendererScene& GetRendererScene()
{
    if (s_Scene == nullptr)
        CreateScene(nullptr);
    return *s_Scene;
}

RendererScene* GetRendererScenePtr()
{
    return s_Scene;
}

RendererScene::RendererScene()
    : m_PendingUpdates(kMemDynamicArray), m_PendingRemovals(kMemDynamicArray), m_Nodes(kMemDynamicArray),
      m_Bounds(kMemDynamicArray), m_Visibility(kMemDynamicArray), m_LockCount(0)
{
}

RendererScene::~RendererScene()
{
    for (RenderSceneNode& node : m_Nodes)
        if (node.renderer)
            static_cast<Renderer*>(node.renderer)->SetSceneHandle(-1);
}

int32_t RendererScene::AddRenderer(Renderer& renderer)
{
    if (IsLocked())
    {
        PendingUpdate* entry = nullptr;
        for (PendingUpdate& p : m_PendingUpdates)
            if (p.renderer == &renderer)
                entry = &p;
        if (entry == nullptr)
        {
            m_PendingUpdates.push_back(PendingUpdate{&renderer, 1});
            entry = &m_PendingUpdates.back();
        }
        entry->readd = 1;
        // A renderer whose old node still awaits removal gets 0 and is refreshed after the
        // removals; the others keep 1 and go before them.
        const int32_t handle = renderer.GetSceneHandle();
        if (handle != -1 && std::find(m_PendingRemovals.begin(), m_PendingRemovals.end(), handle) != m_PendingRemovals.end())
            entry->readd = 0;
        return -1;
    }
    RenderSceneNode node;
    node.renderer = &renderer;
    node.layer = renderer.GetLayer();
    m_Nodes.push_back(node);
    m_Bounds.push_back(AABB());
    m_Visibility.push_back(0);
    // The caller has to store this index as the renderer's handle.
    return static_cast<int32_t>(m_Nodes.size() - 1);
}

BaseRenderer* RendererScene::RemoveNode(int32_t handle)
{
    if (handle < 0 || handle >= GetNodeCount())
    {
        ErrorString("Invalid SceneHandle");
        return nullptr;
    }
    RenderSceneNode& node = m_Nodes[static_cast<size_t>(handle)];
    BaseRenderer* renderer = node.renderer;
    if (IsLocked())
    {
        // A removal cancels updates queued earlier for that renderer; an add that follows makes a
        // new entry.
        for (PendingUpdate& p : m_PendingUpdates)
            if (p.renderer && p.renderer->GetSceneHandle() == handle)
                p.renderer = nullptr;
        node.flags |= RenderSceneNode::kRemovedWhileLocked;
        if (std::find(m_PendingRemovals.begin(), m_PendingRemovals.end(), handle) == m_PendingRemovals.end())
            m_PendingRemovals.push_back(handle);
        return renderer;
    }
    const size_t last = m_Nodes.size() - 1;
    // The last node fills the gap, so node order is not kept. All three arrays must move together,
    // and the moved renderer gets its new handle.
    if (static_cast<size_t>(handle) != last && m_Nodes[last].renderer != nullptr)
    {
        m_Nodes[static_cast<size_t>(handle)] = m_Nodes[last];
        m_Bounds[static_cast<size_t>(handle)] = m_Bounds[last];
        m_Visibility[static_cast<size_t>(handle)] = m_Visibility[last];
        static_cast<Renderer*>(m_Nodes[static_cast<size_t>(handle)].renderer)->SetSceneHandle(handle);
    }
    m_Nodes.pop_back();
    m_Bounds.pop_back();
    m_Visibility.pop_back();
    return renderer;
}

void RendererScene::CancelPendingUpdate(Renderer& renderer)
{
    for (PendingUpdate& p : m_PendingUpdates)
        if (p.renderer == &renderer)
            p.renderer = nullptr;
}

void RendererScene::ApplyPendingChanges()
{
    if (IsLocked())
        return;
    dynamic_array<PendingUpdate> updates(kMemTempAlloc);
    // Changes queued during the refreshes land in the emptied member list, not in the one being
    // walked.
    updates.swap(m_PendingUpdates);
    for (PendingUpdate& p : updates)
        if (p.readd == 1 && p.renderer)
            p.renderer->RefreshSceneState();
    if (!m_PendingRemovals.empty())
    {
        dynamic_array<int32_t> removals(kMemTempAlloc);
        removals.swap(m_PendingRemovals);
        std::sort(removals.begin(), removals.end());
        // Highest handle first, because a removal moves the last node. With five nodes and
        // removals 1 and 4, starting at 1 would put node 4 in slot 1 and leave handle 4 out of
        // range.
        for (size_t i = removals.size(); i-- > 0;)
            RemoveNode(removals[i]);
    }
    for (PendingUpdate& p : updates)
        if (p.readd == 0 && p.renderer)
            p.renderer->RefreshSceneState();
}

// A node removed while the scene was locked stays until the lock ends, but
// its renderer has already left (and heard OnBecameInvisible if it was seen).
bool RendererScene::IsLiveNode(const RenderSceneNode& node)
{
    return node.renderer != nullptr && (node.flags & RenderSceneNode::kRemovedWhileLocked) == 0;
}

void RendererScene::SendBecameVisible(const int32_t* indices, int count, int offset)
{
    SetLocked(true);
    for (int i = 0; i < count; ++i)
    {
        const size_t index = static_cast<size_t>(offset + indices[i]);
        // Equality means seen this frame, not seen last frame and not yet told, so a second camera
        // sends nothing.
        if (m_Visibility[index] != kVisibleThisFrame || !IsLiveNode(m_Nodes[index]))
            continue;
        m_Visibility[index] |= kBecameVisibleSent;
        m_Nodes[index].renderer->BecameVisible();
    }
    SetLocked(false);
}

void RendererScene::UpdateVisibilityTransitions()
{
    SetLocked(true);
    for (size_t i = 0; i < m_Visibility.size(); ++i)
        if (m_Visibility[i] == kVisibleLastFrame && IsLiveNode(m_Nodes[i]))
            m_Nodes[i].renderer->BecameInvisible();
    // Runs after the loop above, which needs the old bits. A node seen now keeps only the
    // last-frame bit; if still unseen at the next call, it is told there and drops to 0.
    for (uint8_t& v : m_Visibility)
        v = (v & kVisibleThisFrame) ? kVisibleLastFrame : 0;
    SetLocked(false);
    ApplyPendingChanges();
}
