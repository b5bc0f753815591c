#pragma once
// Keyed directions along a path: each key names a path parameter and a
// direction to face there; Evaluate blends the two keys around a
// parameter (wrapping across the ends of a looped path). A key's
// direction is fixed, aimed at a target, or one of the path's own axes,
// recomputed by Refresh.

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

class PathKey : public XentraObject
{
public:
    enum Mode : int32_t
    {
        kFixed = 0,
        kAimAtTarget = 1,
        kPathAxis = 2
    };

    float time = 0.0f;
    VelmoEngine::Vector3 direction{0.0f, 0.0f, 1.0f};
    VelmoEngine::Vector3 offset{};
    VelmoEngine::Vector3 baseDirection{0.0f, 0.0f, 1.0f};
    VelmoEngine::Transform* target = nullptr;
    int32_t axis = 0;
    int32_t mode = kFixed;

    static PathKey* New(float time, VelmoEngine::Vector3 direction);
    void Ctor();
    bool Refresh(BezierPath* path);
};

class PathKeyTable : public VelmoEngine::MonoBehaviour
{
public:
    BezierPath* path = nullptr;
    XentraListRef<PathKey*> keys;

    void Ctor();
    VelmoEngine::Vector3 Evaluate(float t);
    void RefreshKeys();
    int32_t KeyCount() { return keys.Count(); }
    PathKey* GetKey(int32_t index);
    XentraListRef<PathKey*> Keys() { return keys; }
    void AddKey(float time, VelmoEngine::Vector3 direction);
    void InsertKey(int32_t index, PathKey* key);
    void SetKeyDirection(int32_t index, float time, VelmoEngine::Vector3 direction);
    void SetKeyTarget(int32_t index, VelmoEngine::Transform* target, float time);
    void SetKeyAxis(int32_t index, int32_t axis, float time);
    void SetKeyMode(int32_t index, int32_t mode);
    void RemoveKey(int32_t index);

private:
    // The key at index for a setter; logs and answers null outside the list.
    PathKey* KeyForSetter(int32_t index);
};

void RegisterPathKeyTableClasses(XentraImage* image);
} // namespace Game
