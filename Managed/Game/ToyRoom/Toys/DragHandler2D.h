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
//
// A finger that lands on a slime (within its touch radius) drags it the
// same way and is told to the slime as a touch, unless a toy lies nearer
// the finger (a finger on a toy beside a slime takes the toy); further
// fingers on a slime already dragged only join its touches (a pinch), and
// when the dragging finger lifts while others stay, the next of them
// carries the drag on.

#include <cstdint>

#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/VelmoEngine/Physics2DApi.h"

class XentraList;

namespace Game
{
class SlimeMonster;
class SpringDrag2D;
class TouchDragController;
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
    // The slime each active handle drags (null for a toy), and the further
    // fingers on dragged slimes with their slimes.
    XentraListRef<SlimeMonster*> handleSlimes;
    XentraListRef<TouchDragController*> fingerHandles;
    XentraListRef<SlimeMonster*> fingerSlimes;

    // What a finger drags now (the latest drag's body), for the slimes'
    // attention; null while nothing is dragged.
    static VelmoEngine::Transform* draggedNow;

    void Ctor() { dragLayers.m_Mask = 1 << 12; pickRadius = 0.5f; }
    void OnInitHook() override;
    void OnUpdate2Hook() override;
    void OnTouches(XentraList* touches);
    // The toy's object under the finger, or null.
    VelmoEngine::GameObject* PickToy(TouchRecord* touch);
    // The room's slime the finger lands on, or null.
    SlimeMonster* PickSlime(TouchRecord* touch);
    // What a new finger drags: the nearer of the toy and the slime under
    // it (a slime as near as the toy wins); `slime` is the dragged slime,
    // null for a plain toy.
    VelmoEngine::GameObject* PickTarget(TouchRecord* touch, SlimeMonster** slime);
    int32_t ActiveCount() { return activeHandles ? activeHandles.Count() : 0; }
    void OnTeardownHook() override;

private:
    // The nearest toy body within `pickRadius` and the nearest slime within
    // its touch reach, each with its squared distance from the finger.
    VelmoEngine::GameObject* NearestToy(TouchRecord* touch, float* distanceSq);
    SlimeMonster* NearestSlime(TouchRecord* touch, float* distanceSq);
    bool BeginDrag(VelmoEngine::GameObject* target, TouchRecord* record, SlimeMonster* slime);
    void JoinSlime(SlimeMonster* slime, TouchRecord* record);
    void StepFingers();
    // The ended handle's slime hears the lift; true when another finger on
    // it carries the drag on.
    bool HandOver(SpringDrag2D* handle, SlimeMonster* slime);
};

void RegisterDragHandler2DClasses(XentraImage* image);
} // namespace Game
