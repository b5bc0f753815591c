#pragma once
// The props a PooledPropSpawner keeps in its slots, the spawner's base
// behaviour, and the catalogue of prop configurations the root holds.
// Gameplay derives its props from PooledProp; the pool takes a prop back
// when its game object is inactive.

#include <cstdint>

#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/VelmoEngine/Mesh.h"
#include "Managed/VelmoEngine/PhysicsApi.h"
#include "Managed/VelmoEngine/ScriptableObject.h"

namespace Game
{
// A prop configuration: what the catalogue gives for a configuration id.
class PropConfig : public XentraObject
{
public:
    int32_t id = 0;
    XentraString* label = nullptr;
    float value = 0.0f;
};

class PropCatalogue : public VelmoEngine::ScriptableObject
{
public:
    XentraListRef<PropConfig*> records;
    // The record of the id, or null.
    PropConfig* FindRecord(int32_t id);
};

// The base of spawner behaviours: a modular behaviour with a touch step of
// its own.
class PropSpawnerBase : public ModularBehaviour
{
public:
    virtual void HandleTouches(XentraList* touches) {}
};

class PooledProp : public ModularBehaviour
{
public:
    enum : int32_t
    {
        kSpawnedOrResting = 1,
        kHeld = 2
    };
    int32_t configId = 0;
    PropSpawnerBase* spawner = nullptr;
    PropConfig* config = nullptr;
    int32_t state = 0;
    bool busy = false;
    float spawnValue = 0.0f;
    VelmoEngine::Collider* propCollider = nullptr;
    VelmoEngine::MeshFilter* meshFilter = nullptr;
    XentraArrayRef<VelmoEngine::Mesh*> variants;

    void SetSpawner(PropSpawnerBase* owner, PropConfig* record);
    virtual void EnterState(int32_t value) { state = value; }
    // The variant's mesh, the index wrapped to the list's length.
    void SetVariant(int32_t variant);
    void SetSpawnValue(float value) { spawnValue = value; }
    // Not while busy; otherwise the collider hit by the touch's ray within
    // 100 units.
    bool HitTest(TouchRecord* touch);

    // The pool's calls.
    void OnReleased();
    void OnFirstUpdate() {}
    void OnTaken();
    bool IsInUse();
};

void RegisterPooledPropClasses(XentraImage* image);
} // namespace Game
