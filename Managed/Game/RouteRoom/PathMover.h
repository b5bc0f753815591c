#pragma once
// A mover along a route of nodes.
//
// A RoutePath is an ordered list of route nodes (a point and a kind) with
// the seed its route choices draw from and an end margin. PathMover keeps
// the distance travelled along its current path: AddDistance moves it on
// (never past the end less the margin), SetPathAndAdvance starts a new path.
// Its path step, once a frame, places the mover's transform at its point on
// the path, reports every node left and reached since the last step (in
// path order), tells the subclass that it moved, and marks it stopped at the
// end (state 2) once it is there.

#include <cstdint>

#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"
#include "Platform/Xentra/XentraRegistration.h"

namespace Game
{
class RouteNode : public XentraObject
{
public:
    VelmoEngine::Transform* point = nullptr;
    int32_t kind = 0;
};

class RoutePath : public VelmoEngine::MonoBehaviour
{
public:
    XentraArrayRef<RouteNode*> nodes;
    int32_t seed = 0;
    float endMargin = 0.0f;

    int32_t NodeCount() { return static_cast<int32_t>(nodes.Length()); }
    // The path's length through its nodes' points (0 with fewer than two).
    float ComputeLength();
    // The point at a distance along the path, clamped to its ends.
    VelmoEngine::Vector3 PointAt(float distance);
};

// A colour and two values shown by whatever rides the path.
class PathAppearance : public XentraObject
{
public:
    VelmoEngine::Color color = {1.0f, 1.0f, 1.0f, 1.0f};
    float valueA = 0.0f;
    float valueB = 0.0f;

    void Ctor() { color = {1.0f, 1.0f, 1.0f, 1.0f}; }
};

class PathMover : public ModularBehaviour
{
public:
    RoutePath* path = nullptr;
    float position = 0.0f;
    float length = 0.0f;
    int32_t state = 0; // 0 idle, 1 travelling, 2 stopped at the end
    float startFraction = 0.0f;
    PathAppearance* appearance = nullptr;
    int32_t segmentIndex = 0;
    float stepPosition = 0.0f;
    XentraObject* data = nullptr;
    bool dataFlag = false;

    void Ctor();
    void OnInitHook() override;
    void OnUpdateHook() override;

    void AddDistance(XentraObject* record, bool flag, float distance);
    float GetNormalizedPosition() { return position / length; }
    void SetPathAndAdvance(RoutePath* newPath, float distance);
    // The once-a-frame path step (the first per-frame hook runs it).
    void PathStep();

    virtual void OnNodeReached(RouteNode* node) {}
    virtual void OnNodeLeft(RouteNode* node) {}
    // The moved hook (the signed distance moved) and the stop hook.
    virtual void OnMoved(float moved) {}
    virtual void OnStopped(float moved) {}

private:
    float EndPosition() { return path ? length - path->endMargin : length; }
    float NodeDistance(int32_t index);
    void CrossNodes();
};

void RegisterPathMoverClasses(XentraImage* image);
} // namespace Game
