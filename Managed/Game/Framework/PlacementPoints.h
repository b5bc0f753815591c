#pragma once
// Placement points laid out in a scene, in groups, and the behaviour that
// keeps them and picks a point of a group: the first unflagged one in
// order, or one drawn by weight.

#include <cstdint>

#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/VelmoEngine/Curves.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
class PlacementPoint : public XentraObject
{
public:
    VelmoEngine::Transform* anchor = nullptr;
    int32_t attachSelector = 0;
    int32_t mode = 0;
    bool flagged = false;
    VelmoEngine::AnimationCurve* path = nullptr;
    VelmoEngine::Vector3 offset{};
    VelmoEngine::Vector3 scale{1.0f, 1.0f, 1.0f};
    VelmoEngine::Vector3 target{};
    float weight = 1.0f;

    void Ctor()
    {
        scale = VelmoEngine::Vector3{1.0f, 1.0f, 1.0f};
        weight = 1.0f;
    }
};

class PlacementPointGroup : public XentraObject
{
public:
    int32_t id = 0;
    XentraListRef<PlacementPoint*> points;

    void Ctor() {}
};

class PlacementPointSettings : public XentraObject
{
public:
    XentraListRef<PlacementPointGroup*> groups;
};

class PlacementPointSet : public ModularBehaviour
{
public:
    PlacementPointSettings* settings = nullptr;

    // The group of the id's point: in order, the first unflagged point;
    // otherwise (or when all are flagged) a draw weighted by the points'
    // weights. Null when no group has the id or it has no points.
    PlacementPoint* PickPoint(int32_t groupId, bool inOrder);
    // The weighted draw for a number r in [0, total weight].
    static PlacementPoint* WeightedPick(XentraListRef<PlacementPoint*> points, float r, int32_t fallbackIndex);
    void OnDrawGizmos();
};

void RegisterPlacementPointClasses(XentraImage* image);
} // namespace Game
