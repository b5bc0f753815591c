#pragma once
// The activity room's small toys, each a plain behaviour.
//
// GradientMaterialColours: five materials coloured every frame from one set
// of four gradients at one time value, both driven from outside (a clip).
// TrailFlyer: an object with a trail crossing its rig on a rising line after
// random pauses; between flights the rig turns to a new heading.
// SpinnerRing / SpinnerRingItem: tappable spinners round a hub; a tap whirls
// the spinner and steps every spinner's heading, turned one after another.
// ToggleLineSet: lines through chains of turning points; a tap on a point
// eases every line on or off. TapAngleCycler: a flap that turns to the next
// angle of its list on each tap.

#include <cstdint>

#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"
#include "Platform/Xentra/XentraRegistration.h"

namespace VelmoEngine
{
class AnimationCurve;
class Coroutine;
class Collider;
class Component;
class GameObject;
class Gradient;
class LineRenderer;
class Material;
class ParticleSystem;
class Renderer;
class SphereCollider;
class TrailRenderer;
class Transform;
} // namespace VelmoEngine

namespace Game
{
class TouchHandlerDelegate;
class TouchRecord;

class GradientSet : public XentraObject
{
public:
    VelmoEngine::Gradient* gradient0 = nullptr;
    VelmoEngine::Gradient* gradient1 = nullptr;
    VelmoEngine::Gradient* gradient2 = nullptr;
    VelmoEngine::Gradient* gradient3 = nullptr;

    void Ctor(VelmoEngine::Gradient* g0, VelmoEngine::Gradient* g1, VelmoEngine::Gradient* g2, VelmoEngine::Gradient* g3);
};

class GradientMaterialColours : public VelmoEngine::MonoBehaviour
{
public:
    VelmoEngine::Material* materialA = nullptr;
    VelmoEngine::Material* materialB = nullptr;
    VelmoEngine::Material* materialC = nullptr;
    VelmoEngine::Material* materialD = nullptr;
    VelmoEngine::Material* materialE = nullptr;
    int32_t tintColorId = 0;
    int32_t colorIdB = 0;
    int32_t colorIdC = 0;
    int32_t colorIdD = 0;
    int32_t setIndex = 0;
    float gradientTime = 0.0f;
    XentraArrayRef<GradientSet*> gradientSets;

    static const char* const kColourNameB;
    static const char* const kColourNameC;
    static const char* const kColourNameD;

    void OnStart();
    void ApplyColours();
};

class TrailFlyer : public VelmoEngine::MonoBehaviour
{
public:
    VelmoEngine::Transform* flyer = nullptr;
    VelmoEngine::TrailRenderer* trailRenderer = nullptr;
    float flightTimeMin = 0.0f;
    float flightTimeMax = 0.0f;
    float pauseMin = 0.0f;
    float pauseMax = 0.0f;
    float heightMin = 0.0f;
    float heightMax = 0.0f;
    float widthMin = 0.0f;
    float widthMax = 0.0f;
    float trailWidth = 0.0f;
    VelmoEngine::AnimationCurve* sizeCurve = nullptr;
    VelmoEngine::Transform* facingReference = nullptr;
    float yawOffsetMin = 0.0f;
    float yawOffsetMax = 0.0f;

    void OnStart();
    XentraIEnumerator* FlyLoop();
};

class TrailFlightRoutine : public XentraIEnumerator
{
public:
    TrailFlyer* owner = nullptr;
    VelmoEngine::Vector3 startPoint{};
    VelmoEngine::Vector3 endPoint{};
    float duration = 0.0f;
    float t = 0.0f;
    XentraObject* current = nullptr;
    int32_t state = 0;

    bool MoveNext() override;
    XentraObject* get_Current() override { return current; }
};

class SpinnerRingItem;

class SpinnerRing : public VelmoEngine::MonoBehaviour
{
public:
    VelmoEngine::Transform* hub = nullptr;
    VelmoEngine::AnimationCurve* turnCurve = nullptr;
    XentraArrayRef<SpinnerRingItem*> items;
    VelmoEngine::Transform* hubFacer = nullptr;
    VelmoEngine::Transform* stepTurner = nullptr;
    TouchHandlerDelegate* touchHandler = nullptr;

    static const int32_t kTouchPriority;

    void OnStart();
    void OnDisable();
    void FaceHub();
    void OnTouches(XentraList* list);
    void OnItemTapped(SpinnerRingItem* item);
    XentraIEnumerator* TurnSequence();
};

class SpinnerTurnSequence : public XentraIEnumerator
{
public:
    SpinnerRing* owner = nullptr;
    int32_t next = 0;
    XentraObject* current = nullptr;
    int32_t state = 0;

