#pragma once
// Props that behave like big soft buttons. PressablePart keeps the down,
// latched and shown states, plays the matching legacy-animation clips,
// hit-tests touches against its collider and remembers the touch that holds
// it; other behaviours decide when to press, release, latch or show it.
// PopScalePart adds the visible squash: it scales one transform through the
// press, release, hide and show transitions on curves, with a sound for
// each, and lets the prop breathe on an idle curve while nothing runs. The
// level loader pops an entrance's part in for one arrival mode (Show) and
// hides it at once for the other (Hide).
//
// The virtual operations keep their slot order after the ModularBehaviour
// hooks: Latch, CrossFadeIfPresent, Unlatch, UnlatchWithClip (twice),
// UnlatchQuietly, IsLatched, PlayFrom, HitTestTouch, HitTest,
// DropEndedTouch, TrackTouch, ClearTrackedTouch, IsOwnCollider, MarkShown,
// Hide, Release, Press.

#include <cstdint>

#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class Animation;
class AnimationCurve;
class Camera;
class Collider;
class GameObject;
class Renderer;
class Transform;
} // namespace VelmoEngine

namespace Game
{
class OneShotSoundAsset;
class TouchRecord;

class PressablePart : public ModularBehaviour
{
public:
    static const char* const kDownClipName;
    static const char* const kUnlatchClipName;
    static const char* const kUpClipName;

    float crossFadeTime = 0.2f;
    bool startsHidden = false;
    bool isShown = false;
    bool isDown = false;
    VelmoEngine::Collider* partCollider = nullptr;
    VelmoEngine::Animation* partAnimation = nullptr;
    VelmoEngine::GameObject* partObject = nullptr;
    VelmoEngine::Renderer* partRenderer = nullptr;
    VelmoEngine::Transform* visualRoot = nullptr;
    bool isLatched = false;
    bool playsClips = false;
    TouchRecord* trackedTouch = nullptr;

    void Ctor() { crossFadeTime = 0.2f; }

    // Initialisation while playing fills the unset references; the begin
    // hook applies the start visibility.
    void OnInitHook() override;
    void OnBeginHook() override;

    virtual void Latch(bool animate);
    virtual void CrossFadeIfPresent(XentraString* name);
    virtual void Unlatch(bool animate);
    virtual void UnlatchWithClip(XentraString* name);
    virtual void UnlatchWithClipAgain(XentraString* name) { UnlatchWithClip(name); }
    virtual void UnlatchQuietly(bool animate);
    virtual bool IsLatched() { return isLatched; }
    virtual void PlayFrom(XentraString* name, float time);
    virtual bool HitTestTouch(TouchRecord* touch, VelmoEngine::Camera* camera) { return HitTest(touch, false, camera); }
    virtual bool HitTest(TouchRecord* touch, bool refuseWhenTracking, VelmoEngine::Camera* camera);
    virtual void DropEndedTouch();
    virtual void TrackTouch(TouchRecord* touch) { trackedTouch = touch; }
    virtual void ClearTrackedTouch() { trackedTouch = nullptr; }
    virtual bool IsOwnCollider(VelmoEngine::Collider* collider);
    virtual void MarkShown() { isShown = true; }
    virtual void Hide() { isShown = false; }
    virtual void Release();
    virtual void Press();

    void PressWithClip(XentraString* name);
    // Presses or releases when the state differs; true when the part is
    // not shown.
    bool SetDown(bool down);

protected:
    void CrossFadeClip(const char* name);
};

class PopScalePart : public PressablePart
{
public:
    enum PopState : int32_t
    {
        kIdle = 0,
        kPressing = 1,
        kReleasing = 2,
        kHiding = 3,
        kShowing = 4
    };

    OneShotSoundAsset* pressSound = nullptr;
    OneShotSoundAsset* releaseSound = nullptr;
    OneShotSoundAsset* hideSound = nullptr;
    OneShotSoundAsset* showSound = nullptr;
    VelmoEngine::AnimationCurve* pressCurve = nullptr;
    VelmoEngine::AnimationCurve* releaseCurve = nullptr;
    VelmoEngine::AnimationCurve* showCurve = nullptr;
    VelmoEngine::AnimationCurve* hideCurve = nullptr;
    VelmoEngine::AnimationCurve* hideFromPressedCurve = nullptr;
    VelmoEngine::AnimationCurve* idleCurve = nullptr;
    float idleTime = 0.0f;
    float idleLength = 0.0f;
    VelmoEngine::Transform* scaledTransform = nullptr;
    VelmoEngine::GameObject* scaledObject = nullptr;
    float stateStartTime = 0.0f;
    float pressDuration = 0.3f;
    float releaseDuration = 0.2f;
    float showDuration = 0.8f;
    float hideDuration = 0.4f;
    float pressedScale = 1.2f;
    VelmoEngine::Vector3 currentScale = {};
    VelmoEngine::Vector3 baseScale = {};
    bool hideFromPressed = false;
    int32_t popState = kIdle;
    bool idleTimeFrozen = false;
    float frozenIdleTime = 0.0f;
    float scaleFactor = 1.0f;

    void Ctor();
    void OnUpdateHook() override;

    void Latch(bool animate) override;
    void Unlatch(bool animate) override;
    void Hide() override;
    void Release() override;
    void Press() override;

    void StartHide();
    void Show();
    // Holds the idle wobble at curve time t from now on.
    void SetIdleTime(float t);
    bool IsColliderEnabled();
    void UpdateScale();

    // Initialisation while playing takes the base scale and the idle
    // curve's length; the begin hook only hides a part that starts hidden.
    void OnInitHook() override;
    void OnBeginHook() override;

private:
    void BeginTransition(int32_t state, OneShotSoundAsset* sound);
};

void RegisterPressablePartClasses(XentraImage* image);
} // namespace Game
