#pragma once
// A touch slider that moves a part (a drawer, a pull cord, a panel): the
// slider's smoothed value, shaped by its response curve, becomes a travel
// along a local direction, and the part's local position follows. Others
// ask whether it is pulled out beyond a fifth of its travel.
//
// A slide distance of 0 moves nothing and reads 0, never pulled (the output
// would be 0 / 0).

#include "Managed/Game/Helpers/TouchValueBehaviour.h"

namespace VelmoEngine
{
class Transform;
}

namespace Game
{
class TouchSlideMover : public TouchValueBehaviour
{
public:
    VelmoEngine::Transform* slideTarget = nullptr;
    float slideDistance = 1.0f;
    VelmoEngine::Vector3 slideDirection{0.0f, 1.0f, 0.0f};
    VelmoEngine::Vector2 valueRangeOverride{0.0f, 1.0f};
    bool invertDragOverride = false;
    float travel = 0.0f;
    VelmoEngine::Vector3 restPosition{};

    void Ctor();
    void OnBeginHook() override;
    void OnUpdateHook() override;
    bool IsPulled() { return PulledAt(travel, slideDistance); }
    // As a level source (a drawer's glow): its output value.
    float GetLevel() { return outputValue; }

    // The travel as a share of the distance; 0 for no distance.
    static float SlideOutput(float travel, float distance) { return distance != 0.0f ? travel / distance : 0.0f; }
    static bool PulledAt(float travel, float distance) { return SlideOutput(travel, distance) > 0.2f; }

private:
    void UpdateSlide();
};

void RegisterTouchSlideMoverClasses(XentraImage* image);
} // namespace Game
