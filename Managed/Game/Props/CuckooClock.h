#pragma once
// A wall clock showing the local time of day: the pendulum swings with a
// tick and a tock at the ends of its swing, the hands follow the time, and
// at every full hour the door opens, the bird comes out (touchable while
// out) and calls once per hour, 1 to 12. Gears spin at fixed speeds. The
// tick loudness comes from outside (the rail zone mix). During a level
// transition the clock keeps its hands and gears moving but makes no sound
// and holds its chime.

#include <cstdint>

#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/Game/Helpers/LevelContent.h"
#include "Managed/VelmoEngine/MonoBehaviour.h"

namespace VelmoEngine
{
class Animation;
class AnimationCurve;
class Transform;
}

namespace Game
{
class OneShotSoundAsset;

// A part turned about its local z by a fixed speed (degrees a second).
class ClockSpinner : public XentraObject
{
public:
    VelmoEngine::Transform* part = nullptr;
    float speed = 0.0f;
};

class CuckooClock : public VelmoEngine::MonoBehaviour
{
public:
    VelmoEngine::Transform* pendulum = nullptr;
    float swingAngle = 10.0f;
    float swingFrequency = 4.0f;
    VelmoEngine::AnimationCurve* swingCurve = nullptr;
    VelmoEngine::Behaviour* birdTarget = nullptr;
    XentraArrayRef<VelmoEngine::Transform*> hourHands;
    XentraArrayRef<VelmoEngine::Transform*> minuteHands;
    XentraArrayRef<ClockSpinner*> spinners;
    VelmoEngine::Animation* doorAnimation = nullptr;
    VelmoEngine::Animation* birdAnimation = nullptr;
    bool tickSide = true;
    float loudness = 0.0f;
    int32_t lastHour = 0;
    int32_t strikesLeft = 0;
    int32_t strikeCount = 0;
    float strikeTimer = 0.0f;

    void Start();
    void Update() { UpdateClock(); }
    void SetLoudness(float value) { loudness = value; }
    void SetBirdTouchable(bool touchable);
    void UpdateClock();

private:
    void Swing(float a);
    void StartChime(int32_t hour);
    void StepChime();
    void Play(OneShotSoundAsset* sound, float volume, float pitch);
};

// A marker linked to the level content, with nothing of its own: its base
// gives it the typed link to the content's settings.
class LinkedMarker : public ContentLinkedBehaviour
{
};

// The local time of day in seconds (the platform clock: --clock, and the
// virtual clock with --fixed-dt).
double LocalTimeOfDay();

void RegisterCuckooClockClasses(XentraImage* image);
} // namespace Game
