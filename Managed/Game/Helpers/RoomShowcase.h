#pragma once
// Three small behaviours of the first room that show the framework working
// where a person sees and hears it:
// - SoundPad: a touch on the pad plays its one-shot panned by the touch's
//   x, and its loop sounds while the finger stays down;
// - LiftBlock: a block that rises and drops in a cycle, with its drop
//   shadow shrinking as it rises;
// - DoorPad: a touch on the door pad asks the level loader for a
//   transition to its target level (fade, save, load, fade in);
// - RoomTiles: the room's set-up showing the app framework's corner tiles
//   (the parents tile, and the promotion tile once the feed has one).
// Each logs what it does.

#include <cstdint>

#include "Managed/Game/Helpers/TouchHandlerBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace Game
{
class DropShadow;
class LevelRecord;
class LoopSoundAsset;
class OneShotSoundAsset;
class PooledSoundSource;

class SoundPad : public TouchHandlerBehaviour
{
public:
    OneShotSoundAsset* tapSound = nullptr;
    LoopSoundAsset* holdLoop = nullptr;
    PooledSoundSource* loopHandle = nullptr;

    void OnTouchBegan(TouchRecord* touch) override;
    void OnTouchMoved(TouchRecord* touch) override;
    void OnTouchEnded(TouchRecord* touch) override;
};

class LiftBlock : public ModularBehaviour
{
public:
    float restHeight = 0.5f;
    float liftHeight = 3.0f;
    float period = 4.0f;
    VelmoEngine::Vector3 shadowSize = {1.0f, 0.0f, 1.0f};
    float floorHeight = 0.0f;
    int32_t logEvery = 60;
    DropShadow* shadow = nullptr;
    float phase = 0.0f;

    void OnDeferredStartHook() override;
    void OnUpdateHook() override;
};

class DoorPad : public TouchHandlerBehaviour
{
public:
    LevelRecord* targetLevel = nullptr;

    void OnTouchBegan(TouchRecord* touch) override;
};

class RoomTiles : public ModularBehaviour
{
public:
    bool parentsOnly = false;

    void OnDeferredStartHook() override;
};

void RegisterRoomShowcaseClasses(XentraImage* image);
} // namespace Game
