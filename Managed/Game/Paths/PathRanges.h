#pragma once
// A stretch of a path between two parameters, optionally only within
// maxDistance of the path: whether a position is inside it, and how far
// along it a position is (0 at its start, 1 at its end). PathRangeTrigger
// watches a list of transforms and fires enter, stay and exit events with
// its own object and the progress along the stretch (targets inside at
// start fire enter once; the first pass fires no exits).

#include <cstdint>

#include "Managed/VelmoEngine/Events.h"
#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class Transform;
}

namespace Game
{
class BezierPath;

class PathRangeEvent : public VelmoEngine::Events::VelmoEventN<XentraObject*, float>
{
};

class PathRange : public VelmoEngine::MonoBehaviour
{
public:
    BezierPath* path = nullptr;
    float start = 0.0f;
    float end = 1.0f;
    float maxDistance = 1.0f;
    bool limitDistance = true;

    void Ctor();
    bool IsInside(VelmoEngine::Vector3 position);
    float GetRangeParameter(VelmoEngine::Vector3 position);
    bool InRange(float t) { return start <= t && t <= end; }
    float NormalizeParameter(float t);

private:
    BezierPath* PathOrRaise();
};

class PathRangeTrigger : public PathRange
{
public:
    enum Fired
    {
        kNone,
        kEnter,
        kStay,
        kExit
    };

    XentraArrayRef<VelmoEngine::Transform*> targets;
    PathRangeEvent* onEnter = nullptr;
    PathRangeEvent* onStay = nullptr;
    PathRangeEvent* onExit = nullptr;
    XentraArrayRef<bool> insideFlags;

    void Ctor();
    void Start();
    void Update() { CheckTargets(false); }
    void CheckTargets(bool initial);
    // The event a target's change fires; the initial pass fires no exit.
    static Fired EventFor(bool wasInside, bool inside, bool initial);
};

void RegisterPathRangeClasses(XentraImage* image);
} // namespace Game
