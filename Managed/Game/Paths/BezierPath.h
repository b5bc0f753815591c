#pragma once
// A route made of cubic Bezier curves in the space of the path's object.
//
// points holds 3C + 1 control points for C curves: curve k uses 3k..3k+3;
// every third point is an anchor and the two around it are its handles,
// which share the anchor's tangent mode. The parameter t runs 0..1 with an
// equal share per curve (not per length). World positions go through the
// path matrix and the bound points sampled at the first query, and never
// again: moving the path or a bound transform later changes no result.
//
// Queries allocate nothing; GetNearestParameter costs 10 + 4n evaluations.
// The editing operations keep the point layout and the tangent modes
// consistent; SetControlPoint (and what is built on it) raises Changed.

#include <cstdint>

#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"
#include "Platform/Xentra/XentraRegistration.h"

namespace VelmoEngine
{
class Transform;
}

namespace Game
{
class PathFollower;

enum TangentMode : int32_t
{
    kTangentAligned = 0,
    kTangentMirrored = 1,
    kTangentFree = 2
};

// One per control point: lets the point follow a scene transform.
class ControlPointBinding : public XentraObject
{
public:
    bool useTransform = false;
    VelmoEngine::Transform* target = nullptr;
    bool isBound = false;
    VelmoEngine::Vector3 worldPosition{};
    VelmoEngine::Vector3 localPosition{};
    VelmoEngine::Vector3 previousWorldPosition{};

    static ControlPointBinding* New();
    bool Refresh(VelmoEngine::Transform* pathTransform);
    bool IsBound() { return useTransform && isBound; }
    VelmoEngine::Vector3 WorldPosition() { return worldPosition; }
    VelmoEngine::Vector3 LocalPosition() { return localPosition; }
    void SetWorldPosition(VelmoEngine::Vector3 p);
    void Translate(VelmoEngine::Vector3 delta);
    VelmoEngine::Vector3 GetDisplacement() { return previousWorldPosition - worldPosition; }
};

struct PathPoint
{
    VelmoEngine::Vector3 position;
    float parameter;
};

class PathChangedHandler : public XentraMulticastDelegate
{
public:
    void Invoke();
};

struct BezierMath
{
    static VelmoEngine::Vector3 GetQuadraticPoint(VelmoEngine::Vector3 p0, VelmoEngine::Vector3 p1, VelmoEngine::Vector3 p2, float t);
    static VelmoEngine::Vector3 GetQuadraticDerivative(VelmoEngine::Vector3 p0, VelmoEngine::Vector3 p1, VelmoEngine::Vector3 p2,
                                                       float t);
    static VelmoEngine::Vector3 GetCubicPoint(VelmoEngine::Vector3 p0, VelmoEngine::Vector3 p1, VelmoEngine::Vector3 p2,
                                              VelmoEngine::Vector3 p3, float t);
    static VelmoEngine::Vector3 GetCubicDerivative(VelmoEngine::Vector3 p0, VelmoEngine::Vector3 p1, VelmoEngine::Vector3 p2,
                                                   VelmoEngine::Vector3 p3, float t);
};

class BezierPath : public VelmoEngine::MonoBehaviour
{
public:
    XentraListRef<PathFollower*> followers;
    XentraListRef<VelmoEngine::Vector3> points;
    XentraListRef<int32_t> modes;
    bool loop = false;
    XentraListRef<ControlPointBinding*> bindings;
    bool reverse = false;
    bool useParameterOffset = false;
    float parameterOffset = 0.0f;
    VelmoEngine::Vector3 pointOffset{};
    VelmoEngine::Transform* pathTransform = nullptr;
    VelmoEngine::Matrix4x4 pathMatrix{};
    float tangentScale = 0.5f;
    bool editBoundPoints = false;
    bool parentHandlesToAnchors = false;
    int32_t scaleSource = 0;
    XentraListRef<PathChangedHandler*> changedHandlers;
    // Advanced by every edit of the points, modes or loop, so that what is
    // built from the path (a bent mesh) sees that it changed.
    int32_t changeCount = 0;
    VelmoEngine::Color displayColour{1.0f, 1.0f, 1.0f, 1.0f};
    bool displayPath = true;
    float displayHandleSize = 2.0f;
    bool displayHandles = true;
    VelmoEngine::Vector3 cachedPosition{};
    VelmoEngine::Quaternion cachedRotation{0.0f, 0.0f, 0.0f, 0.0f};
    VelmoEngine::Vector3 cachedScale{};
    bool hasPathMatrix = false;
    bool isPrepared = false;

