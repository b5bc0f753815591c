#pragma once
// A touch button that leads to another level: a finger that presses on its
// challenge target (unclaimed, as it begins) and is lifted over it
// completes the target's hold and starts the level loader's transition;
// lifted elsewhere it cancels the hold. It follows one touch at a time, at
// the second highest touch priority.

#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/Game/Framework/TouchInput.h"

namespace VelmoEngine
{
class Camera;
}

namespace Game
{
class ChallengeTarget;
class LevelRecord;

class LevelDoorButton : public ModularBehaviour
{
public:
    VelmoEngine::Camera* hitCamera = nullptr;
    ChallengeTarget* touchTarget = nullptr;
    LevelRecord* targetLevel = nullptr;
    TouchRecord* heldTouch = nullptr;

    void OnBeginHook() override;
    void RegisterTouchHandler();
    void HandleDoorTouch(XentraList* touches);
    void ShowTarget();

private:
    ChallengeTarget* Target();
};

void RegisterLevelDoorButtonClasses(XentraImage* image);
} // namespace Game
