#pragma once
// The fingers as points on the play plane: every touch list the touch input
// manager hands over is turned into the points where the touches' world rays
// meet the vertical plane through the owner. Only the first `Count()`
// points belong to the current touches; older ones are left as they were.

#include <cstdint>

#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"
#include "Platform/Xentra/XentraRegistration.h"

class XentraList;

namespace Game
{
class TouchRecord;

class TouchPlanePointsModule : public BehaviourModule
{
public:
    static constexpr int32_t kPointCapacity = 20;

    XentraArrayRef<VelmoEngine::Vector3> points;
    XentraListRef<TouchRecord*> touches;
    VelmoEngine::Plane plane = {};

    void OnAttachHook() override;
    void OnTouches(XentraList* touchList);
    // The number of points that belong to the current touches.
    int32_t Count();
};

void RegisterTouchPlanePointsClasses(XentraImage* image);
} // namespace Game
