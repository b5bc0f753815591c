#pragma once
// Small services of the rooms' content.
//
// AirZoneBoard: where the room's vacuums suck and blow this frame. A vacuum
// sets its zone every frame it works; the board's last step clears both, so
// a reader sees a zone only while its vacuum keeps it up.
// TransformTracker: follows a transform; TransformTracker::Notify(t) sets
// the state of every tracker following t to 3 (kStateNotified).
// ImpactEffectPool: a ring of impact marks made from a prefab; Spawn places
// the next one at a point, turned from up to the normal, sized, under the
// hit object so that it follows it, with the first look on layers of the
// pool's mask and the second elsewhere.

#include <cstdint>

#include "Managed/Game/Framework/GameRoot.h"
#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class Material;
}

namespace Game
{
class AirZone : public XentraObject
{
public:
    bool active = false;
    VelmoEngine::Vector2 point = {};
    VelmoEngine::Transform* source = nullptr;
    float radius = 0.0f;
};

class AirZoneBoard : public ModularBehaviour
{
public:
    AirZone* suctionZone = nullptr;
    AirZone* blowZone = nullptr;

    void OnInitHook() override;
    void OnUpdate3Hook() override;
    void SetBlowZone(VelmoEngine::Vector2 point, float radius);
    void SetSuctionZone(VelmoEngine::Vector2 point, VelmoEngine::Transform* source, float radius);
};

class TransformTracker : public InstanceList<TransformTracker>
{
public:
    VelmoEngine::Transform* target = nullptr;
    int32_t state = 0;

    static constexpr int32_t kStateNotified = 3;
    static void Notify(VelmoEngine::Transform* transform);
};

class ImpactEffectPool : public ModularBehaviour
{
public:
    VelmoEngine::GameObject* markPrefab = nullptr;
    int32_t poolSize = 8;
    int32_t layerMask = 0;
    VelmoEngine::Material* maskedLook = nullptr;
    VelmoEngine::Material* otherLook = nullptr;
    XentraArrayRef<VelmoEngine::GameObject*> marks;
    int32_t nextMark = 0;

    void Ctor() { poolSize = 8; }
    void OnBeginHook() override;
    VelmoEngine::GameObject* Spawn(VelmoEngine::Transform* parent, int32_t layer, VelmoEngine::Vector3 position, VelmoEngine::Vector3 normal,
                                   float size);
};

void RegisterRoomTrackerClasses(XentraImage* image);
} // namespace Game
