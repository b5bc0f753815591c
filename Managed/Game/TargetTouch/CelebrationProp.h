#pragma once
// CelebrationProp: the animated prop of the target-touch level. Besides its
// appear, idle and closing clips, its parts sink under the fingers: each
// touch that begins on its collider is tracked, and each part is pushed back
// along its local z by pushCurve of the finger's viewport distance.

#include <cstdint>

#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class Animation;
class AnimationCurve;
class Camera;
class Collider;
class Transform;
} // namespace VelmoEngine

namespace Game
{
class TouchHandlerDelegate;
class TouchRecord;

class PushItem : public XentraObject
{
public:
    VelmoEngine::Transform* part = nullptr;
    VelmoEngine::Vector2 viewport{};
    float target = 0.0f;
    float push = 0.0f;
};

class PushTouch : public XentraObject
{
public:
    TouchRecord* touch = nullptr;
    VelmoEngine::Vector2 viewport{};
};

class CelebrationProp : public VelmoEngine::MonoBehaviour
{
public:
    VelmoEngine::Transform* anchor = nullptr;
    XentraArrayRef<VelmoEngine::Transform*> parts;
    XentraArrayRef<PushItem*> pushItems;
    int32_t touchPriority = 8;
    float pushRadius = 0.1f;
    float pushDepth = 0.3f;
    VelmoEngine::AnimationCurve* pushCurve = nullptr;
    VelmoEngine::Animation* propAnimation = nullptr;
    XentraListRef<PushTouch*> trackedTouches;
    bool pushingEnabled = true;
    VelmoEngine::Camera* gameCamera = nullptr;
    VelmoEngine::Collider* pushCollider = nullptr;
    VelmoEngine::Vector2 startViewport{};
    VelmoEngine::Vector2 partOffset{-0.25f, 1.0f};
    TouchHandlerDelegate* handler = nullptr;

    void Ctor();
    void Setup();
    void HandleTouches(XentraList* touches);
    void UpdatePush();
    void SetShown(bool shown);
    void PlayIntro();
    void PlayClosing();
    void DisablePushing() { pushingEnabled = false; }
    // The push target of a part at a viewport distance from a finger.
    float TargetAt(float distance);
};

void RegisterCelebrationPropClasses(XentraImage* image);
} // namespace Game
