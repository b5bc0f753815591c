#pragma once
// The toy room's creature box: a creature of its own (its modules make it
// look, reach, stretch and glow) and the place where the room's slimes stay
// while they are not out in the room.
//
// Slimes put in are stowed (no physics, shadow pinned, toys let go) and set
// at a random spot around the box; the box's listener modules hear of every
// slime going in or out and of the touches its touch module adopts. The box
// takes new touches only while the room's mechanism stands away from its
// reference stop (where the box is shut away).
//
// CreatureModule is the base of the box's modules: its owner component is
// the box. Modules that implement ICreatureBoxListener are the box's
// listeners, told in module order.

#include <cstdint>

#include "Managed/Game/Framework/GenericModules.h"
#include "Managed/Game/Helpers/MarkerBehaviour.h"

namespace Game
{
namespace ToyRoom
{
class CreatureAnimatorModule;
}
class BoxGazeModule;
class BoxPartFollowModule;
class CreatureAttentionModule;
class BoxGrabHandlesModule;
class BoxLookReachModule;
class BoxStretchHandlesModule;
class BoxMaterialModule;
class BoxTouchModule;
class CreatureBox;
class LevelLinkBehaviour;
class SlimeManager;
class SlimeMonster;
class TouchRecord;

// The managed interface a listener module declares; its calls run through
// CreatureModule's virtual slots of the same names.
class ICreatureBoxListener : public XentraObject
{
};

class CreatureModule : public OwnerComponentModule<CreatureBox>
{
public:
    void OnAttachHook() override;
    CreatureBox* Box();

    // A tap routed to the box (the animator's reaction).
    virtual void OnTapped(TouchRecord* touch) {}

    // The listener operations (called only on modules that implement
    // ICreatureBoxListener).
    virtual void OnCreatureAdded(SlimeMonster* slime) {}
    virtual void OnCreatureRemoved(SlimeMonster* slime) {}
    virtual void OnTouchBegan(TouchRecord* touch) {}
    virtual void OnTouchMoved(TouchRecord* touch) {}
    virtual void OnTouchEnded(TouchRecord* touch) {}
};

class CreatureBox : public MarkerBehaviour
{
public:
    LevelLinkBehaviour* levelLink = nullptr;
    SlimeManager* slimeManager = nullptr;
    XentraListRef<SlimeMonster*> contents;
    XentraListRef<CreatureModule*> listeners;
    // The nine module slots, in their order.
    BoxTouchModule* touchModule = nullptr;
    CreatureAttentionModule* attentionModule = nullptr;
    BoxMaterialModule* materialModule = nullptr;
    BoxGrabHandlesModule* grabModule = nullptr;
    BoxLookReachModule* lookReachModule = nullptr;
    BoxGazeModule* gazeModule = nullptr;
    BoxStretchHandlesModule* stretchHandlesModule = nullptr;
    BoxPartFollowModule* followersModule = nullptr;
    ToyRoom::CreatureAnimatorModule* animatorModule = nullptr;
    XentraArrayRef<SlimeMonster*> initialCreatures;
    bool touchEnabled = false;
    int32_t addPresetId = 0;

    void OnInitHook() override;
    void OnBeginHook() override;
    void OnDeferredStartHook() override;
    void OnUpdateHook() override;

    void Add(SlimeMonster* slime);
    void Remove(SlimeMonster* slime);
    void RemoveAt(int32_t index);
    bool HasAny();
    SlimeMonster* TakeFirst();
    void ApplyPresetToAll(int32_t kindNumber);
    void NotifyTouchBegan(TouchRecord* touch);
    void NotifyTouchMoved(TouchRecord* touch);
    void NotifyTouchEnded(TouchRecord* touch);
    // Whether the slime is in the box (ours: the room's play reads it).
    bool Contains(SlimeMonster* slime);
    int32_t Count();

private:
    void UpdateTouchGate();
};

// The box, its module base, the listener interface and the box's modules.
void RegisterCreatureBoxClasses(XentraImage* image);
} // namespace Game
