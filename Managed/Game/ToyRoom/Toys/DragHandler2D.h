#pragma once
// The toy room's drag handler: every new unclaimed touch that lands on a
// toy (the nearest collider of the drag layers within `pickRadius` of the
// finger's point on z 0 whose body carries a Toy) is claimed and dragged by
// a handle of its own, a spring drag that pulls the toy's target joint
// after the finger and tells the toy when the drag begins, moves and ends.
// A handle carries its touch (TouchDragController::Touch) and the grab
// offset; the handles are kept for reuse. Several fingers drag several
// toys at once. Its touch priority is above the drag service's, which
// takes what the toys leave.

#include <cstdint>

#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/VelmoEngine/Physics2DApi.h"

class XentraList;

namespace Game
{
class SpringDrag2D;
class TouchHandlerDelegate;
class TouchRecord;

class DragHandler2D : public ModularBehaviour
{
public:
    VelmoEngine::LayerMask dragLayers = {1 << 12};
    float pickRadius = 0.5f;
    XentraListRef<SpringDrag2D*> activeHandles;
    XentraListRef<SpringDrag2D*> freeHandles;
    XentraArrayRef<XentraObject*> overlapResults;
    VelmoEngine::ContactFilter2D contactFilter = {};
    TouchHandlerDelegate* touchHandler = nullptr;

    void Ctor() { dragLayers.m_Mask = 1 << 12; pickRadius = 0.5f; }
    void OnInitHook() override;
    void OnUpdate2Hook() override;
    void OnTouches(XentraList* touches);
    // The toy's object under the finger, or null.
    VelmoEngine::GameObject* PickToy(TouchRecord* touch);
    int32_t ActiveCount() { return activeHandles ? activeHandles.Count() : 0; }
    void OnTeardownHook() override;
};

void RegisterDragHandler2DClasses(XentraImage* image);
} // namespace Game