    bool MoveNext() override;
    XentraObject* get_Current() override { return current; }
};

class SpinnerRingItem : public VelmoEngine::MonoBehaviour
{
public:
    VelmoEngine::Collider* hitCollider = nullptr;
    VelmoEngine::Transform* pivot = nullptr;
    float targetYaw = 0.0f;
    VelmoEngine::ParticleSystem* burst = nullptr;
    float baseSpinA = 10.0f;
    float spinA = 10.0f;
    VelmoEngine::Component* spinnerA = nullptr;
    VelmoEngine::Renderer* rendererA = nullptr;
    float baseSpinB = 15.0f;
    float spinB = 15.0f;
    VelmoEngine::Component* spinnerB = nullptr;
    VelmoEngine::Renderer* rendererB = nullptr;
    VelmoEngine::Vector3 restPosition{};
    float bobPhase = 0.0f;
    float bobAmplitude = 0.0f;
    float bobFrequency = 0.0f;
    float stepAngle = 45.0f;
    VelmoEngine::AnimationCurve* popCurve = nullptr;
    // The running turn and pop: a new one of either stops the old first.
    VelmoEngine::Coroutine* turnRoutine = nullptr;
    VelmoEngine::Coroutine* popRoutine = nullptr;
    // The blend property's id, looked up once: a name made every frame is
    // garbage every frame.
    int32_t spinBlendId = 0;

    static const char* const kSpinBlendProperty;

    void OnStart();
    void UpdateMotion();
    void Spin();
    void StepYaw();
    void RestartTurn(VelmoEngine::AnimationCurve* curve);
    static float SpinBlend(float spin, float base);
};

// TurnToYaw (curve set) and PopScale (no curve: the item's pop curve).
class SpinnerItemRoutine : public XentraIEnumerator
{
public:
    SpinnerRingItem* owner = nullptr;
    VelmoEngine::AnimationCurve* curve = nullptr;
    VelmoEngine::Quaternion from{};
    VelmoEngine::Quaternion to{};
    float t = 0.0f;
    bool turning = false;
    XentraObject* current = nullptr;
    int32_t state = 0;

    bool MoveNext() override;
    XentraObject* get_Current() override { return current; }
};

class LineSetEntry : public XentraObject
{
public:
    VelmoEngine::GameObject* lineObject = nullptr;
    VelmoEngine::LineRenderer* line = nullptr;
    XentraArrayRef<VelmoEngine::Transform*> points;
    XentraArrayRef<float> spinSpeeds;
    XentraArrayRef<VelmoEngine::SphereCollider*> colliders;
};

class ToggleLineSet : public VelmoEngine::MonoBehaviour
{
public:
    VelmoEngine::ParticleSystem* tapParticles = nullptr;
    XentraArrayRef<LineSetEntry*> lines;
    VelmoEngine::Material* lineMaterial = nullptr;
    float lineWidth = 1.0f;
    VelmoEngine::Vector2 spinRange{};
    XentraArrayRef<VelmoEngine::Collider*> pointColliders;
    bool linesOn = true;
    TouchHandlerDelegate* touchHandler = nullptr;

    static const int32_t kTouchPriority;
    static const char* const kLineNamePrefix;

    void BuildLines();
    void OnStart();
    void OnDisable();
    void SpinPoints();
    void OnTouches(XentraList* list);
    bool HitTest(TouchRecord* touch);
    XentraIEnumerator* FadeLines(bool on);
};

class LineFadeRoutine : public XentraIEnumerator
{
public:
    ToggleLineSet* owner = nullptr;
    bool on = false;
    XentraArrayRef<float> startWidths;
    float t = 0.0f;
    XentraObject* current = nullptr;
    int32_t state = 0;

    bool MoveNext() override;
    XentraObject* get_Current() override { return current; }
};

class TapAngleCycler : public VelmoEngine::MonoBehaviour
{
public:
    VelmoEngine::Collider* hitCollider = nullptr;
    VelmoEngine::Transform* turnedTransform = nullptr;
    VelmoEngine::AnimationCurve* rotateCurve = nullptr;
    XentraArrayRef<float> angles;
    int32_t angleIndex = 0;
    TouchHandlerDelegate* touchHandler = nullptr;

    void OnStart();
    void OnDisable();
    void OnTouches(XentraList* list);
    XentraIEnumerator* RotateToAngle();
};

class AngleTurnRoutine : public XentraIEnumerator
{
public:
    TapAngleCycler* owner = nullptr;
    VelmoEngine::Quaternion from{};
    VelmoEngine::Quaternion to{};
    float t = 0.0f;
    XentraObject* current = nullptr;
    int32_t state = 0;

    bool MoveNext() override;
    XentraObject* get_Current() override { return current; }
};

void RegisterSmallToyClasses(XentraImage* image);
} // namespace Game
