#pragma once
// Trail pools: a TrailPoolSet in the level pre-creates, while playing, a
// fixed ring of clones of each pool's template trail under itself and
// hands them out round-robin; the ring never grows, so a sixth request on
// a pool of five takes the first clone back from whoever holds it (cleared
// and moved to the new holder). Holders hide the streak while waiting
// (trail time 0) and restore the time the clone had when it was built.
// Pools are found by name without regard to case (names are lower-cased
// with the invariant ASCII mapping; pool names are ASCII).

#include <cstdint>

#include "Managed/Game/Framework/ModularBehaviour.h"

namespace VelmoEngine
{
class TrailRenderer;
}

namespace Game
{
class PooledTrail : public XentraObject
{
public:
    VelmoEngine::TrailRenderer* renderer = nullptr;
    VelmoEngine::Transform* transform = nullptr;
    VelmoEngine::GameObject* gameObject = nullptr;
    float savedTrailTime = 0.0f;

    static PooledTrail* Wrap(VelmoEngine::TrailRenderer* trail);
    void HideTrail();
    void RestoreTime();
};

class TrailPool : public XentraObject
{
public:
    XentraString* poolName = nullptr;
    VelmoEngine::TrailRenderer* templateTrail = nullptr;
    int32_t cloneCount = 5;
    XentraArrayRef<PooledTrail*> clones;
    int32_t nextIndex = 0;

    static const char* const kDefaultPoolName;

    void Ctor();
    void Populate(VelmoEngine::Transform* parent);
    PooledTrail* GetNext(VelmoEngine::Transform* newParent);
};

class TrailPoolSet : public ModularBehaviour
{
public:
    XentraArrayRef<TrailPool*> pools;
    // Lower-cased names and their pools, in pool order (a few per level).
    XentraListRef<XentraString*> poolNames;
    XentraListRef<TrailPool*> poolsByName;

    void OnInitHook() override;
    void BuildPools();
    TrailPool* GetPool(XentraString* name);
};

void RegisterTrailPoolClasses(XentraImage* image);
} // namespace Game
