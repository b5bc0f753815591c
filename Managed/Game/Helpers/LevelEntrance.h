#pragma once
// A room's door or entrance. Arrive is called on the entrance through which
// the player arrives (with 0.5), found by its door's level; the music mixers read its mix value, which
// an arrival raises to the arrival's strength and which then settles back
// to the rest value; the elevator calls Refresh on both floor doors when it
// moves, so each door can follow the car.
//
// TravelTarget is where a touch control sends the player: StartTravel asks
// the level loader for the transition to its level (mode 1), focused on its
// focus object's position moved down by 2.

#include <cstdint>

#include "Managed/Game/Framework/ModularBehaviour.h"

namespace VelmoEngine
{
class Transform;
}

namespace Game
{
class LevelRecord;
class TravelTarget;

class LevelEntrance : public ModularBehaviour
{
public:
    float restMixValue = 0.0f;
    float settleSpeed = 0.5f;
    int32_t direction = 1;
    float mixValue = 0.0f;
    int32_t arrivals = 0;
    // The way through this entrance: its level is where the entrance leads,
    // its position the entrance's (a room's arrival finds the entrance
    // whose door leads back to the level just left).
    TravelTarget* door = nullptr;

    void OnBeginHook() override;
    void OnUpdateHook() override;
    virtual void Arrive(float strength);
    virtual float GetMixValue() { return mixValue; }
    virtual void Refresh() {}
};

class TravelTarget : public VelmoEngine::MonoBehaviour
{
public:
    LevelRecord* targetLevel = nullptr;
    VelmoEngine::Transform* focus = nullptr;

    void StartTravel();
};

void RegisterLevelEntranceClasses(XentraImage* image);
} // namespace Game
