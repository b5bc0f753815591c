#pragma once
// Sorting groups found among a renderer's ancestors: renderers below a
// group take its id and each root group has one sorting record for the
// render loop. No group component is registered in this engine, so the
// search finds none, renderers keep the id none and the registry stays
// empty while its per-frame step still runs.

#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Vector3.h"

class BaseRenderer;
class Renderer;
class GameObject;

enum : uint32_t { kSortingGroupNone = 0xFFFFFu };

struct SortingGroupRecord
{
    Vector3f position;
    float one[3];
    uint32_t sortKey;
};

// The sort key of a group's packed 32-bit sorting value.
uint32_t MakeSortingGroupKey(uint32_t packedValue);

// What the registry reads of a group component.
struct SortingGroupNode
{
    SortingGroupNode* previous = nullptr;
    SortingGroupNode* next = nullptr;
};

struct SortingGroup
{
    bool enabled = true;
    uint8_t active = 1;
    uint32_t id = kSortingGroupNone;
    uint32_t parentID = kSortingGroupNone;
    SortingGroup* root = nullptr;
    uint8_t needsRefresh = 0;
    SortingGroupNode queueNode;
    uint32_t packedSortingValue = 0;
    GameObject* gameObject = nullptr;
    void (*update)(SortingGroup& group) = nullptr;
};

class SortingGroupRegistry
{
public:
    SortingGroupRegistry();
    ~SortingGroupRegistry();

    void OnRendererSortingChanged(Renderer& renderer);
    void Update();
    void CopyRecords(dynamic_array<SortingGroupRecord>& out) const;
    int GetGroupCount() const { return static_cast<int>(m_Groups.size()); }
    bool IsQueued(const SortingGroup& group) const;

private:
    void Queue(SortingGroup& group);
    dynamic_array<SortingGroup*> m_Groups;
    dynamic_array<SortingGroupRecord> m_Records;
    SortingGroupNode m_Queue;
};

SortingGroupRegistry* GetSortingGroupRegistry();
void ClearRendererSortingGroup(BaseRenderer& renderer);
