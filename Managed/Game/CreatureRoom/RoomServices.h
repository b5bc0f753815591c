#pragma once
// The creature room's touch services and room state.
//
// StrokeZoneSet: colliders on the creature that take a finger as a stroke;
// a stroke that crosses a zone plays the zone's loop, moves the stroke
// marker to the finger and tickles the creature. RoomTouchRouter keeps
// the touches nothing else took and hands each to the RoutedTouchTarget
// whose collider is under the finger. CreatureRoomState is the room's
// remembered state (the wake marker).

#include <cstdint>

#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class Collider;
class Transform;
} // namespace VelmoEngine

namespace Game
{
class LoopSoundAsset;
class PooledSoundSource;
class TouchRecord;

class StrokeZone : public XentraObject
{
public:
    VelmoEngine::Collider* zoneCollider = nullptr;
    LoopSoundAsset* strokeLoop = nullptr;
    PooledSoundSource* loopHandle = nullptr;
    TouchRecord* heldBy = nullptr;
};

class StrokeZoneSet : public ModularBehaviour
{
public:
    XentraArrayRef<StrokeZone*> zones;
    // The points a proximity grab must be nearer than.
    XentraArrayRef<VelmoEngine::Transform*> points;
    VelmoEngine::Transform* marker = nullptr;

    // True when the finger's ray hits a zone within 100 units.
    bool ClaimsTouch(TouchRecord* touch);
    void Move(TouchRecord* touch);
    void Release(TouchRecord* touch);

private:
    StrokeZone* ZoneUnder(TouchRecord* touch, VelmoEngine::Vector3* point);
};

class RoutedTouchTarget : public VelmoEngine::MonoBehaviour
{
public:
    int32_t touchCount = 0;
    TouchRecord* lastTouch = nullptr;

    void OnRoutedTouch(TouchRecord* touch);
};

class RoomTouchRouter : public ModularBehaviour
{
public:
    XentraListRef<TouchRecord*> touches;

    void Take(TouchRecord* touch);
    void OnUpdateHook() override;
};

class CreatureRoomState : public VelmoEngine::MonoBehaviour
{
public:
    int32_t wakeMarker = 0;
};

void RegisterRoomServiceClasses(XentraImage* image);
} // namespace Game
