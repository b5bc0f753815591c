#pragma once
// Rails: paths a rider is dragged along. A Rail wraps the BezierPath among
// its children, knows how far a drag moves along it (per curve, so travel
// is even in world units), which way a rider faces (RailAnchor children,
// blended by parameter) and where it meets other rails (RailJunction). A
// rider keeps its whole state in a RailMovementInfo and asks the
// RailManager to move it each frame.
//
// A rail whose path has no length cannot move anyone: it logs one error at
// start and leaves its riders where they are.

#include <cstdint>

#include "Managed/Game/Framework/GameRoot.h"
#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"
#include "Platform/Xentra/XentraRegistration.h"

namespace VelmoEngine
{
class Component;
}

namespace Game
{
class BezierPath;
class Rail;
class RailJunction;

struct RailMovementInfo
{
    VelmoEngine::Vector3 position;
    VelmoEngine::Quaternion rotation;
    Rail* rail;
    float parameter;
    bool forwardDepth;
    bool railLoops;
    float transition;
    float transitionStart;
    VelmoEngine::Vector2 junctionDirection;
};

class RailAnchor : public VelmoEngine::MonoBehaviour
{
public:
    float parameter = -1.0f;

    void SnapToRail();
    static int32_t CompareAnchors(RailAnchor* a, RailAnchor* b);
};

class RailJunctionEnd : public XentraObject
{
public:
    Rail* rail = nullptr;
    float parameter = 0.0f;

    VelmoEngine::Vector3 GetPoint();
    VelmoEngine::Vector3 GetPointSafe();
    VelmoEngine::Vector3 GetPointAt(float t);
};

class RailJunction : public VelmoEngine::MonoBehaviour
{
public:
    XentraArrayRef<RailJunctionEnd*> ends;
    VelmoEngine::Vector2 direction{1.0f, 0.0f};

    void Register();
    RailJunctionEnd* GetExitFor(Rail* rail);
};

// Which anchors a parameter lies between and how far: prev and next index
// into parameters (sorted ascending), u the blend. prev == next when the
// answer is one anchor's rotation.
struct AnchorBlend
{
    int32_t previous;
    int32_t next;
    float u;
};
AnchorBlend FindAnchorBlend(const float* parameters, int32_t count, bool loop, float t);

class Rail : public VelmoEngine::MonoBehaviour
{
public:
    BezierPath* path = nullptr;
    XentraArrayRef<RailAnchor*> anchors;
    XentraListRef<RailJunction*> junctions;
    VelmoEngine::Vector2 speedVector{1.0f, 0.0f};
    int32_t speedAxis = 0;
    float speed = 1.0f;
    XentraArrayRef<float> segmentFactors;
    XentraArrayRef<float> segmentStarts;
    float junctionTolerance = 1.0f;
    bool unusable = false;

    void Ctor();
    void CacheParts();
    void Prepare();
    RailMovementInfo Move(RailMovementInfo info, VelmoEngine::Vector2 input, VelmoEngine::Vector3 view);
    // Move with an explicit frame time (Move passes Time.deltaTime).
    RailMovementInfo MoveBy(RailMovementInfo info, VelmoEngine::Vector2 input, VelmoEngine::Vector3 view, float dt);
    float DistanceTo(VelmoEngine::Vector3 point);
    VelmoEngine::Vector3 GetPoint(float t);
    BezierPath* get_Path() { return path; }
    bool get_Loops();
    VelmoEngine::Quaternion GetRotation(float t);
    // Which anchors t lies between (the rail has at least one anchor).
    AnchorBlend AnchorBlendAt(float t);
    RailJunction* FindJunctionAt(float t, float tolerance);
    void AddJunction(RailJunction* junction);
    void RemoveJunction(RailJunction* junction);
    float CurveFactor(float t);
    // t after one step of travel: wrapped on a loop, else kept in [0, 0.999].
    float Advance(float t, float factor, float dt, VelmoEngine::Vector2 input);

    static VelmoEngine::Vector3 GetPointOn(VelmoEngine::Component* component, float t);
    static VelmoEngine::Vector3 GetNearestPositionOn(VelmoEngine::Component* component, VelmoEngine::Vector3 point);
    static float GetNearestParameterOn(VelmoEngine::Component* component, VelmoEngine::Vector3 point);

private:
    RailMovementInfo PlaceNear(RailMovementInfo info, VelmoEngine::Vector2 input, VelmoEngine::Vector3 view);
    BezierPath* PathOrRaise();
};

class RailManager : public Singleton<RailManager>
{
public:
    XentraArrayRef<Rail*> rails;

    void CollectRails();
    RailMovementInfo Move(RailMovementInfo* info, VelmoEngine::Vector2 input, VelmoEngine::Vector3 view);
    Rail* NearestRail(VelmoEngine::Vector3 point);
};

void RegisterRailClasses(XentraImage* image);
} // namespace Game
