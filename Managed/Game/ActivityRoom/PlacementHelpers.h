#pragma once
// Layout and display helpers of the activity room's props.
//
// CameraViewportAnchor / CameraDepthAnchor: hold a prop at a corner, an edge
// or the centre of the view (anchor 0, 1, 2 = viewport 0, 0.5, 1) plus an
// offset in world units, whatever the screen's shape. StretchBetween: keeps
// a stretchy part between its base and an end carried by a reference.
// SineBob: a vertical bob. FrameRateGraph: frame-rate samples for a shader
// that draws them as a graph.

#include <cstdint>

#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"
#include "Platform/Xentra/XentraRegistration.h"

namespace VelmoEngine
{
class Camera;
class Material;
class Transform;
} // namespace VelmoEngine

namespace Game
{
class CameraViewportAnchor : public VelmoEngine::MonoBehaviour
{
public:
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    VelmoEngine::Camera* viewCamera = nullptr;
    bool snapToPixels = false;
    int32_t anchorX = 0;
    int32_t anchorY = 0;
    bool refreshInEditor = false;

    void OnStart();
    void OnUpdate();
    void Place();
    void Capture();
    VelmoEngine::Vector3 AnchorPoint(float depth);
};

class CameraDepthAnchor : public VelmoEngine::MonoBehaviour
{
public:
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    float depthBias = 0.0f;
    VelmoEngine::Camera* viewCamera = nullptr;
    int32_t anchorX = 0;
    int32_t anchorY = 0;
    float depth = 0.0f;

    void OnStart();
    void Place();
    void Capture();
    VelmoEngine::Vector3 ViewportPoint(float x, float y, float atDepth);
};

class StretchBetween : public VelmoEngine::MonoBehaviour
{
public:
    VelmoEngine::Transform* endPoint = nullptr;
    VelmoEngine::Transform* reference = nullptr;
    VelmoEngine::Transform* stretchPart = nullptr;
    VelmoEngine::Vector3 endInReference{};
    VelmoEngine::Vector3 baseScale{};
    float startDistance = 0.0f;
    VelmoEngine::Vector3 endInStretchPart{};

    void Capture();
    void Apply();
};

class SineBob : public VelmoEngine::MonoBehaviour
{
public:
    float amplitude = 1.0f;
    float frequency = 1.0f;
    VelmoEngine::Vector3 startLocalPosition{};

    void OnStart();
    void OnUpdate();
};

class FrameRateGraph : public VelmoEngine::MonoBehaviour
{
public:
    int32_t sampleCount = 99;
    int32_t frameInterval = 5;
    XentraArrayRef<float> samples;
    VelmoEngine::Material* material = nullptr;
    int32_t writeIndex = 0;
    float accumulatedTime = 0.0f;
    // Taken once at start: a name made per upload is garbage every sample.
    int32_t samplesPropertyId = 0;

    static const char* const kSamplesProperty;

    void Begin();
    void Sample();
};

void RegisterPlacementHelperClasses(XentraImage* image);
} // namespace Game
