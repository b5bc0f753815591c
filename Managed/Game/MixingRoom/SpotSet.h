#pragma once
// SpotSet: the places in the mixing room the creature walks between, in
// keyed groups (group 1 for the machine's view, group 2 for the creature's).
// Each spot has the curves the creature leaves and arrives along, the
// offset it walks in from, its scale and a weight for random picks.

#include <cstdint>

#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class AnimationCurve;
class Transform;
} // namespace VelmoEngine

namespace Game
{
class CreatureSpot : public XentraObject
{
public:
    VelmoEngine::Transform* transform = nullptr;
    int32_t anchorKind = 0;
    int32_t kind = 0;
    bool screenCheck = false;
    VelmoEngine::AnimationCurve* enterCurve = nullptr;
    VelmoEngine::AnimationCurve* exitCurve = nullptr;
    VelmoEngine::Vector3 offset{};
    VelmoEngine::Vector3 scale{1.0f, 1.0f, 1.0f};
    VelmoEngine::Vector3 target{};
    float weight = 1.0f;
};

class SpotGroup : public XentraObject
{
public:
    int32_t key = 0;
    XentraArrayRef<CreatureSpot*> spots;
};

class SpotSet : public VelmoEngine::MonoBehaviour
{
public:
    XentraArrayRef<SpotGroup*> groups;

    // With preferUnchecked the group's first spot without a screen check;
    // otherwise (or when there is none) a spot drawn by weight, uniformly
    // when the weights select none. Null when no group has the key.
    CreatureSpot* Pick(int32_t groupKey, bool preferUnchecked);
};

void RegisterSpotSetClasses(XentraImage* image);
} // namespace Game
