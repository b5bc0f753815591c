#pragma once
// The search every touch handler starts with: the first touch of the frame's
// list that began this frame, that no handler before it claimed, and that
// lands on the handler's object. Finding takes nothing: the handler claims
// the touch itself (or leaves it, for a tap that others may also see).
//
// A handler that takes every such touch of the frame passes a cursor: the
// search starts at it and leaves it past the touch found, so that each touch
// is looked at once, in list order, as a plain walk of the list would.

#include <cstdint>

#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/VelmoEngine/PhysicsApi.h"

namespace Game
{
// How far a touch's ray reaches into the room.
constexpr float kTouchReach = 100.0f;

// The first began, unclaimed touch from *from (the start when null) that the
// test accepts; null for none. The test sees only such touches.
template<class Accepts>
TouchRecord* FindBeganTouch(XentraListRef<TouchRecord*> touches, Accepts&& accepts, int32_t* from = nullptr)
{
    for (int32_t i = from ? *from : 0; i < touches.Count(); ++i)
    {
        TouchRecord* touch = touches.At(i);
        if (!touch || touch->claimed || touch->phase != TouchRecord::kBegan || !accepts(touch))
            continue;
        if (from)
            *from = i + 1;
        return touch;
    }
    if (from)
        *from = touches.Count();
    return nullptr;
}

// The same for a touch whose ray (from the touch camera) hits the collider
// within the reach; the hit is written to *hit when given. A missing
// collider is hit by no touch.
TouchRecord* FindBeganTouchOn(XentraListRef<TouchRecord*> touches, VelmoEngine::Collider* collider, VelmoEngine::RaycastHit* hit = nullptr,
                              int32_t* from = nullptr);
} // namespace Game
