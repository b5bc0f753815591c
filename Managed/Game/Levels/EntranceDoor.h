#pragma once
// A level entrance's door: a tap on it enters the level it leads to (the
// level loader's transition, arriving by mode 1 at the door lowered by 2);
// a touch that starts on it and moves more than 5 % of the screen goes to
// the root's drag receiver instead, so dragging across a door scrolls the
// view. An optional entry gate may refuse the entry.

#include <cstdint>

#include "Managed/Game/Framework/TouchInput.h"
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

void RegisterEntranceDoorClasses(XentraImage* image);
} // namespace Game
