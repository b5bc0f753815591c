#pragma once
// What the rooms' entrances do with their pop-scale parts.
//
// At a level's start the level loader hands its arrival mode to
// ApplyEntrancePartsForArrival: on the default arrival (mode 0) every
// entrance's part pops in; on an arrival by the level of origin (mode 1)
// the part of the entrance leading back there is hidden at once (the way
// the player came in needs no button) and the others pop in; other modes
// leave the parts as they start.
//
// EntrancePartTouch is the finger on a part: a touch that begins over the
// part's collider presses it down, and lifting that finger releases it.

#include <cstdint>

#include "Managed/Game/Framework/ModularBehaviour.h"

namespace Game
{
class LevelRecord;
class PressablePart;
class TouchRecord;

void ApplyEntrancePartsForArrival(int32_t arrivalMode, LevelRecord* origin);

class EntrancePartTouch : public VelmoEngine::MonoBehaviour
{
public:
    PressablePart* part = nullptr;
    int32_t fingerId = -1;
    int32_t presses = 0;

    void Ctor() { fingerId = -1; }
    void Awake();
    void OnTouches(XentraList* touches);

private:
    void LetGo();
};

void RegisterEntrancePartClasses(XentraImage* image);
} // namespace Game
