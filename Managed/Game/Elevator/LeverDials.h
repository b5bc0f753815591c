#pragma once
// The turnable controls built on the touch value base, and the crank loop.
//
// CrankDial turns a pivot by a curve of the value (a crank, a wheel, a
// lever), plays a start sound when it leaves rest and an end sound when it
// is back at exactly 0, and reports its turning to the CrankSoundPlayer.
// SlidingPairDial slides two parts apart along their x axes (door wings),
// with open and close sounds chosen by the level's arrival variant.
// TouchValueSwitch only adds queries and forced states. TravelCrank is a
// crank that sends the player to its travel target's level: grabbed while
// open and let go beyond 0.2 without a flick, it travels, and while the
// level is pending it ignores touches and winds faster and faster.
//
// CrankSoundPlayer (one per room) owns a forward and a backward loop; the
// dials' reports pick the loop of the turning direction, start it at a
// position that follows the value, and set its loudness from the speed.

#include <cstdint>

#include "Managed/Game/Framework/GameRoot.h"
#include "Managed/Game/Helpers/TouchValueBehaviour.h"

namespace VelmoEngine
{
class AudioSource;
}

namespace Game
{
class CrankSoundPlayer : public Singleton<CrankSoundPlayer>
{
public:
    float maxVolume = 0.35f;
    float speedGain = 10.0f;
    VelmoEngine::AnimationCurve* volumeCurve = nullptr;
    VelmoEngine::Vector2 valueRange = {0.15f, 0.85f};
    VelmoEngine::Vector2 pitchRange = {0.96f, 1.04f};
    VelmoEngine::AudioSource* forwardSource = nullptr;
    VelmoEngine::AudioSource* backwardSource = nullptr;
    float lastSpeed = 0.0f;
    float previousSpeed = 0.0f;
    float smoothedSpeed = 0.0f;
    float normalizedValue = 0.0f;

    void Setup();
    void Play(float speed, float value);
    void StopAll();
    void Update();

private:
    void StartLoop(VelmoEngine::AudioSource* source, float position);
};

class CrankDial : public TouchValueBehaviour
{
public:
    int32_t soundMode = 0;
    VelmoEngine::Transform* pivot = nullptr;
    float maxAngle = 160.0f;
    VelmoEngine::Vector3 axis = {0.0f, 1.0f, 0.0f};
    VelmoEngine::Vector2 dragRange = {0.15f, 0.85f};
    bool dialHorizontalDrag = true;
    float angle = 0.0f;
    VelmoEngine::Quaternion initialRotation = {};
    float previousValue = 0.0f;
    bool soundLatch = false;
    float lastDelta = 0.0f;

    void OnBeginHook() override;
    void OnUpdateHook() override;
    float GetLastDelta() { return lastDelta; }
    void FeedTouch(TouchRecord* touch) { UpdateHeldTouch(touch); }
    // The follow-ups of a travel crank's release: whether the dial stands
    // open, and whether it is back at rest.
    virtual bool IsOpen() { return angle / maxAngle > 0.2f; }
    virtual bool IsAtZero();
    void SetValue(float newValue, float holdTime);

protected:
    void ApplyAngle();
    void PlayDialSounds(float v, float p);
};

class SlidingPairDial : public TouchValueBehaviour
{
public:
    VelmoEngine::Transform* partA = nullptr;
    VelmoEngine::Transform* partB = nullptr;
    float travel = 1.0f;
    VelmoEngine::Vector2 dragRange = {0.0f, 1.0f};
    bool dialHorizontalDrag = false;
    float spread = 2.0f;
    VelmoEngine::Transform* attachTo = nullptr;
    float offset = 0.0f;
    VelmoEngine::Vector3 startA = {};
    VelmoEngine::Vector3 startB = {};
    float previousValue = 0.0f;
    bool soundLatch = false;

    void OnBeginHook() override;
    void OnUpdateHook() override;
    void SetValue(float newValue);
    bool IsOpen() { return offset / travel > 0.2f; }
    bool IsClosed();
    bool HitTest(TouchRecord* touch) override;
};

class TouchValueSwitch : public TouchValueBehaviour
{
public:
    bool IsOpen();
    bool IsClosed();
    void ForceOn();
    void ForceRelease();
};

class TravelCrank : public CrankDial
{
public:
    VelmoEngine::Transform* indicator = nullptr;
    float indicatorAngle = 20.0f;
    VelmoEngine::Vector3 indicatorAxis = {0.0f, 1.0f, 0.0f};
    VelmoEngine::Quaternion indicatorRest = {};
    bool used = false;
    bool grabbedOpen = false;

    void OnBeginHook() override;
    void OnUpdateHook() override;
    bool ClaimTouch(TouchRecord* touch) override;
    void UpdateHeldTouch(TouchRecord* touch) override;
    bool ReleaseTouch(TouchRecord* touch) override;
    void Travel();
};

void RegisterLeverDialClasses(XentraImage* image);
} // namespace Game
