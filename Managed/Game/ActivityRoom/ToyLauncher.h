#pragma once
// The toy character's tilt and launcher.
//
// TiltLauncherModule tilts the character toward its head while the head is
// held and lets it settle back after release, leans it about an axis on
// request, squashes it in pulses, and launches the room's floating toy again
// and again on the beat of its cue source, once the play area has shown its
// toys and the floating toy is parked: from the character's default launch
// point, or from its launch slots played in turn like notes, each with its
// pitch and a little bump. The tilt is applied on top of the character's
// own rest rotation (the room turns its objects to face the camera).
//
// BeatCue: the cue source, a component that calls its handlers every
// interval on the game clock.

#include <cstdint>

#include "Managed/Game/ActivityRoom/ToyActivity.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class AnimationCurve;
class ParticleSystem;
class Transform;
}

namespace Game
{
class EventCallbackDelegate;
class FloatingToy;
class ToyPlayArea;
class Vector2Curve;

class BeatCue : public ModularBehaviour
{
public:
    float interval = 0.5f;
    float timer = 0.0f;
    XentraListRef<EventCallbackDelegate*> callbacks;

    void Ctor() { interval = 0.5f; }
    void OnUpdateHook() override;
    void AddCallback(EventCallbackDelegate* callback);
    void RemoveCallback(EventCallbackDelegate* callback);
};

class LaunchSlot : public XentraObject
{
public:
    VelmoEngine::Transform* launchPoint = nullptr;
    VelmoEngine::Transform* bumpTarget = nullptr;
    int32_t semitones = 0;
    float bumpTimer = -1.0f;

    void Ctor() { bumpTimer = -1.0f; }
};

class TiltLauncherModule : public OwnerComponentModule2<ToyActivity>
{
public:
    XentraArrayRef<LaunchSlot*> slots;
    BeatCue* cueSource = nullptr;
    VelmoEngine::ParticleSystem* launchPuff = nullptr;
    Vector2Curve* squashCurve = nullptr;
    VelmoEngine::Vector2 squash = {};
    float squashTimer = -1.0f;
    float squashDuration = 0.0f;
    Vector2Curve* bumpCurve = nullptr;
    Vector2Curve* leanCurve = nullptr;
    float bumpDuration = 0.0f;
    float leanTimer = -1.0f;
    float leanDuration = 0.0f;
    VelmoEngine::Vector3 leanAxis = {};
    VelmoEngine::AnimationCurve* settleCurve = nullptr;
    float settleEndTime = 0.0f;
    float settleSpeed = 1.0f;
    bool launching = false;
    bool fromSlots = false;
    int32_t nextSlot = 0;
    float launchDelay = 0.0f;
    XentraListRef<FloatingToy*> toys;
    FloatingToy* floatingToy = nullptr;
    ToyPlayArea* playArea = nullptr;
    int32_t toyIndex = 0;
    VelmoEngine::Quaternion heldRotation = {0.0f, 0.0f, 0.0f, 1.0f};
    bool headHeld = false;
    float settleTimer = 0.0f;
    VelmoEngine::Quaternion restRotation = {0.0f, 0.0f, 0.0f, 1.0f};
    EventCallbackDelegate* cueHandler = nullptr;

    void Ctor();
    void OnBeginHook() override;
    void OnTeardownHook() override;
    void OnUpdateHook() override;

    void OnCue();
    void StartLaunching(bool slotsToo);
    void SetLaunching(bool on, bool sendAway);
    void HideToy();
    void StartLean(VelmoEngine::Vector3 direction, float startTime);
    FloatingToy* CurrentToy();
    void LaunchNext();

private:
    VelmoEngine::Quaternion Tilt(float dt);
};

void RegisterToyLauncherClasses(XentraImage* image);
} // namespace Game
