/*
 * Keeps a queue of sorting groups to update and a record of position and sort key per root group,
 * which the culling copies. Initialization creates one registry and hooks it to the player loop,
 * the culling and the renderers' sorting changes; cleanup undoes this in reverse. A renderer
 * change queues the root of its group, and the per-frame step runs the queued groups' update
 * functions before it rebuilds the records. A group's id is its index in m_Groups, and its record
 * has the same index.
 */
#include "Runtime/Graphics/Sprites/SortingGroupRegistry.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// Player-loop slot of the per-frame step.
const int kSortingGroupUpdateSlot = 90;
// Null before initialization and after cleanup, so the callbacks below test it first.
SortingGroupRegistry* s_Registry = nullptr;

void UpdateSortingGroups()
{
    if (s_Registry != nullptr)
        s_Registry->Update();
}

// The culling's copy of the root groups' sorting records.
void CopySortingGroups(dynamic_array<SortingGroupSortData>& out)
{
    if (s_Registry == nullptr)
        return;
    dynamic_array<SortingGroupRecord> records(kMemTempAlloc);
    s_Registry->CopyRecords(records);
    out.resize_uninitialized(records.size());
    for (size_t i = 0; i < records.size(); ++i)
        out[i] = SortingGroupSortData{records[i].position, records[i].sortKey};
}

void RendererSortingChanged(Renderer& renderer)
{
    if (s_Registry != nullptr)
        s_Registry->OnRendererSortingChanged(renderer);
}

void CreateSortingGroupRegistry(void*)
{
    if (s_Registry != nullptr)
        return;
    s_Registry = VELMO_NEW(SortingGroupRegistry, kMemManager);
    GetPlayerLoopCallbacks().slots[kSortingGroupUpdateSlot] = &UpdateSortingGroups;
    SetSortingGroupSource(&CopySortingGroups);
    SetRendererSortingChangedListener(&RendererSortingChanged);
}

void DestroySortingGroupRegistry(void*)
{
    // The hooks are removed before the registry is deleted, so none is left installed without one.
    // The loop slot is cleared only if it still holds this file's function.
    SetRendererSortingChangedListener(nullptr);
    SetSortingGroupSource(nullptr);
    if (GetPlayerLoopCallbacks().slots[kSortingGroupUpdateSlot] == &UpdateSortingGroups)
        GetPlayerLoopCallbacks().slots[kSortingGroupUpdateSlot] = nullptr;
    VELMO_DELETE(s_Registry, kMemManager);
    s_Registry = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_RegistryRegistration(&CreateSortingGroupRegistry, &DestroySortingGroupRegistry, 0);

// No sorting-group component class exists in this engine: nothing is
// found in a renderer's parents.
SortingGroup* FindSortingGroupInParents(Renderer&)
{
    return nullptr;
}
}

uint32_t MakeSortingGroupKey(uint32_t v)
{
    // Moves the low half to the top and the signed high half to the bottom, each offset so that
    // negative values sort below positive ones in an unsigned compare. For 0xFFFF0001 the low half
    // 1 gives 0x80010000 and the high half -1 gives 0x7FFF, together 0x80017FFF.
    const int32_t shifted = static_cast<int32_t>(v) >> 16;
    return ((v * 65536u) ^ 0x80000000u) | static_cast<uint32_t>(shifted + 0x8000);
}

SortingGroupRegistry* GetSortingGroupRegistry()
{
    return s_Registry;
}

void ClearRendererSortingGroup(BaseRenderer& renderer)
{
    for (int i = 0; i < renderer.GetSortingGroupCount(); ++i)
        renderer.SetSortingGroupIndex(kSortingGroupNone, i);
}

SortingGroupRegistry::SortingGroupRegistry() : m_Groups(kMemDynamicArray), m_Records(kMemDynamicArray)
{
    // The queue is a ring through m_Queue: empty means that it points to itself, and a linked node
    // never has a null next, which is what IsQueued relies on.
    m_Queue.previous = m_Queue.next = &m_Queue;
}

SortingGroupRegistry::~SortingGroupRegistry()
{
    m_Queue.previous = m_Queue.next = &m_Queue;
}

bool SortingGroupRegistry::IsQueued(const SortingGroup& group) const
{
    return group.queueNode.next != nullptr;
}

// Marks the group itself but links its root, which stands for the whole tree. A root already
// queued is taken out and put at the tail, so it appears once, at its latest position. A root
// without an id is not linked.
void SortingGroupRegistry::Queue(SortingGroup& group)
{
    group.needsRefresh = 1;
    SortingGroup* root = group.root != nullptr ? group.root : &group;
    if (root->id == kSortingGroupNone)
        return;
    SortingGroupNode& node = root->queueNode;
    if (node.next != nullptr)
    {
        node.previous->next = node.next;
        node.next->previous = node.previous;
    }
    node.previous = m_Queue.previous;
    node.next = &m_Queue;
    m_Queue.previous->next = &node;
    m_Queue.previous = &node;
}

void SortingGroupRegistry::OnRendererSortingChanged(Renderer& renderer)
{
    const uint32_t id = renderer.GetSortingGroupIndex();
    if (id == kSortingGroupNone)
    {
        if (SortingGroup* group = FindSortingGroupInParents(renderer))
            Queue(*group);
        else
            ClearRendererSortingGroup(renderer);
        return;
    }
    // Ids past the array or of an emptied slot are ignored.
    if (id < m_Groups.size() && m_Groups[id] != nullptr)
        Queue(*m_Groups[id]);
}

void SortingGroupRegistry::Update()
{
    if (m_Groups.empty())
        return;
    for (SortingGroupNode* node = m_Queue.next; node != &m_Queue;)
    {
        // Read before the update function runs, since that may unlink the node.
        SortingGroupNode* following = node->next;
        for (SortingGroup* group : m_Groups)
            if (group != nullptr && &group->queueNode == node && group->update != nullptr)
                group->update(*group);
        node = following;
    }
    m_Records.resize_uninitialized(m_Groups.size());
    for (size_t i = 0; i < m_Groups.size(); ++i)
    {
        SortingGroup* group = m_Groups[i];
        if (group == nullptr || group->root != nullptr)
            continue;
        SortingGroupRecord& record = m_Records[i];
        record.position = Vector3f(0, 0, 0);
        if (group->gameObject != nullptr)
            if (Transform* t = group->gameObject->QueryComponent<Transform>())
                record.position = t->GetPosition();
        record.one[0] = record.one[1] = record.one[2] = 1.0f;
        // Only root groups reach this point; the position stays at zero when there is no game
        // object or transform.
        record.sortKey = MakeSortingGroupKey(group->packedSortingValue);
    }
}

void SortingGroupRegistry::CopyRecords(dynamic_array<SortingGroupRecord>& out) const
{
    out.assign(m_Records.begin(), m_Records.end());
}
