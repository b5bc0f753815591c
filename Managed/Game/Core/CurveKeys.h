#pragma once
// Key queries of animation curves, which give every curve-timed sequence of
// the game its length, and TransformOffsetAccumulator, which drives one
// transform from a captured local pose plus offsets summed from several
// sources during a frame.

#include "Managed/VelmoEngine/Transform.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace Game
{
// The managed home of the three key queries.
class CurveKeys : public XentraObject
{
};

// The curve at t; a null curve raises System.NullReferenceException.
float CurveEvaluate(VelmoEngine::AnimationCurve* curve, float t);
// Time of the last key, value of the last key, value of the first key: 0
// for a curve without keys; a null curve raises the null-reference error.
float CurveGetEndTime(VelmoEngine::AnimationCurve* curve);
float CurveGetEndValue(VelmoEngine::AnimationCurve* curve);
float CurveGetStartValue(VelmoEngine::AnimationCurve* curve);

class TransformOffsetAccumulator : public XentraObject
{
public:
    VelmoEngine::Transform* target = nullptr;
    VelmoEngine::Vector3 basePosition = {};
    VelmoEngine::Quaternion baseRotation = {};
    VelmoEngine::Vector3 baseScale = {};
    VelmoEngine::Vector3 positionOffset = {};
    VelmoEngine::Quaternion rotationOffset = {0.0f, 0.0f, 0.0f, 1.0f};
    VelmoEngine::Vector3 scaleFactor = {1.0f, 1.0f, 1.0f};
    bool additiveScale = false;

    void Capture(VelmoEngine::Transform* transform);
    void AddOffsets(VelmoEngine::Vector3 position, VelmoEngine::Quaternion rotation, VelmoEngine::Vector3 scale);
    void Apply(float weight, VelmoEngine::Vector3 scaleWeight);
    void Restore();
    static VelmoEngine::Vector3 ClampNonNegative(VelmoEngine::Vector3 v);
};

void RegisterCurveKeyClasses(XentraImage* image);
} // namespace Game
