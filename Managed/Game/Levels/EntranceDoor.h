#pragma once
// A level entrance's door: a tap on it enters the level it leads to (the
// level loader's transition, arriving by mode 1 at the door lowered by 2);
// a touch that starts on it and moves more than 5 % of the screen goes to
// the root's drag receiver instead, so dragging across a door scrolls the
// view. An optional entry gate may refuse the entry.
//
// DoorHandle is a handle on such a door that the child pulls: a touch value
// control (0 shut, 1 pulled down) that enters its door when pulled past 0.8,
// when released above 0.2, or when simply tapped. It opens once.

#include <cstdint>

#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/Game/Helpers/TouchValueBehaviour.h"
#include "Managed/VelmoEngine/MonoBehaviour.h"

namespace VelmoEngine
{
class Collider;
}

namespace Game
{
class LevelRecord;

// What may stand between a door and its level.
class EntryGate : public VelmoEngine::MonoBehaviour
{
public:
    virtual bool MayEnter() { return true; }
    virtual void OnEntered() {}
};

class EntranceDoor : public VelmoEngine::MonoBehaviour
{
public:
    EntryGate* entryGate = nullptr;
    LevelRecord* targetLevel = nullptr;
    VelmoEngine::Collider* hitCollider = nullptr;
    TouchRecord* heldTouch = nullptr;
    VelmoEngine::Vector2 touchStart{};

    void Setup();
    void HandleTouches(XentraList* list);
    void Enter();

private:
    void Release(TouchRecord* touch);
    void CheckDrag(TouchRecord* touch);
};

class DoorHandle : public TouchValueBehaviour
{
public:
    EntranceDoor* door = nullptr;
    bool opened = false;

    void OnBeginHook() override;
    bool ClaimTouch(TouchRecord* touch) override;
    void UpdateHeldTouch(TouchRecord* touch) override;
    bool ReleaseTouch(TouchRecord* touch) override;
    void Open();
    // After a release: an opened handle stays down, a shut one springs back.
    virtual void OnOpenedRelease();
    virtual void OnClosedRelease();
};

void RegisterEntranceDoorClasses(XentraImage* image);
} // namespace Game
