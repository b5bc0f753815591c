#pragma once
// A room's door or entrance. Arrive is called on the entrance through which
// the player arrives (with 0.5); the music mixers read its mix value, which
// an arrival raises to the arrival's strength and which then settles back
// to the rest value; the elevator calls Refresh on both floor doors when it
// moves, so each door can follow the car.

#include <cstdint>

#include "Managed/Game/Framework/ModularBehaviour.h"

namespace Game
{
class LevelEntrance : public ModularBehaviour
{
public:
    float restMixValue = 0.0f;
    float settleSpeed = 0.5f;
    int32_t direction = 1;
    float mixValue = 0.0f;
    int32_t arrivals = 0;

    void OnBeginHook() override;
    void OnUpdateHook() override;
    virtual void Arrive(float strength);
    virtual float GetMixValue() { return mixValue; }
    virtual void Refresh() {}
};

void RegisterLevelEntranceClasses(XentraImage* image);
} // namespace Game
