#pragma once
// LookAroundHead: a head that plays its introduction when the level starts,
// then turns with the player's drags anywhere on the screen (sideways for
// yaw, up and down for pitch) and drifts back to rest when the fingers
// lift. Every new touch is followed (and claimed) unless the parental gate
// or a framework page is showing.

#include <cstdint>

#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class Animation;
class AnimationCurve;
class Transform;
} // namespace VelmoEngine

namespace Game
{
class LookAroundHead;
class TouchHandlerDelegate;
class TouchRecord;

class LookAroundHeadIntro : public XentraIEnumerator
{
public:
    int32_t state = 0;
    XentraObject* current = nullptr;
    bool disposed = false;
    LookAroundHead* head = nullptr;
    float introLength = 0.0f;

    bool MoveNext() override;
    XentraObject* get_Current() override { return current; }
    void Reset() override;
    void Dispose();
};

class LookAroundHead : public ModularBehaviour
{
public:
    // The rail camera's priority: fingers the camera would take turn the head.
    static constexpr int32_t kTouchPriority = 3;

    float returnDuration = 1.5f;
    VelmoEngine::Object* firstReference = nullptr;
    VelmoEngine::Transform* headTransform = nullptr;
    VelmoEngine::Object* secondReference = nullptr;
    VelmoEngine::AnimationCurve* lookCurve = nullptr;
    float maxYaw = 10.0f;
    float maxPitch = 5.0f;
    VelmoEngine::Animation* headAnimation = nullptr;
    bool ready = false;
    bool returning = false;
    float returnProgress = 0.0f;
    XentraListRef<TouchRecord*> followedTouches;
    VelmoEngine::Quaternion restRotation{};
    // Identity from the start, not the zero quaternion: the first frames
    // slerp from it, and (0, 0, 0, 0) is no rotation.
    VelmoEngine::Quaternion currentOffset{0.0f, 0.0f, 0.0f, 1.0f};
    float dragX = 0.0f;
    float dragY = 0.0f;
    TouchHandlerDelegate* handler = nullptr;

    void Ctor();
    void OnBeginHook() override;
    void OnUpdateHook() override;
    void OnTouches(XentraList* touches);
    XentraIEnumerator* StartIntro();
    bool IsReady() { return ready; }
    bool HasTouches() { return followedTouches && followedTouches.Count() > 0; }
    bool IsFollowingTouch(TouchRecord* touch);
    void ReturnToRest();
    static void PlayContentPropIntro();
    // The drag's yaw and pitch in degrees for accumulated drags in pixels.
    VelmoEngine::Vector2 AnglesOf(float x, float y);
};

// The framework facade's queries the head and the level ask.
bool AppFrameworkIsParentalGateShowing();
bool AppFrameworkIsOverlayOpen();
void AppFrameworkEnterActivityMode(bool flag);
void AppFrameworkLeaveActivityMode(bool flag);

void RegisterLookAroundHeadClasses(XentraImage* image);
} // namespace Game
