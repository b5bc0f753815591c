#pragma once
// Facing along a path and markers placed on it.
//
// SplineFacing is a path parameter and a direction computed there: toward
// a look target (source 1), or from the path's tangent and side (source
// 2, by facing type), plus an offset, normalised. SplinePlacer puts one
// marker object per facing entry on its path as the scene starts, turned
// to the entry's direction; the marker keeps its path parameter for the
// behaviours that use it.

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
class BezierPath;

class SplineFacing : public XentraObject
{
public:
    enum FacingType : int32_t
    {
        kTangent = 0,
        kReversedTangent = 1,
        kSide = 2,
        kReversedSide = 3,
        kReversedCross = 4,
        kCross = 5
    };
    enum FacingSource : int32_t
    {
        kTowardTarget = 1,
        kFromPath = 2
    };

    float pathParameter = 0.0f;
    VelmoEngine::Vector3 direction = {0.0f, 0.0f, 1.0f};
    VelmoEngine::Vector3 offset = {};
    VelmoEngine::Vector3 secondVector = {0.0f, 0.0f, 1.0f};
    VelmoEngine::Transform* lookTarget = nullptr;
    int32_t facingType = 0;
    int32_t facingSource = 0;

    void Ctor();
    void CtorWithDirection(float parameter, float x, float y, float z);
    void CtorCopy(SplineFacing* other);
    bool Compute(BezierPath* path);
};

// What the placer leaves on the path: its parameter there.
class PathMarker : public VelmoEngine::MonoBehaviour
{
public:
    float pathParameter = 0.0f;
};

class SplinePlacer : public VelmoEngine::MonoBehaviour
{
public:
    BezierPath* path = nullptr;
    XentraArrayRef<SplineFacing*> facings;

    void Place();
    PathMarker* CreateChild();
};

void RegisterPathPlacingClasses(XentraImage* image);
} // namespace Game
