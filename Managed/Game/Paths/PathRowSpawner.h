#pragma once
// PathRowSpawner sets a row of copies of a prefab along a stretch of a path
// (the stretch of a path range), evenly spaced in world distance and
// optionally turned along the path or its side; each run adds a row. A
// spacing that makes no progress stops after 10000 copies.
//
// RotationCurves: three curves giving an Euler rotation over time, each
// axis optionally scaled by the caller; an infinite time reads twice the
// curves' duration before the start or after the end.

#include <cstdint>

#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class AnimationCurve;
class GameObject;
} // namespace VelmoEngine

namespace Game
{
class BezierPath;
class PathRange;

class PathRowSpawner : public VelmoEngine::MonoBehaviour
{
public:
    static constexpr int32_t kMaxCopies = 10000;

    BezierPath* path = nullptr;
    PathRange* spawnRange = nullptr;
    VelmoEngine::GameObject* prefab = nullptr;
    float spacing = 1.0f;
    VelmoEngine::Vector3 worldOffset{};
    VelmoEngine::Vector3 localOffset{};
    int32_t orientation = 0;

    void Ctor() { spacing = 1.0f; }
    void Start() { SpawnRow(); }
    // The number of copies made.
    int32_t SpawnRow();
};

class RotationCurves : public XentraObject
{
public:
    VelmoEngine::AnimationCurve* curveX = nullptr;
    bool scaleX = false;
    VelmoEngine::AnimationCurve* curveY = nullptr;
    bool scaleY = false;
    VelmoEngine::AnimationCurve* curveZ = nullptr;
    bool scaleZ = false;
    float cachedDuration = -1.0f;

    void Ctor() { cachedDuration = -1.0f; }
    VelmoEngine::Quaternion Evaluate(float time, float scale);
    VelmoEngine::Quaternion EvaluateNormalized(float u, float scale);
    float GetDuration();
    float ComputeDuration();
    // The axis angles at the time (what Evaluate turns into a rotation).
    VelmoEngine::Vector3 Angles(float time, float scale);
};

void RegisterPathRowSpawnerClasses(XentraImage* image);
} // namespace Game