    // ---- queries (world space) ----
    VelmoEngine::Vector3 SplineGetPoint(float t);
    float GetNearestParameter(int32_t samples, VelmoEngine::Vector3 point);
    VelmoEngine::Vector3 GetNearestPosition(int32_t samples, VelmoEngine::Vector3 point);
    PathPoint GetNearestPoint(int32_t samples, VelmoEngine::Vector3 point);
    VelmoEngine::Vector3 GetDirection(bool clampEnd, float t);
    VelmoEngine::Vector3 GetSideDirection(bool clampEnd, float t);
    VelmoEngine::Vector3 GetVelocity(float t);
    bool get_Loop() { return loop; }
    void set_Loop(bool value);
    int32_t get_CurveCount() { return (points.Count() - 1) / 3; }

    // ---- control points ----
    int32_t get_ControlPointCount() { return points.Count(); }
    VelmoEngine::Vector3 GetControlPoint(int32_t index);
    VelmoEngine::Vector3 GetLocalControlPoint(int32_t index);
    VelmoEngine::Vector3 GetWorldControlPoint(int32_t index);
    bool IsControlPointBound(int32_t index) { return bindings.At(index)->IsBound(); }
    void WriteControlPoint(int32_t index, VelmoEngine::Vector3 p);
    void SetControlPoint(int32_t index, VelmoEngine::Vector3 p);
    void SetControlPointRelative(int32_t index, VelmoEngine::Vector3 a, VelmoEngine::Vector3 b) { SetControlPoint(index, a - b); }
    void MoveControlPoint(int32_t index, VelmoEngine::Vector3 delta);
    void SetControlPoints(XentraArrayRef<VelmoEngine::Vector3> values);
    void TranslateControlPoints(VelmoEngine::Vector3 delta);
    int32_t GetControlPointMode(int32_t index) { return modes.At((index + 1) / 3); }
    void SetControlPointMode(int32_t index, int32_t mode);
    int32_t CurveStartIndex(int32_t curve) { return curve * 3; }
    void AddCurve() { InsertCurve(get_CurveCount()); }
    void InsertCurve(int32_t curve);
    void RemoveFirstCurve() { RemoveCurve(0); }
    void RemoveLastCurve() { RemoveCurve(get_CurveCount()); }
    void RemoveCurve(int32_t anchor);
    void ClearControlPoints();
    void ResetPath();
    XentraArrayRef<VelmoEngine::Vector3> GetOffsetControlPoints();
    XentraArrayRef<VelmoEngine::Transform*> CreatePointObjects();
    void EnforceMode(int32_t index);

    // ---- changes and followers ----
    void add_Changed(PathChangedHandler* handler);
    void RaiseChanged();
    void MarkChanged() { changeCount = static_cast<int32_t>((static_cast<int64_t>(changeCount) + 1) % 2147483647); }
    bool HasPathMatrix() { return hasPathMatrix; }
    VelmoEngine::Vector3 CachedPosition() { return cachedPosition; }
    VelmoEngine::Quaternion CachedRotation() { return cachedRotation; }
    VelmoEngine::Vector3 CachedScale() { return cachedScale; }
    void RegisterFollower(PathFollower* follower);
    void UnregisterFollower(PathFollower* follower);
    void NotifyFollowers();

    void PrepareQueries();
    void UpdatePathMatrix(bool notify);
    float SearchNearestParameter(int32_t n, VelmoEngine::Vector3 point, float a, float b);

private:
    VelmoEngine::Vector3 ChosenScale(VelmoEngine::Transform* t);
    bool IsBoundAt(int32_t index) { return IsControlPointBound(index); }
};

// The base of everything that follows a path.
class PathFollower : public VelmoEngine::MonoBehaviour
{
public:
    BezierPath* path = nullptr;
    // Where a room's arrival put the follower on its path, and which way it
    // walks from there (the counter counts steps since the direction was set).
    float startParameter = 0.0f;
    VelmoEngine::Vector3 startPosition{};
    VelmoEngine::Quaternion startRotation{0.0f, 0.0f, 0.0f, 1.0f};
    int32_t direction = 0;
    int32_t directionSteps = 0;

    virtual void SetPath(BezierPath* newPath);
    virtual void OnPathChanged() {}
    virtual void OnFollowStarted() {}
    virtual void OnFollowStopped() {}
    virtual void SetPathStart(float parameter, VelmoEngine::Vector3 position, VelmoEngine::Quaternion rotation)
    {
        startParameter = parameter;
        startPosition = position;
        startRotation = rotation;
    }
    virtual void SetDirection(int32_t value)
    {
        direction = value;
        directionSteps = 0;
    }
    // Receivers of a walk order and its stop (scene or animation events).
    virtual void FollowMove(float, float, float, float, float, float, float, float) {}
    virtual void FollowStop() {}
};

void RegisterBezierPathClasses(XentraImage* image);
} // namespace Game
