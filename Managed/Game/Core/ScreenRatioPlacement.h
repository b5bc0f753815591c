#pragma once
// Placement that follows the screen's shape. AspectTracker turns the main
// camera's aspect into a factor between 0 (aspectMin, the 4:3 layout) and 1
// (aspectMax, the widest) and re-applies its followers when it changes;
// each AspectFollower blends its pose from the scene pose toward a
// reference transform by that factor. Followers register in the root's
// deferred start, after the tracker has begun. ScreenClassToggle, in
// "Start", keeps its object active only on screens of its class (1 narrower
// than 1.4666667, 2 the rest).

#include <cstdint>

#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class Camera;
class Transform;
} // namespace VelmoEngine

namespace Game
{
class AspectFollower;

class AspectTracker : public ModularBehaviour
{
public:
    VelmoEngine::Camera* trackedCamera = nullptr;
    float lastAspect = 0.0f;
    // The followers, held as their base so the two classes need no order.
    XentraListRef<ModularBehaviour*> followers;
    float aspectMin = 1.3333f;
    float aspectMax = 2.1f;
    bool useStoredFactor = false;
    float factor = 0.0f;
    float appliedFactor = 0.0f;

    void OnBeginHook() override;
    void OnUpdateHook() override;
    float ComputeFactor();
    void Register(AspectFollower* follower);
    // The clamped factor of an aspect between the two bounds; with equal
    // bounds 0 at or below them and 1 above.
    float FactorOf(float aspect) const;

private:
    float CameraAspect();
};

class AspectPoseBlend : public XentraObject
{
public:
    bool blendPosition = true;
    bool blendScale = false;
    bool blendRotation = false;
    VelmoEngine::Transform* reference = nullptr;
    VelmoEngine::Vector3 capturedPosition = {};
    VelmoEngine::Vector3 capturedScale = {};
    VelmoEngine::Quaternion capturedRotation = {};
    VelmoEngine::Transform* driven = nullptr;

    void Capture(VelmoEngine::Transform* transform);
    void BlendPosition(float t);
    void BlendScale(float t);
    void BlendRotation(float t);
};

class AspectFollower : public ModularBehaviour
{
public:
    AspectPoseBlend* blend = nullptr;
    bool drawGizmo = true;
    AspectTracker* tracker = nullptr;

    void Ctor();
    void OnInitHook() override;
    void OnDeferredStartHook() override;
    void Apply();
    void OnDrawGizmos();
};

class ScreenClassToggle : public VelmoEngine::MonoBehaviour
{
public:
    int32_t screenClass = 1;

    void Start();
    static int32_t ClassOf(int32_t width, int32_t height);
};

void RegisterScreenRatioPlacementClasses(XentraImage* image);
} // namespace Game
